#pragma once

#include <X11/Xlib.h>

#include <EGL/egl.h>

#include "shell/context/egl_display_route.hpp"
#include "shell/context/egl_function_source.hpp"

// The EGL backend's handles, kept in its ContextBackend.
struct EglHandles {
    Display* x_display = nullptr;
    void* library = nullptr; // libEGL.so.1, from load_egl
    EglDisplayRoute route = EglDisplayRoute::native;
    EGLDisplay display = EGL_NO_DISPLAY;
    // Where GL names are looked up, decided once the display is initialised.
    EglFunctionSource function_source = EglFunctionSource::egl_first;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
