#include "shell/x11_display.hpp"

#include <cstring>
#include <unistd.h>

#include "shell/display_scale.hpp"
#include "shell/messages.hpp"
#include "shell/x11_api.hpp"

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
    xlib.XrmInitialize();
    const char* resources = xlib.XResourceManagerString(display);
    if (resources == nullptr) {
        return 1.0f;
    }
    float scale = 1.0f;
    XrmDatabase database = xlib.XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (database != nullptr && xlib.XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        type != nullptr && std::strcmp(type, "String") == 0 && value.addr != nullptr) {
        scale = display_scale_from_xft_dpi(value.addr).value_or(1.0f);
    }
    if (database != nullptr) {
        xlib.XrmDestroyDatabase(database);
    }
    return scale;
}

void exit_when_connection_lost()
{
    xlib.XSetIOErrorHandler(report_lost_connection);
}
