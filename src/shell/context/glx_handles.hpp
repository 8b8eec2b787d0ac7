#pragma once

#include <GL/glx.h>

// The GLX backend's handles, kept in its ContextBackend.
struct GlxHandles {
    Display* display = nullptr;
    int screen = 0;
    GLXFBConfig config = nullptr;
    GLXWindow drawable = 0;
    GLXContext context = nullptr;
};
