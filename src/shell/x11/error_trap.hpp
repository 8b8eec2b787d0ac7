#pragma once

#include <X11/Xlib.h>

#include <string>

// Catches X protocol errors during set-up, where Xlib's default handler
// would print its own text and exit with status 1. Traps nest: a trap
// begun inside another catches only the errors of its own requests.

// The first error a trap caught.
struct XErrorRecord {
    bool seen = false;
    int error_code = 0;
    int request_code = 0;
    int minor_code = 0;
};

struct XErrorTrap {
    XErrorHandler previous = nullptr;
    XErrorRecord outer; // what an enclosing trap had caught so far
};

// Lets the server answer what was sent before (an enclosing trap or handler
// takes those errors), then catches every error.
XErrorTrap begin_x_error_trap(Display* display);

// Lets the server answer every request made since the trap began, puts the
// previous handler back and returns the first error caught.
XErrorRecord end_x_error_trap(Display* display, const XErrorTrap& trap);

// x11_request_failed's detail: "BadWindow (invalid Window parameter) (error
// code 3), request 18.0", with Xlib's text for the code.
std::string describe_x_error(Display* display, const XErrorRecord& error);
