#pragma once

#include "shell/context/egl_handles.hpp"
#include "shell/context/gl_context.hpp"
#include "shell/context/glx_handles.hpp"
#include "shell/x11/window_visual.hpp"

// The seam between the X11 window and the context API: what a backend does,
// one constant table for GLX and one for EGL. The window code calls these
// and never asks which API it got.
struct ContextOps {
    GlFlavor flavor;
    ContextApiMessages messages;
    // Picks the framebuffer config the window is made with (sample_count
    // samples, 1 for none); its visual.
    bool (*choose_visual)(ContextBackend& backend, int sample_count, WindowVisual& visual,
                          StartFailure& failure);
    // Creates the context and its surface on window, makes them current and
    // asks for swap interval 1.
    bool (*create_context)(ContextBackend& backend, Window window, StartFailure& failure);
    void (*swap_buffers)(const ContextBackend& backend);
    GlProcAddress get_proc_address;
    // Releases the context and its surface; the X window and display stay.
    void (*destroy)(const ContextBackend& backend);
    // The X drawable of the API's own on the window, which an X error may
    // name when the window is gone; None when the API has none.
    XID (*window_drawable)(const ContextBackend& backend);
};

// A backend: its operations, and its handles in its own member.
struct ContextBackend {
    const ContextOps* ops = nullptr;
    GlxHandles glx;
    EglHandles egl;
};
