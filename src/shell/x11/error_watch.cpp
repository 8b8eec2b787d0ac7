#include "shell/x11/error_watch.hpp"

#include <unistd.h>

#include "shell/base/messages.hpp"
#include "shell/x11/error_kind.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

enum class XErrorPhase { set_up, running, teardown };

// Xlib calls the handler with the display and the error alone: what it
// works with lives here, for the connection's whole life.
struct XErrorWatch {
    XErrorHandler previous = nullptr; // put back at the end
    XErrorPhase phase = XErrorPhase::set_up;
    // What errors are told apart by once running.
    const X11Window* window = nullptr;
    XID window_drawable = None;
    // In set-up, seen.other is the first error the innermost trap caught.
    RunXErrors seen;
};

XErrorWatch watch;

void keep_first(XErrorRecord& record, const XErrorEvent& event)
{
    if (!record.seen) {
        record = {true, event.error_code, event.request_code, event.minor_code};
    }
}

// Xlib's XErrorHandler type fixes the parameters, const or not.
// cppcheck-suppress constParameterCallback
int record_x_error(Display*, XErrorEvent* event)
{
    // Set-up tells no error apart: whatever was refused fails the start.
    if (watch.phase == XErrorPhase::set_up) {
        keep_first(watch.seen.other, *event);
        return 0;
    }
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
        // Once the program tears down its own window, an error naming it is
        // let go.
        if (watch.phase == XErrorPhase::teardown) {
            break;
        }
        report_message(Message::x_window_destroyed);
        _exit(run_failure_status);
    case RunXErrorKind::other:
        keep_first(watch.seen.other, *event);
        break;
    }
    return 0;
}

} // namespace

void begin_x_error_watch()
{
    watch = {};
    watch.previous = xlib.XSetErrorHandler(record_x_error);
}

void end_x_error_watch()
{
    xlib.XSetErrorHandler(watch.previous);
    watch = {};
}

XErrorTrap begin_x_error_trap(Display* display)
{
    xlib.XSync(display, False);
    const XErrorTrap trap{watch.seen.other};
    watch.seen.other = {};
    return trap;
}

XErrorRecord end_x_error_trap(Display* display, const XErrorTrap& trap)
{
    xlib.XSync(display, False);
    const XErrorRecord inner = watch.seen.other;
    watch.seen.other = trap.outer;
    return inner;
}

std::string describe_x_error(Display* display, const XErrorRecord& error)
{
    char text[128] = {};
    xlib.XGetErrorText(display, error.error_code, text, sizeof text);
    return x_error_detail(text, error.error_code, error.request_code, error.minor_code);
}

void begin_x_error_run(const X11Window& window, XID window_drawable)
{
    watch.phase = XErrorPhase::running;
    watch.window = &window;
    watch.window_drawable = window_drawable;
    watch.seen = {};
}

void begin_x_error_teardown()
{
    watch.phase = XErrorPhase::teardown;
}

RunXErrors take_run_x_errors()
{
    const RunXErrors taken = watch.seen;
    watch.seen = {};
    return taken;
}
