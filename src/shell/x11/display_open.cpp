#include "shell/x11/display_open.hpp"

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/base/messages.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// Built before the alarm can fire: the handler may only write(2) and _exit.
struct TimeoutReport {
    char text[64] = {};
    std::size_t length = 0;
};

TimeoutReport timeout_report;

void give_up(int)
{
    (void)!::write(STDERR_FILENO, timeout_report.text, timeout_report.length);
    ::_exit(start_failure_status);
}

} // namespace

Display* open_display()
{
    const std::string report = message_report(Message::open_display);
    timeout_report.length = std::min(report.size(), sizeof timeout_report.text);
    std::memcpy(timeout_report.text, report.data(), timeout_report.length);

    struct sigaction action = {};
    action.sa_handler = give_up;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ::sigaction(SIGALRM, &action, &previous);
    const unsigned previous_alarm = ::alarm(open_display_timeout_seconds);

    Display* display = xlib.XOpenDisplay(nullptr);

    ::alarm(0);
    ::sigaction(SIGALRM, &previous, nullptr);
    if (previous_alarm != 0) {
        ::alarm(previous_alarm);
    }
    return display;
}
