#include "shell/x11/display_open.hpp"

#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "shell/base/messages.hpp"
#include "shell/base/stderr_capture.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// Built before the alarm can fire: the handler may only write(2) and _exit.
std::string timeout_report;
volatile sig_atomic_t timeout_report_fd = STDERR_FILENO;

void give_up(int)
{
    (void)!::write(timeout_report_fd, timeout_report.data(), timeout_report.size());
    ::_exit(start_failure_status);
}

// The screen a display name asks for ("host:0.2" asks for 2), and the name
// without it; screen -1 when it asks for none.
struct ScreenPart {
    int screen = -1;
    std::string_view without;
};

ScreenPart screen_part(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    const std::size_t dot = name.find('.', colon == std::string_view::npos ? 0 : colon);
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot + 1 == name.size()) {
        return {};
    }
    int screen = 0;
    for (const char c : name.substr(dot + 1)) {
        if (c < '0' || c > '9' || screen > 9999) {
            return {};
        }
        screen = screen * 10 + (c - '0');
    }
    return {screen, name.substr(0, dot)};
}

// Why XOpenDisplay(name) gave nothing, given what the libraries wrote
// meanwhile: the server's refusal is the only text they write then.
DisplayFailure diagnose(const char* name, const std::string& written, DisplayFailureFacts& facts)
{
    if (!written.empty()) {
        facts.server_reason = written;
        return DisplayFailure::refused;
    }
    // Xlib fails silently for a screen the server lacks: the display
    // without the screen's number opens then.
    const ScreenPart part = screen_part(name);
    if (part.screen >= 0) {
        const std::string display(part.without);
        if (Display* other = xlib.XOpenDisplay(display.c_str())) {
            facts.screen = part.screen;
            facts.screens = xlib.XScreenCount(other);
            xlib.XCloseDisplay(other);
            if (facts.screen >= facts.screens) {
                return DisplayFailure::no_screen;
            }
        }
    }
    return DisplayFailure::no_server;
}

} // namespace

Display* open_display(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    DisplayFailureFacts facts;
    facts.display = name != nullptr ? name : "";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    facts.wayland = wayland != nullptr && *wayland != '\0';
    if (name == nullptr || *name == '\0') {
        // Xlib would find no display either, and says nothing of it.
        why = display_failure_detail(name == nullptr ? DisplayFailure::unset : DisplayFailure::empty, facts);
        return nullptr;
    }

    facts.seconds = open_display_timeout_seconds;
    timeout_report =
        message_report(Message::open_display, display_failure_detail(DisplayFailure::no_answer, facts));
    StderrCapture capture;
    begin_stderr_capture(capture);
    timeout_report_fd = real_stderr(capture);

    struct sigaction action = {};
    action.sa_handler = give_up;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ::sigaction(SIGALRM, &action, &previous);
    const unsigned previous_alarm = ::alarm(open_display_timeout_seconds);

    Display* display = xlib.XOpenDisplay(name);
    if (display == nullptr) {
        // Within the same bound and capture: the diagnosis may connect again.
        const std::string written = captured_text(capture);
        why = display_failure_detail(diagnose(name, written, facts), facts);
    }

    ::alarm(0);
    ::sigaction(SIGALRM, &previous, nullptr);
    timeout_report_fd = STDERR_FILENO;
    end_stderr_capture(capture);
    if (previous_alarm != 0) {
        ::alarm(previous_alarm);
    }
    return display;
}
