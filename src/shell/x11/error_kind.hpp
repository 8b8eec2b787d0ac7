#pragma once

#include <X11/Xlib.h>

// After set-up, what an X protocol error means for the run, told from the
// error alone: pure, no Xlib call, so that the run's error handler may use
// it while Xlib is in the middle of reading.

// What errors are told apart by.
struct RunResources {
    Window window = None;
    XID gl_drawable = None; // the context API's own drawable on it, if any
    int sync_major = 0;     // the SYNC extension's major opcode; 0: not in use
};

enum class RunXErrorKind {
    // A request of synchronised resizing (setting or destroying the
    // counter): that optional part steps aside.
    sync_request,
    // A message sent to the root window (a piece of the startup message, a
    // ping answer): optional too; its receiver merely times out without it.
    sent_message,
    // The window or its GL drawable named as gone: someone destroyed it.
    window_gone,
    // Anything else: the program cannot vouch for what it draws any more.
    other,
};

RunXErrorKind classify_run_x_error(const XErrorEvent& error, const RunResources& resources);
