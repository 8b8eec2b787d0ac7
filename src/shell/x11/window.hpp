#pragma once

#include <X11/Xlib.h>

#include <span>
#include <string>
#include <string_view>

#include "shell/x11/events.hpp"
#include "shell/x11/window_visual.hpp"
#include "window_config.hpp"

struct X11Window {
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Colormap colormap = 0;
    WindowAtoms atoms;
    XID sync_counter = None; // None: _NET_WM_SYNC_REQUEST not offered
    int sync_major = 0;      // the SYNC extension's opcode, with a counter
    // The startup notification's "remove" message, sent when the window is
    // first mapped; empty when there is none (left).
    std::string startup_message;
};

// Creates (unmapped) the top-level window with the context API's visual,
// with title, size hints, fullscreen request and close protocol from
// config, the icon property (pack_icon_property's values; none when
// empty), what a desktop reads (set_desktop_properties) and the ping and,
// where XSync can be had, sync request protocols. startup_id is the
// launch's ID (startup_id_from), empty when there is none.
X11Window create_window(Display* display, const WindowVisual& visual, const WindowConfig& config,
                        std::span<const unsigned long> icon, std::string_view startup_id);

// After a frame has been presented: sets the sync counter when a request
// was due (input.sync).
void after_frame_presented(const X11Window& window, WindowInput& input);

void show_window(const X11Window& window);

// Withdraws _NET_WM_SYNC_REQUEST after one of its requests failed: off
// WM_PROTOCOLS, the counter's property removed, the counter forgotten, and
// any request still pending dropped. The window runs on without it.
void stop_offering_sync(X11Window& window, WindowInput& input);

// Drains the event queue without blocking, each event through apply_event;
// pings are answered and the startup message sent on the first mapping.
void process_events(X11Window& window, WindowInput& input);

// Blocks on the connection until an event comes (no timer), then handles
// it and every event queued behind it as process_events does.
void wait_for_events(X11Window& window, WindowInput& input);

void destroy_window(const X11Window& window);
