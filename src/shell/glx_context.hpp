#pragma once

#include "shell/gl_context.hpp"

// GLX is usable when libGL.so.1 loads, the server has the GLX extension and
// its version is 1.3 or newer. Otherwise the caller falls back to EGL.
bool glx_available(Display* display);

// Picks a framebuffer config (RGBA, window, double-buffered; no depth,
// stencil or multisampling wanted) and returns its visual.
bool glx_choose_visual(Display* display, int screen, WindowVisual& visual, StartFailure& failure);

// Creates an OpenGL 2.1 (or compatible) context on window, makes it current
// and asks for swap interval 1.
bool glx_create_context(Display* display, int screen, Window window, GlContext& context, StartFailure& failure);
