#include "shell/x11/error_trap.hpp"

#include "shell/base/messages.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// The handler is a plain function: the trap's state lives here.
XErrorRecord caught;

// Xlib's XErrorHandler type fixes the parameters, const or not.
// cppcheck-suppress constParameterCallback
int record_x_error(Display*, XErrorEvent* event)
{
    if (!caught.seen) {
        caught = {true, event->error_code, event->request_code, event->minor_code};
    }
    return 0;
}

} // namespace

XErrorTrap begin_x_error_trap(Display* display)
{
    xlib.XSync(display, False);
    XErrorTrap trap;
    trap.outer = caught;
    caught = {};
    trap.previous = xlib.XSetErrorHandler(record_x_error);
    return trap;
}

XErrorRecord end_x_error_trap(Display* display, const XErrorTrap& trap)
{
    xlib.XSync(display, False);
    const XErrorRecord inner = caught;
    caught = trap.outer;
    xlib.XSetErrorHandler(trap.previous);
    return inner;
}

std::string describe_x_error(Display* display, const XErrorRecord& error)
{
    char text[128] = {};
    xlib.XGetErrorText(display, error.error_code, text, sizeof text);
    return x_error_detail(text, error.error_code, error.request_code, error.minor_code);
}
