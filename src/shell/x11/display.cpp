#include "shell/x11/display.hpp"

#include <csignal>
#include <unistd.h>

#include "shell/base/messages.hpp"
#include "shell/x11/xft_dpi_resource.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

int report_lost_connection(Display* display)
{
    const char* name = display != nullptr ? xlib.XDisplayString(display) : nullptr;
    report_message(Message::x_connection_lost, name != nullptr ? name : "");
    // Xlib is unusable now and would exit after we return; leave at once,
    // without running exit handlers that could touch the dead connection.
    _exit(run_failure_status);
}

} // namespace

float read_display_scale(Display* display)
{
    return read_xft_dpi_scale(xlib, display);
}

void exit_when_connection_lost()
{
    xlib.XSetIOErrorHandler(report_lost_connection);
    // A write to a server that has gone raises SIGPIPE, whose default action
    // would end the process silently before Xlib could see the failed write
    // and call the handler above. Ignored, the write fails with EPIPE and the
    // loss is reported like any other.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}
