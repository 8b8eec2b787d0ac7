#pragma once

#include "shell/egl_context.hpp"
#include "shell/gl_context.hpp"
#include "shell/glx_context.hpp"

// The seam between the X11 window and the context API. GLX or EGL fills in
// the operations; the window code calls them and never asks which API it
// got. Each backend keeps its handles here, in its own member.
struct ContextBackend {
    GlFlavor flavor = GlFlavor::desktop_gl_2_1;
    // Picks the framebuffer config the window is made with (sample_count
    // samples, 1 for none); its visual.
    bool (*choose_visual)(ContextBackend& backend, int sample_count, WindowVisual& visual,
                          StartFailure& failure) = nullptr;
    // Creates the context and its surface on window, makes them current and
    // asks for swap interval 1.
    bool (*create_context)(ContextBackend& backend, Window window, StartFailure& failure) = nullptr;
    void (*swap_buffers)(const ContextBackend& backend) = nullptr;
    GlProcAddress get_proc_address = nullptr;
    // Releases the context and its surface; the X window and display stay.
    void (*destroy)(const ContextBackend& backend) = nullptr;

    GlxHandles glx;
    EglHandles egl;
};

// GLX when load_glx_if_usable says so, else EGL. A GLX that is present but
// fails later is reported as such, never replaced by EGL.
ContextBackend choose_context_backend(Display* display, int screen);
