#include "shell/context_backend.hpp"

ContextBackend choose_context_backend(Display* display, int screen)
{
    return load_glx_if_usable(display) ? glx_backend(display, screen) : egl_backend(display);
}
