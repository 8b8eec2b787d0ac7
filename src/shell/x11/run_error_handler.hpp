#pragma once

#include <X11/Xlib.h>

#include "shell/x11/error_trap.hpp"
#include "shell/x11/window.hpp"

// The one X error handler of the run, from the end of set-up to exit: every
// protocol error that reaches Xlib on the connection, the program's own
// requests' and the GL library's alike, comes here instead of to Xlib's
// default handler, which would print its own text and exit. The handler
// runs inside Xlib, where no request may be made, so it records, and the
// frame driver takes the record after each call that may have raised an
// error and acts on it; but for the window gone, where it reports that and
// ends the process there and then.

// What came in since the record was last taken.
struct RunXErrors {
    bool sync_failed = false;
    XErrorRecord other; // the first error of no known kind
};

// Installs the handler. Errors are told apart by window, which it reads as
// it stands when an error comes, and window_drawable, the context API's own
// drawable on it (None when there is none).
void begin_run_x_error_handler(const X11Window& window, XID window_drawable);

// From here on the program destroys its own context and window: an error
// naming the window no longer ends the run.
void begin_run_x_error_teardown();

// The record so far, emptied.
RunXErrors take_run_x_errors();
