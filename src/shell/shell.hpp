#pragma once

#include "color.hpp"
#include "window_config.hpp"

// The window shell as the frame loop sees it: no platform type crosses this
// line. Sizes and positions are logical pixels.

struct Shell;

struct AreaSize {
    float width;
    float height;
};

struct PointerPosition {
    float x;
    float y;
};

AreaSize drawing_area_size(const Shell& shell);
PointerPosition pointer_position(const Shell& shell);
void clear(Shell& shell, const Color& color);
void draw_circle(Shell& shell, float x, float y, float radius, const Color& color);

// Called once per frame; returning ends the frame, which the shell then
// presents before handling window events.
using FrameBody = void (*)(Shell& shell, void* user);

// Opens the window and its GL context and runs frame_body once per frame
// until the window is closed; returns 0 then. When the shell cannot start
// it reports why on standard error and returns 101 without running a frame.
int run_shell(const WindowConfig& config, FrameBody frame_body, void* user);
