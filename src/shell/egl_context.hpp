#pragma once

#include <X11/Xlib.h>

#include <EGL/egl.h>

#include "shell/egl_display_route.hpp"

struct ContextBackend;

// The EGL backend's handles, kept in its ContextBackend.
struct EglHandles {
    Display* x_display = nullptr;
    EglDisplayRoute route = EglDisplayRoute::native;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// The EGL backend for display: an OpenGL ES 2.0 context on a window config.
// Choosing the visual loads libEGL.so.1 and opens the EGL display; a refused
// swap interval is reported and start-up carries on.
ContextBackend egl_backend(Display* display);
