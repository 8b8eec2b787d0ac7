/*
 * Builds the text of each failure report and writes it to stderr. message_report looks up the
 * message's row, places the detail as that row directs, then adds the ending and the log;
 * report_message prints the result. The *_detail functions word the facts of particular failures
 * for use as that detail. Details pass through one_line so that text from a server or loader
 * cannot break up the report, while a log keeps its line breaks.
 */
#include "shell/base/messages.hpp"

#include <array>
#include <cstdio>

namespace {

using enum Message;
using enum Detail;

// clang-format off
constexpr std::array messages = {
    // message                           text                                                 detail               ending        status
    MessageRow{icon_size_mismatch,        "Window icon refused: ",                              follows,             "",           start_failure_status},
    MessageRow{x11_backend,               "X11 backend failed: ",                               follows,             "",           start_failure_status},
    MessageRow{open_display,              "XOpenDisplay() failed!",                             next_line,           "",           start_failure_status},
    MessageRow{x11_request_failed,        "X11: a request failed during set-up: ",              follows,             "",           start_failure_status},
    MessageRow{glx_no_fbconfigs,          "GLX: No GLXFBConfigs returned",                      none,                "",           start_failure_status},
    MessageRow{glx_no_suitable_fbconfig,  "GLX: No suitable GLXFBConfig",                       none,                "",           start_failure_status},
    MessageRow{glx_create_context,        "GLX: failed to create GL context",                   none,                "",           start_failure_status},
    MessageRow{glx_make_current,          "GLX: failed to make the GL context current",         none,                "",           start_failure_status},
    MessageRow{glx_missing_function,      "GLX: missing GL function ",                          follows,             "",           start_failure_status},
    MessageRow{glx_shader,                "GLX: cannot build the shader: ",                     follows,             "",           start_failure_status},
    MessageRow{no_context_api,           "Internal error: no OpenGL context could be created", none,                "",           start_failure_status},
    MessageRow{egl_no_display,            "EGL: NoDisplay",                                     none,                "",           start_failure_status},
    MessageRow{egl_initialize,            "EGL: InitializeFailed",                              none,                "",           start_failure_status},
    MessageRow{egl_choose_config,         "EGL: ChooseConfigFailed",                            none,                "",           start_failure_status},
    MessageRow{egl_create_context,        "EGL: CreateContextFailed",                           none,                "",           start_failure_status},
    MessageRow{egl_create_surface,        "EGL: CreateWindowSurfaceFailed",                     none,                "",           start_failure_status},
    MessageRow{egl_make_current,          "EGL: MakeCurrentFailed",                             none,                "",           start_failure_status},
    MessageRow{egl_missing_function,      "EGL: missing GL function ",                          follows,             "",           start_failure_status},
    MessageRow{egl_shader,                "EGL: cannot build the shader: ",                     follows,             "",           start_failure_status},
    MessageRow{egl_swap_interval_refused, "eglSwapInterval failed",                             none,                "",           carries_on},
    MessageRow{x_connection_lost,         "Lost the connection to the X server",                follows_after_space, "; exiting.", run_failure_status},
    MessageRow{x_window_destroyed,        "X11: the window was destroyed by another client; exiting.", none,       "",           run_failure_status},
    MessageRow{x11_request_failed_running, "X11: a request failed: ",                           follows,             "; exiting.", run_failure_status},
    MessageRow{gl_error,                  "GL error 0x",                                        follows,             "",           carries_on},
};
// clang-format on

// One row per message, each in its own place: a message added to the enum
// without a row, or rows out of order, stops the build.
constexpr bool rows_in_order()
{
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (static_cast<std::size_t>(messages[i].message) != i) {
            return false;
        }
    }
    return true;
}
// The array takes its size from the rows, so a missing last row leaves the others in order and
// only this check notices it.
static_assert(messages.size() == static_cast<std::size_t>(Message::count), "one row per message");
static_assert(rows_in_order(), "rows in the order of the enum");

