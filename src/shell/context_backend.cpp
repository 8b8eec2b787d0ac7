/*
 * Tries GLX first and loads EGL only when GLX is unusable. On success backend is set; when neither
 * API can be loaded, only failure is.
 */
#include "shell/context_backend.hpp"

#include "shell/egl_context.hpp"
#include "shell/glx_context.hpp"

bool choose_context_backend(Display* display, int screen, ContextBackend& backend, StartFailure& failure)
{
    if (load_glx_if_usable(display)) {
        backend = glx_backend(display, screen);
        return true;
    }
    void* egl_library = load_egl();
    if (egl_library == nullptr) {
        failure = {Message::egl_unavailable, {}, {}};
        return false;
    }
    backend = egl_backend(display, egl_library);
    return true;
}
