#pragma once

#include <X11/Xlib.h>

// What the shell reads from and sets on the display connection as a whole,
// apart from any window.

// The display scale from the "Xft.dpi" resource, read once; 1 when absent
// or unusable.
float read_display_scale(Display* display);

// Ends the process with a message when the X server goes away, instead of
// Xlib's generic text, whether a read or a write finds it gone (SIGPIPE is
// ignored from here on).
void exit_when_connection_lost();
