#include "shell/x11/run_error_handler.hpp"

#include <unistd.h>

#include <limits>

#include "shell/base/messages.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// The handler is a plain function: its state lives here.
RunResources watched;
RunXErrors seen;
// Once the program tears down its own window, an error naming it is let go.
bool tearing_down = false;

// Xlib's XErrorHandler type fixes the parameters, const or not.
// cppcheck-suppress constParameterCallback
int record_run_x_error(Display*, XErrorEvent* event)
{
    switch (classify_run_x_error(*event, watched)) {
    case RunXErrorKind::sync_request:
        seen.sync_failed = true;
        break;
    // Sent once and never repeated: nothing is left to stop.
    case RunXErrorKind::startup_message:
        break;
    // HACK: ends the run here, inside Xlib. The error may come from the GL
    // driver's own request in the middle of a GL call (Mesa's software
    // path asks for the drawable's geometry), and a driver that goes on
    // after the failed request reads sizes it never got and crashes. A
    // window that is gone leaves nothing to draw or tidy up.
    case RunXErrorKind::window_gone:
        if (tearing_down) {
            break;
        }
        report_message(Message::x_window_destroyed);
        _exit(run_failure_status);
    case RunXErrorKind::other:
        if (!seen.other.seen) {
            seen.other = {true, event->error_code, event->request_code, event->minor_code};
        }
        break;
    }
    return 0;
}

} // namespace

void begin_run_x_error_handler(const RunResources& resources)
{
    watched = resources;
    seen = {};
    tearing_down = false;
    xlib.XSetErrorHandler(record_run_x_error);
}

void begin_startup_message_serials(Display* display)
{
    watched.startup = {NextRequest(display), std::numeric_limits<unsigned long>::max()};
}

void end_startup_message_serials(Display* display)
{
    watched.startup.last = NextRequest(display) - 1;
}

RunXErrors take_run_x_errors()
{
    const RunXErrors taken = seen;
    seen = {};
    return taken;
}

void begin_run_x_error_teardown()
{
    tearing_down = true;
}
