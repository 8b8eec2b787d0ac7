#pragma once

#include <X11/Xlib.h>

#include <EGL/egl.h>

#include "shell/egl_display_route.hpp"

struct ContextBackend;

// The EGL backend's handles, kept in its ContextBackend.
struct EglHandles {
    Display* x_display = nullptr;
    void* library = nullptr; // libEGL.so.1, from load_egl
    EglDisplayRoute route = EglDisplayRoute::native;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// Loads libEGL.so.1 and its EGL functions; returns the library, or nullptr
// when it or a function is missing.
void* load_egl();

// The EGL backend for display, on the library load_egl returned: an OpenGL
// ES 2.0 context on a window config. Choosing the visual opens the EGL
// display; a refused swap interval is reported and start-up carries on.
ContextBackend egl_backend(Display* display, void* library);
