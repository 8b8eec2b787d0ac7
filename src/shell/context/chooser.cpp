/*
 * Tries GLX first and loads EGL only when GLX is not usable. When the EGL display does not open,
 * the failure open_egl_backend set is passed on.
 */
#include "shell/context/chooser.hpp"

#include "shell/context/egl_context.hpp"
#include "shell/context/glx_context.hpp"

bool choose_context_backend(Display* display, int screen, ContextBackend& backend, StartFailure& failure)
{
    if (load_glx_if_usable(display)) {
        backend = glx_backend(display, screen);
        return true;
    }
    void* egl_library = load_egl();
    if (egl_library == nullptr) {
        failure = {Message::no_context_api, {}, {}};
        return false;
    }
    return open_egl_backend(display, egl_library, backend, failure);
}
