#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <string>
#include <vector>

// Counts a program's frames from outside, on a connection of the caller's,
// with DAMAGE. Under Xvfb each buffer swap is one drawing request into the
// window, and raw-rectangle reports split one request's region over several
// reports, the last of which says no more follow: a frame is that last
// report. The end-to-end tests, the process benchmark's probe and the ARM
// work counter (through bench/process/frame_counter.cpp) all count frames so.
//
// The program's window is the first top-level window mapped once the watch
// has begun. NOTE: window libraries make windows of their own before the one
// they show (GLFW an input-only helper, SDL a small one it destroys at once),
// so every top-level window is watched from its creation until one is
// mapped: no frame of the shown one goes unseen. DAMAGE refuses to watch an
// input-only window, or one already gone; the caller's error handler must
// let those refusals pass (is_frame_watch_refusal). A reparenting window
// manager puts the window into a frame of its own, a top-level window made
// later, and maps that: the window inside the first frame mapped is the
// program's then, not the frame.
struct WatchedWindow {
    Window window = None;
    Damage damage = None;
    Window frame = None; // the window manager's frame it was reparented into
};

struct FrameWatch {
    Display* display = nullptr;
    int damage_event_base = 0;
    int damage_opcode = 0;
    std::vector<WatchedWindow> candidates; // top-level windows watched, none mapped yet
    Window first_created = None;           // the first top-level window created
    Window window = None;                  // the program's
    Damage damage = None;                  // window's
    int reports = 0;                       // DAMAGE reports on window
    int frames = 0;                        // the reports among them that end a drawing request
    Time last_frame_time = 0;              // the server's timestamp of the last frame
    bool destroyed = false;                // window is gone
};

// What one event meant to the watch.
enum class FrameEvent {
    other,
    created,   // a top-level window was created; watched from now on
    mapped,    // the program's window was mapped for the first time
    frame,     // the program's window showed a frame
    destroyed, // the program's window was destroyed
};

// Begins watching for the program's window on display, which must happen
// before the program starts. False, with the reason, when the server has no
// DAMAGE extension.
bool begin_frame_watch(FrameWatch& watch, Display* display, std::string& error);

// Watches a window that exists already at the given report level:
// XDamageReportRawRectangles counts frames as above; XDamageReportNonEmpty
// reports once per swap as long as each report is acknowledged at once
// (acknowledge_frames).
bool begin_window_watch(FrameWatch& watch, Display* display, Window window, int level, std::string& error);

// Every event read from the watch's connection must pass through here.
FrameEvent frame_watch_event(FrameWatch& watch, const XEvent& event);

// Empties the window's damage, which re-arms XDamageReportNonEmpty.
void acknowledge_frames(const FrameWatch& watch);

// Whether an X error is DAMAGE refusing to watch a window.
bool is_frame_watch_refusal(const FrameWatch& watch, const XErrorEvent& error);
