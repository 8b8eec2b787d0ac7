#pragma once

#include "shell/shell.hpp"

// Logical pixels are made here and nowhere else. The X layer reports what
// the server says, in physical pixels; the display scale (physical pixels
// per logical pixel, from Xft.dpi) turns sizes and pointer positions into
// what the frame loop sees.

inline AreaSize logical_area(int width, int height, float scale)
{
    return {static_cast<float>(width) / scale, static_cast<float>(height) / scale};
}

inline PointerPosition logical_pointer(int x, int y, float scale)
{
    return {static_cast<float>(x) / scale, static_cast<float>(y) / scale};
}
