#pragma once

#include "shell/context/seam.hpp"

// GLX when load_glx_if_usable says so, else EGL once load_egl has loaded
// it and its display opens; false, with the failure, when neither can be
// used. A GLX that is present but fails later is reported as such, never
// replaced by EGL.
bool choose_context_backend(Display* display, int screen, ContextBackend& backend, StartFailure& failure);
