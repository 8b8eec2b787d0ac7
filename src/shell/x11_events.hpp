#pragma once

#include <X11/Xlib.h>

// What the window's events have told us so far: the size in physical
// pixels, the pointer already in logical pixels.
struct WindowInput {
    float scale = 1.0f; // physical pixels per logical pixel
    int width = 0;
    int height = 0;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    bool close_requested = false;
    // Shown on request at start; false while the window is unmapped, as a
    // window manager does when it is iconified.
    bool mapped = true;
};

// The atoms a ClientMessage is recognised by.
struct WindowAtoms {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
};

// input after one event: pure, no Xlib call. ConfigureNotify sets the size;
// motion and buttons 1-3 set the pointer (divided by the scale), the wheel
// (buttons 4 and up) does not; WM_DELETE_WINDOW asks to close; UnmapNotify
// and MapNotify tell whether the window can be seen. Any other event leaves
// input as it was.
WindowInput apply_event(WindowInput input, const XEvent& event, const WindowAtoms& atoms);
