#pragma once

#include <X11/Xlib.h>

#include "shell/gl_context.hpp"
#include "window_config.hpp"

// What the window's events have told us so far: the size in physical
// pixels, the pointer already in logical pixels.
struct WindowInput {
    float scale = 1.0f; // physical pixels per logical pixel
    int width = 0;
    int height = 0;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    bool close_requested = false;
};

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
};

// The display scale from the "Xft.dpi" resource, read once; 1 when absent
// or unusable.
float read_display_scale(Display* display);

// Creates (unmapped) the top-level window with the context API's visual,
// with title, size hints, close protocol and icon from config.
X11Window create_window(Display* display, const WindowVisual& visual, const WindowConfig& config);

void show_window(const X11Window& window);

// Drains the event queue without blocking.
void process_events(const X11Window& window, WindowInput& input);

void destroy_window(const X11Window& window);

// Ends the process with a message when the X server goes away, instead of
// Xlib's generic text.
void exit_when_connection_lost();
