/*
 * Holds message_report to exact strings: each report starts with a message line made from a
 * Message and its detail, and a driver's log may follow it. The tests that build reports loop over
 * a table of cases and print the case's name on a failure. Some details are literals; others come
 * from icon_size_detail, display_failure_detail and x_error_detail, so for these the helper's
 * wording and the final line are checked together. Two tests build no report and read the rows
 * through message_row instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/base/messages.hpp"

namespace {

// One call of message_report and the exact string it must return. The views own nothing, so text a
// case points to must outlive the loop over the table.
struct ReportCase {
    const char* name;
    Message message;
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
    // Kept in a named string because the case below holds only a view of it, and a view of a
    // temporary would dangle by the time the loop runs. 32 x 32 x 4 is 4096, so 4095 bytes is the
    // nearest size that must be refused.
    const std::string icon_detail = icon_size_detail(1, 32, 32, 4095);
    // A run of control characters inside a detail becomes one space and is dropped at either end:
    // "a\r\n\tb" gives "a b", while an ordinary space at the end stays. A log keeps its inner line
    // breaks, CR LF included, but ends in exactly one newline, added or trimmed as needed; a log
    // of nothing but white space adds no line. The NUL case needs the sv suffix, since a view made
    // from a plain literal would stop at the NUL.
    const ReportCase cases[] = {
        {"no detail", Message::open_display, "", "", "XOpenDisplay() failed!\n"},
        {"plain detail", Message::x11_backend, "libX11.so.6: cannot open shared object file", "",
         "X11 backend failed: libX11.so.6: cannot open shared object file\n"},
        {"version with its newline", Message::glx_shader, "vertex shader (#version 120\n): ", "",
         "GLX: cannot build the shader: vertex shader (#version 120 ): \n"},
        {"CR LF and a tab run", Message::egl_shader, "a\r\n\tb", "", "EGL: cannot build the shader: a b\n"},
        {"control characters at both ends", Message::glx_missing_function, "\n\x1b\tglFoo\r\n", "",
         "GLX: missing GL function glFoo\n"},
        {"only control characters", Message::glx_shader, "\n\r\t\x7f", "",
         "GLX: cannot build the shader: \n"},
        {"NUL inside", Message::glx_shader, "a\0b"sv, "", "GLX: cannot build the shader: a b\n"},
        {"bytes above ASCII kept", Message::glx_shader, "caf\xc3\xa9", "",
         "GLX: cannot build the shader: caf\xc3\xa9\n"},
        {"multi-line log after the line", Message::glx_shader, "vertex shader did not compile",
         "0:1(10): error: GLSL 1.20 is not supported\n0:2(1): error: syntax error\n\n",
         "GLX: cannot build the shader: vertex shader did not compile\n"
         "0:1(10): error: GLSL 1.20 is not supported\n0:2(1): error: syntax error\n"},
        {"log without a final newline", Message::egl_shader, "x", "line one\r\nline two",
         "EGL: cannot build the shader: x\nline one\r\nline two\n"},
        {"icon refused", Message::icon_size_mismatch, icon_detail, "",
         "Window icon refused: image 1 is 32 x 32 pixels but holds 4095 bytes, not width x height x 4\n"},
        {"blank log left out", Message::glx_shader, "x", " \n\t\n", "GLX: cannot build the shader: x\n"},
    };
    for (const ReportCase& c : cases) {
        const std::string report = message_report(c.message, c.detail, c.log);
        EXPECT_EQ(report, c.report) << c.name;
        // Tested apart from the whole text, so that a control character copied by mistake into an
        // expected string would still fail.
        const std::string first_line = report.substr(0, report.find('\n'));
        for (const char ch : first_line) {
            // Without the cast, 0xc3 is negative where char is signed, would count as below 0x20
            // and would fail the case with bytes above ASCII. DEL (0x7f) lies above that range and
            // needs its own test.
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << c.name;
        }
    }
}

// A display that cannot be opened: the first line stays as it always was,
// and at most one line follows, naming the display as it was given and why.
TEST(StartErrorReport, DisplayFailuresSayWhichAndWhyOnOneMoreLine)
{
    // The facts are given by designated initialisers, so a case sets just what its failure prints
    // and leaves the other fields at their defaults.
    struct DisplayCase {
        const char* name;
        DisplayFailure why;
        DisplayFailureFacts facts;
        std::string_view report;
    };
    // For an unset and an empty DISPLAY the wayland flag swaps the ending of the line for advice
    // about an X server. In the refused case the newlines that end the server's text must vanish
    // before the closing quote.
    const DisplayCase cases[] = {
        {"unset",
         DisplayFailure::unset,
         {},
         "XOpenDisplay() failed!\nDISPLAY is not set: no X display to open\n"},
        {"empty",
         DisplayFailure::empty,
         {},
         "XOpenDisplay() failed!\nDISPLAY is empty: no X display to open\n"},
        {"unset under Wayland",
         DisplayFailure::unset,
         {.wayland = true},
         "XOpenDisplay() failed!\nDISPLAY is not set: this program needs an X server, such as Xwayland; "
         "WAYLAND_DISPLAY alone names none\n"},
        {"empty under Wayland",
         DisplayFailure::empty,
         {.wayland = true},
         "XOpenDisplay() failed!\nDISPLAY is empty: this program needs an X server, such as Xwayland; "
         "WAYLAND_DISPLAY alone names none\n"},
        {"no server",
         DisplayFailure::no_server,
         {.display = ":64999"},
         "XOpenDisplay() failed!\nDisplay \":64999\": no X server accepts connections there\n"},
        // The server's text as the libraries wrote it, newlines and all.
        {"refused",
         DisplayFailure::refused,
         {.display = "localhost:3",
          .server_reason = "Authorization required, but no authorization protocol "
                           "specified\n\n"},
         "XOpenDisplay() failed!\nDisplay \"localhost:3\": the X server refused the connection "
         "(\"Authorization required, but no authorization protocol specified\"); usually this user has no "
         "Xauthority entry for it, or a wrong one\n"},
        {"no such screen",
         DisplayFailure::no_screen,
         {.display = ":3.7", .screen = 7, .screens = 1},
         "XOpenDisplay() failed!\nDisplay \":3.7\": the X server has no screen 7 (it has 1)\n"},
        {"no answer",
         DisplayFailure::no_answer,
         {.display = "127.0.0.1:100", .seconds = 10},
         "XOpenDisplay() failed!\nDisplay \"127.0.0.1:100\": the X server did not answer within 10 s\n"},
        // A DISPLAY with a newline in it cannot add a third line.
        {"display with a newline",
         DisplayFailure::no_server,
         {.display = ":1\nx"},
         "XOpenDisplay() failed!\nDisplay \":1 x\": no X server accepts connections there\n"},
    };
    for (const DisplayCase& c : cases) {
        // The detail is compared inside the finished report, not alone, since only there does it
        // show that it starts on a second line and that ":1\nx" has become ":1 x".
        EXPECT_EQ(message_report(Message::open_display, display_failure_detail(c.why, c.facts)), c.report)
            << c.name;
    }
}

// Failures after GLX or EGL was found name the API they came through.
TEST(StartErrorReport, FailuresAfterTheContextApiNameIt)
{
    // The list is written by hand: a new GLX message is checked only once it is added here.
    for (Message e :
         {Message::glx_no_fbconfigs, Message::glx_no_suitable_fbconfig, Message::glx_create_context,
          Message::glx_make_current, Message::glx_missing_function, Message::glx_shader}) {
        // Five characters cover the colon and the space too. A text shorter than that yields a
        // shorter string and fails the comparison instead of throwing.
        EXPECT_EQ(message_row(e).text.substr(0, 5), "GLX: ") << message_row(e).text;
    }
    // egl_swap_interval_refused is left out because its text starts with the function's own name,
    // as the next test shows.
    for (Message e : {Message::egl_no_display, Message::egl_initialize, Message::egl_choose_config,
                      Message::egl_create_context, Message::egl_create_surface, Message::egl_make_current,
                      Message::egl_missing_function, Message::egl_shader}) {
        EXPECT_EQ(message_row(e).text.substr(0, 5), "EGL: ") << message_row(e).text;
    }
}

// The lines printed while running come from the same table, with their
// detail where the row puts it.
TEST(StartErrorReport, MessagesWhileRunning)
{
    // The numbers end up in the line as "error code 12" and "request 79.0". The string must
    // outlive the table, which keeps only a view of it.
    const std::string refused = x_error_detail("BadColor (invalid Colormap parameter)", 12, 79, 0);
    // The detail need not come last: ":7" goes before "; exiting.", and without a display name the
    // space before it goes as well. The GL code follows "0x" with no space between.
    const ReportCase cases[] = {
        {"swap interval refused", Message::egl_swap_interval_refused, "", "", "eglSwapInterval failed\n"},
        {"connection lost, display named", Message::x_connection_lost, ":7", "",
         "Lost the connection to the X server :7; exiting.\n"},
        {"connection lost, no display name", Message::x_connection_lost, "", "",
         "Lost the connection to the X server; exiting.\n"},
        {"GL error code", Message::gl_error, "0502", "", "GL error 0x0502\n"},
        {"window destroyed", Message::x_window_destroyed, "", "",
         "X11: the window was destroyed by another client; exiting.\n"},
        {"request refused", Message::x11_request_failed_running, refused, "",
         "X11: a request failed: BadColor (invalid Colormap parameter) (error code 12), request 79.0; "
         "exiting.\n"},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(message_report(c.message, c.detail, c.log), c.report) << c.name;
    }
}

// Every message has a text of its own.
TEST(StartErrorReport, EveryMessageHasItsOwnText)
{
    // Relies on the enumerators running from 0 without gaps, with count one past the last.
    for (int i = 0; i < static_cast<int>(Message::count); ++i) {
        const auto message = static_cast<Message>(i);
        const MessageRow& row = message_row(message);
        // Comparing with earlier rows only meets each pair once and never sets a row against
        // itself.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(message_row(static_cast<Message>(j)).text, row.text) << i << " and " << j;
        }
        // A single empty text would differ from all the others and pass the loop above, so it
        // needs a check of its own.
        EXPECT_FALSE(row.text.empty()) << i;
    }
}
