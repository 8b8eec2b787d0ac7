#pragma once

#include <X11/Xlib.h>

#include <span>

#include "shell/gl_context.hpp"
#include "shell/x11_events.hpp"
#include "window_config.hpp"

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    WindowAtoms atoms;
};

// Creates (unmapped) the top-level window with the context API's visual,
// with title, size hints, fullscreen request and close protocol from
// config, and the icon property (pack_icon_property's values; none when
// empty).
X11Window create_window(Display* display, const WindowVisual& visual, const WindowConfig& config,
                        std::span<const unsigned long> icon);

void show_window(const X11Window& window);

// Drains the event queue without blocking, each event through apply_event.
void process_events(const X11Window& window, WindowInput& input);

// Blocks on the connection until the window is mapped again or asked to
// close, handling every event meanwhile: no timer, no wake-up otherwise.
void wait_until_mapped(const X11Window& window, WindowInput& input);

void destroy_window(const X11Window& window);
