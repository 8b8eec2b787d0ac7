#pragma once

#include <X11/Xlib.h>

#include <array>

// A client message of format 32 about window: message type type (an atom's
// name) and data, each item a 32-bit value in its own long.
XEvent client_message(Display* display, Window window, const char* type, const std::array<long, 5>& data);

// Asks the client that owns window to close it, as a window manager does
// when the user closes it: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW. Synced, so the server has passed it on on return.
void send_delete_window(Display* display, Window window);
