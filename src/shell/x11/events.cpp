#include "shell/x11/events.hpp"

namespace {

WindowInput with_pointer(WindowInput input, int x, int y)
{
    input.pointer_x = x;
    input.pointer_y = y;
    return input;
}

// A WM_PROTOCOLS message naming protocol (never 0: an atom not in use).
bool is_protocol(const XEvent& event, const WindowAtoms& atoms, Atom protocol)
{
    return protocol != 0 && event.xclient.message_type == atoms.wm_protocols && event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == protocol;
}

// The 64-bit value of a sync request: low half in l[2], high half in l[3],
// each a 32-bit item however wide long is.
std::uint64_t sync_request_value(const XClientMessageEvent& message)
{
    const auto low = static_cast<std::uint64_t>(message.data.l[2]) & 0xffffffffu;
    const auto high = static_cast<std::uint64_t>(message.data.l[3]) & 0xffffffffu;
    return high << 32 | low;
}

} // namespace

bool is_ping(const XEvent& event, const WindowAtoms& atoms)
{
    return event.type == ClientMessage && is_protocol(event, atoms, atoms.net_wm_ping);
}

WindowInput apply_event(WindowInput input, const XEvent& event, const WindowAtoms& atoms)
{
    switch (event.type) {
    case ConfigureNotify:
        input.width = event.xconfigure.width;
        input.height = event.xconfigure.height;
        if (input.sync.awaiting_configure) {
            input.sync.awaiting_configure = false;
            input.sync.due = true;
            input.sync.due_value = input.sync.value;
        }
        return input;
    case MotionNotify:
        return with_pointer(input, event.xmotion.x, event.xmotion.y);
    case ButtonPress:
    case ButtonRelease:
        // Buttons 4 and up are the wheel, which does not move the pointer.
        if (event.xbutton.button >= Button1 && event.xbutton.button <= Button3) {
            return with_pointer(input, event.xbutton.x, event.xbutton.y);
        }
        return input;
    case UnmapNotify:
        input.mapped = false;
        return input;
    case MapNotify:
        input.mapped = true;
        return input;
    case DestroyNotify:
        input.destroyed = true;
        return input;
    case ClientMessage:
        if (is_protocol(event, atoms, atoms.wm_delete_window)) {
            input.close_requested = true;
        } else if (is_protocol(event, atoms, atoms.net_wm_sync_request)) {
            input.sync.value = sync_request_value(event.xclient);
            input.sync.awaiting_configure = true;
        }
        return input;
    default:
        return input;
    }
}
