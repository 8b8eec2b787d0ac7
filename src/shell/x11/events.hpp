#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The window manager's _NET_WM_SYNC_REQUEST: it sends a value, then
// configures the window; once a frame drawn after that ConfigureNotify is
// presented, the program sets its counter to the value, and the window
// manager, which waits for that, never shows a frame of the old size.
struct SyncRequest {
    std::uint64_t value = 0;         // of the last request
    bool awaiting_configure = false; // a request came; its ConfigureNotify not yet
    // The counter is set to due_value after the next frame is presented.
    bool due = false;
    std::uint64_t due_value = 0;
};

// What the window's events have told us so far, as the server says it:
// the size and the pointer in physical pixels.
struct WindowInput {
    int width = 0;
    int height = 0;
    int pointer_x = 0;
    int pointer_y = 0;
    bool close_requested = false;
    // Shown on request at start; false while the window is unmapped, as a
    // window manager does when it is iconified.
    bool mapped = true;
    // Destroyed by someone else: the program's own window never gets a
    // DestroyNotify while it runs, as it destroys the window only at exit.
    bool destroyed = false;
    SyncRequest sync{};
};

// The atoms a ClientMessage is recognised by.
struct WindowAtoms {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    Atom net_wm_ping = 0;
    // 0 when the protocol is not offered: such requests are then ignored.
    Atom net_wm_sync_request = 0;
};

// input after one event: pure, no Xlib call. ConfigureNotify sets the size;
// motion and buttons 1-3 set the pointer, the wheel (buttons 4 and up)
// does not; WM_DELETE_WINDOW asks to close; UnmapNotify and MapNotify tell
// whether the window can be seen, DestroyNotify that it is gone (the window
// has no children, so any is its own); _NET_WM_SYNC_REQUEST and the
// ConfigureNotify after it move input.sync along. Any other event leaves
// input as it was.
WindowInput apply_event(WindowInput input, const XEvent& event, const WindowAtoms& atoms);

// Whether event is the window manager's _NET_WM_PING, which is answered at
// once by sending it back to the root window.
bool is_ping(const XEvent& event, const WindowAtoms& atoms);
