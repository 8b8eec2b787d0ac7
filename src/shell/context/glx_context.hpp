#pragma once

#include "shell/context/seam.hpp"

// Loads libGL.so.1 and its GLX functions, and says whether GLX can be used:
// the library and its functions are there, the server has the GLX extension
// and its version is 1.3 or newer. Otherwise the caller falls back to EGL.
bool load_glx_if_usable(Display* display);

// The GLX backend for screen: an OpenGL 2.1 (or compatible) context on a
// framebuffer config with RGBA, a window and double buffering. Only after
// load_glx_if_usable said yes.
ContextBackend glx_backend(Display* display, int screen);
