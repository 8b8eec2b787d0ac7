#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every message the program can print on standard error, each one row of
// the table in messages.cpp with the status the program exits with after
// it: the start failures (no window), and the few lines it prints while
// running.
enum class Message {
    // Start failures.
    icon_size_mismatch,
    x11_backend,
    open_display,
    x11_request_failed,
    glx_no_fbconfigs,
    glx_no_suitable_fbconfig,
    glx_create_context,
    glx_make_current,
    glx_missing_function,
    glx_shader,
    no_context_api,
    egl_no_display,
    egl_initialize,
    egl_choose_config,
    egl_create_context,
    egl_create_surface,
    egl_make_current,
    egl_missing_function,
    egl_shader,
    // Start-up carries on after these.
    egl_swap_interval_refused,
    // The X server went away.
    x_connection_lost,
    // After set-up, the window destroyed by someone else, or a request
    // refused.
    x_window_destroyed,
    x11_request_failed_running,
    // Debug builds only: an error glGetError reported after drawing.
    gl_error,

    count, // the number of messages; stays last
};

// Where a message's detail goes: nowhere, straight after its text, after
// its text and a space when there is a detail at all, or on a line of its
// own after the text's line when there is one.
enum class Detail { none, follows, follows_after_space, next_line };

// Every start failure ends the process with this status.
inline constexpr int start_failure_status = 101;

// A failure after set-up (the server lost, the window destroyed, a request
// refused) ends it with this one.
inline constexpr int run_failure_status = 1;

// The status of a message after which the program carries on.
inline constexpr int carries_on = -1;

struct MessageRow {
    Message message; // the row's own key, checked against its place
    std::string_view text;
    Detail detail;
    std::string_view ending; // after the detail
    int status;              // what the program exits with after it, or carries_on
};

// message's row; every message has one.
const MessageRow& message_row(Message message);

// A start failure: the message and what it says after its text.
struct StartFailure {
    Message message;
    std::string detail; // made one line when reported
    std::string log;    // a driver's log, reported after the message line
};

// text with every run of control characters (newlines, tabs, ...) turned
// into one space and none left at either end, so that a detail taken from
// a driver, a version string or a shader cannot split the message line.
std::string one_line(std::string_view text);

// The whole report: the message line (the row's text, the detail made one
// line where the row takes one, the row's ending), and after it, when there
// is one, a driver's log as it was written, ending in a newline.
std::string message_report(Message message, std::string_view detail = {}, std::string_view log = {});

// The details some rows take, built here beside their rows so that every
// text the program prints is in messages.cpp.

// icon_size_mismatch: which image (from 0), its size and the bytes it holds.
std::string icon_size_detail(int image, int width, int height, std::size_t bytes);

// x11_backend: a library the loader could not open, in the loader's own
// words (null: none), with the file put first when they leave it out.
std::string library_detail(std::string_view file, const char* loader_text);

// Why the display could not be opened, each with its own line after
// open_display's.
enum class DisplayFailure {
    unset,     // DISPLAY is not set
    empty,     // DISPLAY is set to nothing
    no_server, // nothing at the display accepts a connection
    refused,   // the server refused the connection (the server's reason)
    no_screen, // the server has fewer screens than the number asked for
    no_answer, // the server did not answer within the time allowed
};

// What open_display's second line says besides the kind of failure. The
// views' empty braces keep gcc's missing-initializer warning quiet where
// only some facts are named; newer clang-tidy calls them redundant.
// NOLINTBEGIN(readability-redundant-member-init)
struct DisplayFailureFacts {
    std::string_view display{};       // DISPLAY as it was given
    bool wayland = false;             // WAYLAND_DISPLAY is set
    std::string_view server_reason{}; // refused: the server's own text
    int screen = 0;                   // no_screen: the screen asked for...
    int screens = 0;                  // ...and how many the server has
    unsigned seconds = 0;             // no_answer: how long it waited
};
// NOLINTEND(readability-redundant-member-init)

// open_display: the line after "XOpenDisplay() failed!", in the program's
// words, naming the display as it was given.
std::string display_failure_detail(DisplayFailure why, const DisplayFailureFacts& facts);

// x11_backend: a function a loaded library lacks.
std::string missing_function_detail(std::string_view file, std::string_view function);

// x11_request_failed, x11_request_failed_running: Xlib's text for the error code, the code and the
// request that failed (major.minor).
std::string x_error_detail(std::string_view error_text, int error_code, int request_code, int minor_code);

// glx_shader, egl_shader: which shader stage did not compile with which
// #version line, and the context's GL_VERSION (null: none).
std::string shader_compile_detail(std::string_view stage, std::string_view version_line,
                                  const char* gl_version);

// glx_shader, egl_shader: the program did not link; GL_VERSION as above.
std::string program_link_detail(const char* gl_version);

// gl_error: the error code, four hexadecimal digits at least.
std::string gl_error_detail(unsigned code);

// Writes the report to standard error.
void report_message(Message message, std::string_view detail = {}, std::string_view log = {});
