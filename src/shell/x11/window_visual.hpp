#pragma once

#include <X11/Xlib.h>

// The window's visual, chosen by the context API so that its surfaces match.
struct WindowVisual {
    Visual* visual = nullptr;
    int depth = 0;
};
