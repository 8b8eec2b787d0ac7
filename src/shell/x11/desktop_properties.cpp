/*
 * Tells the window manager and the desktop about the window, through properties set on it and
 * client messages sent to the root window. Atoms are looked up by name at each use and created if
 * the server lacks them. Only the startup broadcast flushes explicitly; the other requests leave
 * when something later flushes Xlib's output buffer.
 */
#include "shell/x11/desktop_properties.hpp"

#include <X11/Xatom.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "shell/x11/startup_notice.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

void set_utf8(Display* display, Window window, const char* property, std::string_view text)
{
    // Format 8 counts bytes and the length is passed along, so text needs no terminating NUL.
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, property, False),
                         xlib.XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// A pid means nothing without the machine it runs on: both or neither.
void set_identity(Display* display, Window window)
{
    // gethostname is told of one byte less than there is, so the last stays zero and strlen below
    // stops even if a name was cut short.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        return;
    }
    xlib.XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    const auto pid = static_cast<unsigned long>(getpid()); // format 32: one long per item
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

} // namespace

void set_desktop_properties(Display* display, Window window, std::string_view title,
                            std::string_view startup_id)
{
    set_identity(display, window);

    // The window takes keyboard focus from the window manager (it reads no
    // keys, but focus is how a desktop raises and activates a window).
    XWMHints hints{};
    // The flags name the fields that count; the window manager ignores the rest of the zeroed
    // struct.
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    xlib.XSetWMHints(display, window, &hints);

    // XSetIconName needs a terminating NUL, which a string_view does not promise, hence the copy.
    const std::string icon_name(title);
    xlib.XSetIconName(display, window, icon_name.c_str());
    set_utf8(display, window, "_NET_WM_ICON_NAME", title);

    const Atom normal = xlib.XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                         32, PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);

    if (!startup_id.empty()) {
        set_utf8(display, window, "_NET_STARTUP_ID", startup_id);
    }
}

void set_sync_counter_property(Display* display, Window window, XID counter)
{
    const unsigned long value = counter;
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_SYNC_REQUEST_COUNTER", False),
                         XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

void answer_ping(Display* display, Window root, const XEvent& ping)
{
    // The copy keeps the ping's data, by which the window manager matches the reply to its
    // question; the mask below reaches it through what it selects on the root window.
    XEvent reply = ping;
    reply.xclient.window = root;
    xlib.XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
}

void broadcast_startup_message(Display* display, Window root, Window window, std::string_view message)
{
    const Atom begin = xlib.XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = xlib.XInternAtom(display, "_NET_STARTUP_INFO", False);
    bool first = true;
    for (const XMessagePiece& piece : x_message_pieces(message)) {
        // Zeroed for each piece, so bytes that a short piece leaves unfilled go out as zeros. A
        // client message holds 20 bytes in this format, and no piece may be longer.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        // Three pieces go out as begin, more, more: receivers start a new message at the first
        // type and append the others to it.
        event.xclient.message_type = first ? begin : more;
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, piece.data(), piece.size());
        // The mask receivers of these messages select on the root window.
        xlib.XSendEvent(display, root, False, PropertyChangeMask, &event);
        first = false;
    }
    // Nothing here waits for a reply, so without the flush the messages could sit in the buffer
    // until some later request.
    xlib.XFlush(display);
}
