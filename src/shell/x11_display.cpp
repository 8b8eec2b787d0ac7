#include "shell/x11_display.hpp"

#include <unistd.h>

#include "shell/messages.hpp"
#include "shell/x11_api.hpp"
#include "shell/xft_dpi_resource.hpp"

namespace {

int report_lost_connection(Display* display)
{
    const char* name = display != nullptr ? xlib.XDisplayString(display) : nullptr;
    report_message(Message::x_connection_lost, name != nullptr ? name : "");
    // Xlib is unusable now and would exit after we return; leave at once,
    // without running exit handlers that could touch the dead connection.
    _exit(1);
}

} // namespace

float read_display_scale(Display* display)
{
    return read_xft_dpi_scale(xlib, display);
}

void exit_when_connection_lost()
{
    xlib.XSetIOErrorHandler(report_lost_connection);
}
