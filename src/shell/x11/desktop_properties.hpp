#pragma once

#include <X11/Xlib.h>

#include <string_view>

// What a desktop reads from the window and the answers it expects: who runs
// it, how to treat it, and the replies to its messages.

// Sets, before the window is first mapped: _NET_WM_PID with
// WM_CLIENT_MACHINE (both, or neither when the host has no name to give),
// WM_HINTS (takes input, starts normal), WM_ICON_NAME and
// _NET_WM_ICON_NAME to title, _NET_WM_WINDOW_TYPE normal, and
// _NET_STARTUP_ID when startup_id is not empty.
void set_desktop_properties(Display* display, Window window, std::string_view title,
                            std::string_view startup_id);

// Names the _NET_WM_SYNC_REQUEST counter on the window.
void set_sync_counter_property(Display* display, Window window, XID counter);

// Sends a _NET_WM_PING back to the root window, changed in nothing else.
void answer_ping(Display* display, Window root, const XEvent& ping);

// Broadcasts message on the root window as startup notification does: a
// chain of client messages, the first _NET_STARTUP_INFO_BEGIN, the rest
// _NET_STARTUP_INFO. window identifies the message.
void broadcast_startup_message(Display* display, Window root, Window window, std::string_view message);