bool is_control(char c)
{
    // Bytes from 0x80 up, as in UTF-8 text, are negative where char is signed; without the cast
    // they would count as below 0x20 and be removed.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

const MessageRow& message_row(Message message)
{
    // Indexes without a search or a range test, which works because the static_asserts put row i
    // at enum value i. Message::count is one past the last row and must not be passed.
    return messages[static_cast<std::size_t>(message)];
}

// Turns each run of control characters into one space and drops runs at either end, so
// "a\r\n\tb\n" becomes "a b". Ordinary spaces are kept, so "a \nb" comes out with two.
std::string one_line(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool gap = false;
    for (const char c : text) {
        if (is_control(c)) {
            // The run is only noted here. Its space is written when a later printable character
            // arrives, which is why a trailing run leaves nothing behind.
            gap = true;
            continue;
        }
        if (gap && !line.empty()) {
            line += ' ';
        }
        gap = false;
        line += c;
    }
    return line;
}

std::string message_report(Message message, std::string_view detail, std::string_view log)
{
    const MessageRow& row = message_row(message);
    std::string report(row.text);
    // follows appends the detail even when it is empty. follows_after_space drops its space along
    // with an empty detail, so a lost connection without one reads "Lost the connection to the X
    // server; exiting." A row marked none ignores the detail passed to it.
    if (row.detail == Detail::follows || (row.detail == Detail::follows_after_space && !detail.empty())) {
        if (row.detail == Detail::follows_after_space) {
            report += ' ';
        }
        report += one_line(detail);
    }
    if (row.detail == Detail::next_line && !detail.empty()) {
        report += '\n';
        report += one_line(detail);
    }
    report += row.ending;
    report += '\n';
    // Trailing blanks and line breaks go, so that the log ends in exactly one line break; a log of
    // nothing else disappears. Breaks inside it stay, as a multi-line log is easier to read that
    // way.
    while (!log.empty() && (is_control(log.back()) || log.back() == ' ')) {
        log.remove_suffix(1);
    }
    if (!log.empty()) {
        report += log;
        report += '\n';
    }
    return report;
}

// Gives the sizes as found and leaves the product to the reader: a 16 x 16 image has to hold 1024
// bytes.
std::string icon_size_detail(int image, int width, int height, std::size_t bytes)
{
    return "image " + std::to_string(image) + " is " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels but holds " + std::to_string(bytes) +
           " bytes, not width x height x 4";
}

std::string library_detail(std::string_view file, const char* loader_text)
{
    // A string cannot be built from a null pointer, so without loader text the file name is the
    // whole detail. The search below then finds it and does not add it twice.
    std::string detail = loader_text != nullptr ? loader_text : std::string(file);
    // Some loaders leave the file out of their text; the user needs it.
    if (detail.find(file) == std::string::npos) {
        detail = std::string(file) + ": " + detail;
    }
    return detail;
}

std::string display_failure_detail(DisplayFailure why, const DisplayFailureFacts& facts)
{
    const std::string display = "Display \"" + std::string(facts.display) + "\": ";
    // A Wayland session without Xwayland: the user needs to hear which
    // server this program wants, not only that a variable is missing.
    const std::string no_x_display = facts.wayland ? ": this program needs an X server, such as Xwayland; "
                                                     "WAYLAND_DISPLAY alone names none"
                                                   : ": no X display to open";
    // There is no default case, so compilers that warn about unhandled enum values point here when
    // a reason is added. The empty return below serves only values without a case.
    switch (why) {
    case DisplayFailure::unset:
        return "DISPLAY is not set" + no_x_display;
    case DisplayFailure::empty:
        return "DISPLAY is empty" + no_x_display;
    case DisplayFailure::no_server:
        return display + "no X server accepts connections there";
    case DisplayFailure::refused:
        // The reason is cleaned before it is quoted, although message_report cleans the whole
        // detail again. Left until then, a line break at its end would become a space before the
        // closing quote.
        return display + "the X server refused the connection (\"" + one_line(facts.server_reason) +
               "\"); usually this user has no Xauthority entry for it, or a wrong one";
    case DisplayFailure::no_screen:
        // Screens are numbered from 0, so asking for screen 1 on a server with one screen gives
        // "no screen 1 (it has 1)".
        return display + "the X server has no screen " + std::to_string(facts.screen) + " (it has " +
               std::to_string(facts.screens) + ")";
    case DisplayFailure::no_answer:
        return display + "the X server did not answer within " + std::to_string(facts.seconds) + " s";
    }
    return {};
}

std::string missing_function_detail(std::string_view file, std::string_view function)
{
    return std::string(file) + ": missing " + std::string(function);
}

// The request is written as major.minor, for example "request 18.0". The minor code tells apart
// the requests of one X extension, which share a major code.
std::string x_error_detail(std::string_view error_text, int error_code, int request_code, int minor_code)
{
    return std::string(error_text) + " (error code " + std::to_string(error_code) + "), request " +
           std::to_string(request_code) + "." + std::to_string(minor_code);
}

namespace {

// The context's own account of itself; quoted, as a context that cannot
// compile may well report an empty one.
std::string gl_version_detail(const char* gl_version)
{
    // Null gets its own wording, so it can be told from an empty version, which shows as an empty
    // pair of quotes.
    return gl_version != nullptr ? "GL_VERSION \"" + std::string(gl_version) + '"' : "no GL_VERSION";
}

} // namespace

// Leaves out the compiler's log, because a detail is flattened to one line; the log parameter of
// report_message keeps the line breaks.
std::string shader_compile_detail(std::string_view stage, std::string_view version_line,
                                  const char* gl_version)
{
    return std::string(stage) + " shader (" + std::string(version_line) + ") did not compile; " +
           gl_version_detail(gl_version);
}

std::string program_link_detail(const char* gl_version)
{
    return "the program did not link; " + gl_version_detail(gl_version);
}

std::string gl_error_detail(unsigned code)
{
    // Code 0x502 becomes "0502", which completes the row's "GL error 0x". Four digits is the
    // minimum width, not a limit: a 32-bit code takes up to eight, which fit with the terminator.
    char text[16];
    (void)std::snprintf(text, sizeof text, "%04x", code);
    return text;
}

void report_message(Message message, std::string_view detail, std::string_view log)
{
    // The report is assembled first and written in one call with its length, so a zero byte inside
    // a log does not cut it short. Nothing here acts on the row's status; this function returns
    // after printing.
    const std::string report = message_report(message, detail, log);
    (void)std::fwrite(report.data(), 1, report.size(), stderr);
}
