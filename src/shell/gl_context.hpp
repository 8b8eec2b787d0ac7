#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "shell/start_error.hpp"

// The seam between the X11 window and the context API. GLX or EGL fills it
// in; after that the window code never asks which one it got.

enum class GlFlavor { desktop_gl_2_1, gles_2_0 };

struct GlContext {
    GlFlavor flavor = GlFlavor::desktop_gl_2_1;
    void (*swap_buffers)() = nullptr;
    void* (*get_proc_address)(const char* name) = nullptr;
    // Releases the context and its surface; the X window and display stay.
    void (*destroy)() = nullptr;
};

struct StartFailure {
    StartError error = StartError::egl_unavailable;
    std::string detail; // made one line when reported
    std::string log;    // a driver's log, reported after the message line
};

// The window's visual, chosen by the context API so that its surfaces match.
struct WindowVisual {
    Visual* visual = nullptr;
    int depth = 0;
};
