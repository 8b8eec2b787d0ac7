#pragma once

#include <string_view>

// Every way the shell can fail to start. Each has one fixed text; a detail,
// where there is one, follows it.
enum class StartError {
    x11_backend,
    open_display,
    glx_no_fbconfigs,
    glx_no_suitable_fbconfig,
    glx_create_context,
    glx_make_current,
    egl_unavailable,
    egl_no_display,
    egl_initialize,
    egl_choose_config,
    egl_create_context,
    egl_create_surface,
    egl_make_current,
    gl_missing_function,
    gl_shader,
};

std::string_view start_error_text(StartError error);

// Writes the one-line report to standard error.
void report_start_error(StartError error, std::string_view detail = {});

// Every start failure ends the process with this status.
inline constexpr int start_failure_status = 101;
