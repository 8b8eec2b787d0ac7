/*
 * Builds the text for a failed start and writes it to standard error. The fixed text for the error
 * comes first, the detail is squeezed onto the same line, and the driver's log follows as a block
 * of its own. The report is composed in memory and written with one call, and nothing is kept
 * between calls.
 */
#include "shell/start_error.hpp"

#include <cstdio>

std::string_view start_error_text(StartError error)
{
    // Texts ending in a colon and a space expect a detail after them; the others are complete
    // alone. Every enumerator returns here, so the text below serves only a value outside the
    // enum.
    switch (error) {
    case StartError::x11_backend: return "X11 backend failed: ";
    case StartError::open_display: return "XOpenDisplay() failed!";
    case StartError::x11_request_failed: return "X11: a request failed during set-up: ";
    case StartError::glx_no_fbconfigs: return "GLX: No GLXFBConfigs returned";
    case StartError::glx_no_suitable_fbconfig: return "GLX: No suitable GLXFBConfig";
    case StartError::glx_create_context: return "GLX: failed to create GL context";
    case StartError::glx_make_current: return "GLX: failed to make the GL context current";
    case StartError::glx_missing_function: return "GLX: missing GL function ";
    case StartError::glx_shader: return "GLX: cannot build the shader: ";
    case StartError::egl_unavailable: return "Internal error: no OpenGL context could be created";
    case StartError::egl_no_display: return "EGL: NoDisplay";
    case StartError::egl_initialize: return "EGL: InitializeFailed";
    case StartError::egl_choose_config: return "EGL: ChooseConfigFailed";
    case StartError::egl_create_context: return "EGL: CreateContextFailed";
    case StartError::egl_create_surface: return "EGL: CreateWindowSurfaceFailed";
    case StartError::egl_make_current: return "EGL: MakeCurrentFailed";
    case StartError::egl_missing_function: return "EGL: missing GL function ";
    case StartError::egl_shader: return "EGL: cannot build the shader: ";
    }
    return "Internal error";
}

namespace {

bool is_control(char c)
{
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, compare below 0x20 and be
    // dropped as a control character.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

std::string one_line(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool gap = false;
    for (const char c : text) {
        if (is_control(c)) {
            gap = true;
            continue;
        }
        // The space waits for the next ordinary character, so "\na\r\n\tb\n" becomes "a b".
        if (gap && !line.empty()) {
            line += ' ';
        }
        gap = false;
        line += c;
    }
    return line;
}

std::string start_error_report(StartError error, std::string_view detail, std::string_view log)
{
    std::string report(start_error_text(error));
    report += one_line(detail);
    report += '\n';
    // Trimmed so that the report ends in exactly one newline; a log of nothing but blanks and
    // control characters disappears.
    while (!log.empty() && (is_control(log.back()) || log.back() == ' ')) {
        log.remove_suffix(1);
    }
    if (!log.empty()) {
        report += log;
        report += '\n';
    }
    return report;
}

void report_start_error(StartError error, std::string_view detail, std::string_view log)
{
    const std::string report = start_error_report(error, detail, log);
    (void)std::fwrite(report.data(), 1, report.size(), stderr);
}
