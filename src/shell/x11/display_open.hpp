#pragma once

#include <X11/Xlib.h>

// Seconds XOpenDisplay may take before the display counts as one that
// cannot be opened: a TCP display that accepts the connection but never
// answers would otherwise keep the program waiting for ever.
inline constexpr unsigned open_display_timeout_seconds = 10;

// XOpenDisplay(nullptr), or nullptr when it fails. When it has not returned
// after the timeout, the start failure is reported from a SIGALRM handler
// and the process ends with the start-failure status there and then: Xlib
// cannot be interrupted and left in a usable state.
Display* open_display();
