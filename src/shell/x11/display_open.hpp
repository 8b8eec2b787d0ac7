#pragma once

#include <X11/Xlib.h>

#include <string>

// Seconds XOpenDisplay may take before the display counts as one that
// cannot be opened: a TCP display that accepts the connection but never
// answers would otherwise keep the program waiting for ever.
inline constexpr unsigned open_display_timeout_seconds = 10;

// Opens the display DISPLAY names, or returns nullptr with why it failed
// (open_display's second line, display_failure_detail) in why. What the
// client libraries write to standard error meanwhile (the server's refusal)
// is kept off it and told in why. When the server has not answered after
// the timeout, the start failure is reported from a SIGALRM handler and the
// process ends with the start-failure status there and then: Xlib cannot be
// interrupted and left in a usable state.
Display* open_display(std::string& why);
