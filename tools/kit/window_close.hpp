#pragma once

#include <X11/Xlib.h>

// Asks the client that owns window to close it, as a window manager does
// when the user closes it: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW. Synced, so the server has passed it on on return.
void send_delete_window(Display* display, Window window);
