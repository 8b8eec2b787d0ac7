/*
 * Fills in format-32 client messages and sends one to ask for a window's closing.
 */
#include "kit/window_close.hpp"

XEvent client_message(Display* display, Window window, const char* type, const std::array<long, 5>& data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) {
        event.xclient.data.l[i] = data[i];
    }
    return event;
}

void send_delete_window(Display* display, Window window)
{
    const long protocol = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XEvent event = client_message(display, window, "WM_PROTOCOLS", {protocol, CurrentTime, 0, 0, 0});
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
