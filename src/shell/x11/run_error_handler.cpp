#include "shell/x11/run_error_handler.hpp"

#include <unistd.h>

#include "shell/base/messages.hpp"
#include "shell/x11/error_kind.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// Xlib calls the handler with the display and the error alone: what it
// works with lives here.
struct RunErrorWatch {
    const X11Window* window = nullptr;
    XID window_drawable = None;
    RunXErrors seen;
    // Once the program tears down its own window, an error naming it is let go.
    bool tearing_down = false;
};

RunErrorWatch watch;

// Xlib's XErrorHandler type fixes the parameters, const or not.
// cppcheck-suppress constParameterCallback
int record_run_x_error(Display*, XErrorEvent* event)
{
    const RunResources resources{watch.window->window, watch.window_drawable, watch.window->sync_major};
    switch (classify_run_x_error(*event, resources)) {
    case RunXErrorKind::sync_request:
        watch.seen.sync_failed = true;
        break;
    // Optional, and its receiver stops waiting for it on its own.
    case RunXErrorKind::sent_message:
        break;
    // HACK: ends the run here, inside Xlib. The error may come from the GL
    // driver's own request in the middle of a GL call (Mesa's software
    // path asks for the drawable's geometry), and a driver that goes on
    // after the failed request reads sizes it never got and crashes. A
    // window that is gone leaves nothing to draw or tidy up.
    case RunXErrorKind::window_gone:
        if (watch.tearing_down) {
            break;
        }
        report_message(Message::x_window_destroyed);
        _exit(run_failure_status);
    case RunXErrorKind::other:
        if (!watch.seen.other.seen) {
            watch.seen.other = {true, event->error_code, event->request_code, event->minor_code};
        }
        break;
    }
    return 0;
}

} // namespace

void begin_run_x_error_handler(const X11Window& window, XID window_drawable)
{
    watch = {&window, window_drawable, {}, false};
    xlib.XSetErrorHandler(record_run_x_error);
}

RunXErrors take_run_x_errors()
{
    const RunXErrors taken = watch.seen;
    watch.seen = {};
    return taken;
}

void begin_run_x_error_teardown()
{
    watch.tearing_down = true;
}
