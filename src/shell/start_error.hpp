#pragma once

#include <string>
#include <string_view>

// Every way the shell can fail to start. Each has one fixed text; a detail,
// where there is one, follows it on the same line.
enum class StartError {
    x11_backend,
    open_display,
    x11_request_failed,
    glx_no_fbconfigs,
    glx_no_suitable_fbconfig,
    glx_create_context,
    glx_make_current,
    glx_missing_function,
    glx_shader,
    egl_unavailable,
    egl_no_display,
    egl_initialize,
    egl_choose_config,
    egl_create_context,
    egl_create_surface,
    egl_make_current,
    egl_missing_function,
    egl_shader,
};

std::string_view start_error_text(StartError error);

// text with every run of control characters (newlines, tabs, ...) turned
// into one space and none left at either end, so that a detail taken from
// a driver, a version string or a shader cannot split the message line.
std::string one_line(std::string_view text);

// The whole report: the message line (the error's text, then the detail
// made one line), and after it, when there is one, a driver's log as it
// was written, ending in a newline.
std::string start_error_report(StartError error, std::string_view detail = {}, std::string_view log = {});

// Writes the report to standard error.
void report_start_error(StartError error, std::string_view detail = {}, std::string_view log = {});

// Every start failure ends the process with this status.
inline constexpr int start_failure_status = 101;
