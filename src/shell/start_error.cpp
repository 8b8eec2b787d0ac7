#include "shell/start_error.hpp"

#include <cstdio>

std::string_view start_error_text(StartError error)
{
    switch (error) {
    case StartError::x11_backend: return "X11 backend failed: ";
    case StartError::open_display: return "XOpenDisplay() failed!";
    case StartError::glx_no_fbconfigs: return "GLX: No GLXFBConfigs returned";
    case StartError::glx_no_suitable_fbconfig: return "GLX: No suitable GLXFBConfig";
    case StartError::glx_create_context: return "GLX: failed to create GL context";
    case StartError::glx_make_current: return "GLX: failed to make the GL context current";
    case StartError::egl_unavailable: return "Internal error: no OpenGL context could be created";
    case StartError::egl_no_display: return "EGL: NoDisplay";
    case StartError::egl_initialize: return "EGL: InitializeFailed";
    case StartError::egl_choose_config: return "EGL: ChooseConfigFailed";
    case StartError::egl_create_context: return "EGL: CreateContextFailed";
    case StartError::egl_create_surface: return "EGL: CreateWindowSurfaceFailed";
    case StartError::egl_make_current: return "EGL: MakeCurrentFailed";
    case StartError::gl_missing_function: return "GL: missing function ";
    case StartError::gl_shader: return "GL: cannot build the shader: ";
    }
    return "Internal error";
}

void report_start_error(StartError error, std::string_view detail)
{
    const std::string_view text = start_error_text(error);
    (void)std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(text.size()), text.data(),
                       static_cast<int>(detail.size()), detail.data());
}
