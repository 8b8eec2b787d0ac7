#pragma once

#include <X11/Xlib.h>

#include "shell/start_error.hpp"

// What the window code and the renderer need of a GL context, whichever API
// (GLX or EGL) made it.

enum class GlFlavor { desktop_gl_2_1, gles_2_0 };

// A GL entry point by name, from the API that made the current context.
using GlProcAddress = void* (*)(const char* name);

// The window's visual, chosen by the context API so that its surfaces match.
struct WindowVisual {
    Visual* visual = nullptr;
    int depth = 0;
};
