#pragma once

#include "shell/base/messages.hpp"

// What the renderer needs of a GL context, whichever API
// (GLX or EGL) made it.

enum class GlFlavor { desktop_gl_2_1, gles_2_0 };

// The start failures after the context is made, named by the API that made
// it: its backend hands them to the renderer.
struct ContextApiMessages {
    Message missing_function; // a GL function the context lacks
    Message shader;           // the shader program cannot be built
};

struct ContextBackend;

// A GL entry point by name, from the API that made the backend's current
// context.
using GlProcAddress = void* (*)(const ContextBackend& backend, const char* name);
