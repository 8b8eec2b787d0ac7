/*
 * Folds one X event into the window's input state and returns the new state, without calling Xlib.
 * Passing each result back in with the next event builds up the current state.
 */
#include "shell/x11_events.hpp"

namespace {

WindowInput with_pointer(WindowInput input, int x, int y)
{
    // Event positions are physical pixels: at scale 2, x = 300 becomes 150. The scale must not be
    // 0.
    input.pointer_x = static_cast<float>(x) / input.scale;
    input.pointer_y = static_cast<float>(y) / input.scale;
    return input;
}

} // namespace

WindowInput apply_event(WindowInput input, const XEvent& event, const WindowAtoms& atoms)
{
    switch (event.type) {
    case ConfigureNotify:
        input.width = event.xconfigure.width;
        input.height = event.xconfigure.height;
        return input;
    case MotionNotify: return with_pointer(input, event.xmotion.x, event.xmotion.y);
    case ButtonPress:
    case ButtonRelease:
        // Buttons 4 and up are the wheel, which does not move the pointer.
        if (event.xbutton.button >= Button1 && event.xbutton.button <= Button3) {
            return with_pointer(input, event.xbutton.x, event.xbutton.y);
        }
        return input;
    case UnmapNotify: input.mapped = false; return input;
    case MapNotify: input.mapped = true; return input;
    case ClientMessage:
        // Format 32 is checked before data.l is read, since other formats lay the same bytes out
        // differently.
        if (event.xclient.message_type == atoms.wm_protocols && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == atoms.wm_delete_window) {
            input.close_requested = true;
        }
        return input;
    default: return input;
    }
}
