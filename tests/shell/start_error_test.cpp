/*
 * Checks the text that a failed start writes to standard error. A table gives start_error_report
 * an error, a detail and a log, and compares the whole result with the exact expected text; the
 * same loop then scans the first line by itself for control characters. The second test skips the
 * report and reads start_error_text directly, so the API prefix is checked on the fixed texts,
 * free of any detail or log.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/start_error.hpp"

namespace {

struct ReportCase {
    const char* name;
    StartError error;
    std::string_view detail;
    std::string_view log;
    std::string_view report; // the whole text written to standard error
};

} // namespace

// The message line is one line whatever the detail holds; a driver's log
// follows it as written.
TEST(StartErrorReport, MessageLineIsOneLine)
{
    using namespace std::string_view_literals;
    // A run of control characters inside the detail becomes one space, and a run at either end
    // disappears: "a\r\n\tb" is reported as "a b". Ordinary spaces stay, hence the space left
    // after "):". The log keeps its inner line breaks, but its end is brought to exactly one
    // newline. The NUL case needs the sv suffix, since a view made from a plain literal would stop
    // at the zero byte.
    const ReportCase cases[] = {
        {"no detail", StartError::open_display, "", "", "XOpenDisplay() failed!\n"},
        {"plain detail", StartError::x11_backend, "libX11.so.6: cannot open shared object file",
         "", "X11 backend failed: libX11.so.6: cannot open shared object file\n"},
        {"version with its newline", StartError::glx_shader, "vertex shader (#version 120\n): ", "",
         "GLX: cannot build the shader: vertex shader (#version 120 ): \n"},
        {"CR LF and a tab run", StartError::egl_shader, "a\r\n\tb", "", "EGL: cannot build the shader: a b\n"},
        {"control characters at both ends", StartError::glx_missing_function, "\n\x1b\tglFoo\r\n", "",
         "GLX: missing GL function glFoo\n"},
        {"only control characters", StartError::glx_shader, "\n\r\t\x7f", "", "GLX: cannot build the shader: \n"},
        {"NUL inside", StartError::glx_shader, "a\0b"sv, "", "GLX: cannot build the shader: a b\n"},
        {"bytes above ASCII kept", StartError::glx_shader, "caf\xc3\xa9", "", "GLX: cannot build the shader: caf\xc3\xa9\n"},
        {"multi-line log after the line", StartError::glx_shader, "vertex shader did not compile",
         "0:1(10): error: GLSL 1.20 is not supported\n0:2(1): error: syntax error\n\n",
         "GLX: cannot build the shader: vertex shader did not compile\n"
         "0:1(10): error: GLSL 1.20 is not supported\n0:2(1): error: syntax error\n"},
        {"log without a final newline", StartError::egl_shader, "x", "line one\r\nline two",
         "EGL: cannot build the shader: x\nline one\r\nline two\n"},
        {"blank log left out", StartError::glx_shader, "x", " \n\t\n", "GLX: cannot build the shader: x\n"},
    };
    for (const ReportCase& c : cases) {
        const std::string report = start_error_report(c.error, c.detail, c.log);
        EXPECT_EQ(report, c.report) << c.name;
        const std::string first_line = report.substr(0, report.find('\n'));
        // Without the cast a signed char such as 0xc3 would be negative, so below 0x20, and the
        // case with bytes above ASCII would fail.
        for (const char ch : first_line) {
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << c.name;
        }
    }
}

// Failures after GLX or EGL was found name the API they came through.
TEST(StartErrorReport, FailuresAfterTheContextApiNameIt)
{
    for (StartError e : {StartError::glx_no_fbconfigs, StartError::glx_no_suitable_fbconfig,
                         StartError::glx_create_context, StartError::glx_make_current,
                         StartError::glx_missing_function, StartError::glx_shader}) {
        EXPECT_EQ(start_error_text(e).substr(0, 5), "GLX: ") << start_error_text(e);
    }
    for (StartError e : {StartError::egl_no_display, StartError::egl_initialize, StartError::egl_choose_config,
                         StartError::egl_create_context, StartError::egl_create_surface,
                         StartError::egl_make_current, StartError::egl_missing_function, StartError::egl_shader}) {
        EXPECT_EQ(start_error_text(e).substr(0, 5), "EGL: ") << start_error_text(e);
    }
}
