#pragma once

#include "shell/context/seam.hpp"

// Loads libEGL.so.1 and its EGL functions; returns the library, or nullptr
// when it or a function is missing.
void* load_egl();

// The EGL backend for display, on the library load_egl returned: an OpenGL
// ES 2.0 context on a window config. Opens and initialises the EGL display;
// false, with the failure, when it cannot. A refused swap interval is
// reported and start-up carries on.
bool open_egl_backend(Display* display, void* library, ContextBackend& backend, StartFailure& failure);
