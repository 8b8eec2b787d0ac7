#pragma once

#include <X11/Xlib.h>

#include <string>

#include "shell/x11/window.hpp"

// The one X error handler of the connection, from just after it is opened
// to just after it is closed: every protocol error that reaches Xlib on it,
// the program's own requests' and the GL library's alike, comes here
// instead of to Xlib's default handler, which would print its own text and
// exit with status 1. The handler runs inside Xlib, where no request may be
// made, so it records; what an error means depends on the phase the
// connection is in, and the shell takes the record and acts on it.
//
// - Set-up: traps turn a refused request into a start failure. Traps nest:
//   a trap begun inside another catches only the errors of its own requests.
// - Running: errors are told apart by classify_run_x_error. A request of
//   synchronised resizing or a message to the root window failed is
//   recorded or let go; the window gone ends the process from inside the
//   handler, with its message; anything else is recorded.
// - Teardown: as running, but the program destroys its own context and
//   window, so an error naming the window no longer ends the run.

// An error as Xlib reported it.
struct XErrorRecord {
    bool seen = false;
    int error_code = 0;
    int request_code = 0;
    int minor_code = 0;
};

// Installs the handler, in the set-up phase.
void begin_x_error_watch();

// Puts back the handler there was before begin_x_error_watch; once the
// connection is closed, no error of its can come any more.
void end_x_error_watch();

// Set-up: what an enclosing trap had caught so far, put back at its end.
struct XErrorTrap {
    XErrorRecord outer;
};

// Lets the server answer what was sent before (an enclosing trap takes
// those errors), then catches every error.
XErrorTrap begin_x_error_trap(Display* display);

// Lets the server answer every request made since the trap began and
// returns the first error caught.
XErrorRecord end_x_error_trap(Display* display, const XErrorTrap& trap);

// x11_request_failed's detail: "BadWindow (invalid Window parameter) (error
// code 3), request 18.0", with Xlib's text for the code.
std::string describe_x_error(Display* display, const XErrorRecord& error);

// Running and teardown: what came in since the record was last taken.
struct RunXErrors {
    bool sync_failed = false;
    XErrorRecord other; // the first error of no known kind
};

// Ends set-up. Errors are told apart by window, which the handler reads as
// it stands when an error comes, and window_drawable, the context API's own
// drawable on it (None when there is none).
void begin_x_error_run(const X11Window& window, XID window_drawable);

// From here on the program destroys its own context and window.
void begin_x_error_teardown();

// The record so far, emptied.
RunXErrors take_run_x_errors();
