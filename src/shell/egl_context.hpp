#pragma once

#include "shell/gl_context.hpp"

// Loads libEGL.so.1, opens the EGL display for the X display and picks an
// OpenGL ES 2.0 window config; returns that config's X visual.
bool egl_choose_visual(Display* display, WindowVisual& visual, StartFailure& failure);

// Creates the OpenGL ES 2.0 context and window surface, makes them current
// and asks for swap interval 1 (a refusal is reported, not fatal).
bool egl_create_context(Window window, GlContext& context, StartFailure& failure);
