#pragma once

#include <span>
#include <vector>

#include "window_config.hpp"

// The value of _NET_WM_ICON for images: per image its width, its height,
// then its pixels row by row as ARGB (alpha in bits 24-31, then red, green,
// blue), each number in its own unsigned long.
//
// NOTE: with format 32, Xlib takes each value in its own long, even where
// long is 64 bits wide; the upper half is not sent.
//
// An image whose data is not width x height x 4 bytes (or whose size is not
// positive) is refused, never cut to fit: refused names the first such
// image (from 0) and values is empty.
struct IconProperty {
    std::vector<unsigned long> values;
    int refused = -1;
};

IconProperty pack_icon_property(std::span<const IconImage> images);
