#pragma once

#include <string_view>

// How the EGL display for an X display is obtained. eglGetDisplay lets the
// EGL library guess the platform from the environment (EGL_PLATFORM), and a
// wrong guess crashes or draws nowhere, so the X11 platform is named
// explicitly wherever the library allows.
enum class EglDisplayRoute {
    platform,     // eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, ...), EGL 1.5
    platform_ext, // eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, ...)
    native,       // eglGetDisplay(Display*)
};

// What the EGL library offers before any display exists.
struct EglClientOffer {
    std::string_view version;    // eglQueryString(EGL_NO_DISPLAY, EGL_VERSION); empty when null
    std::string_view extensions; // eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS); empty when null
    bool has_platform_functions; // eglGetPlatformDisplay and eglCreatePlatformWindowSurface
    bool has_ext_functions;      // their EXT forms, from eglGetProcAddress
};

// EGL 1.5 with its functions and EGL_KHR_platform_x11 (which the X11 platform
// needs there); else the EXT functions with EGL_EXT_platform_x11; else the
// native call.
EglDisplayRoute choose_egl_display_route(const EglClientOffer& offer);
