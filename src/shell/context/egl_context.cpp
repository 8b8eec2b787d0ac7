#include "shell/context/egl_context.hpp"

#include "shell/base/dynamic_library.hpp"
#include "shell/context/config_choice.hpp"
#include "shell/context/egl_api.hpp"
#include "shell/context/egl_display_route.hpp"
#include "shell/context/egl_function_source.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// The ES library, opened on first need and, like every loaded library,
// kept for the run; nullptr when it cannot be opened.
void* gles_library()
{
    static void* const library = open_library("libGLESv2.so.2").handle;
    return library;
}

void swap_buffers(const ContextBackend& backend)
{
    egl.eglSwapBuffers(backend.egl.display, backend.egl.surface);
}

// Mesa's EGL must be finished before the X display is closed.
void destroy(const ContextBackend& backend)
{
    const EglHandles& handles = backend.egl;
    egl.eglMakeCurrent(handles.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.eglDestroySurface(handles.display, handles.surface);
    egl.eglDestroyContext(handles.display, handles.context);
    egl.eglTerminate(handles.display);
}

// The surface is drawn on the X window itself: no X drawable of its own.
XID window_drawable(const ContextBackend&)
{
    return None;
}

void* get_proc_address(const ContextBackend& backend, const char* name)
{
    if (backend.egl.function_source == EglFunctionSource::gles_library_first) {
        // Without the ES library a core name could only come from this
        // EGL, as a pointer that must not be called: better missing.
        void* const library = gles_library();
        if (library == nullptr) {
            return nullptr;
        }
        if (void* address = find_symbol(library, name)) {
            return address;
        }
        return reinterpret_cast<void*>(egl.eglGetProcAddress(name));
    }
    // eglGetProcAddress may still return null for a core name; the ES
    // library itself has them.
    if (void* address = reinterpret_cast<void*>(egl.eglGetProcAddress(name))) {
        return address;
    }
    void* const library = gles_library();
    return library != nullptr ? find_symbol(library, name) : nullptr;
}

EGLint egl_attribute(ConfigAttribute attribute)
{
    switch (attribute) {
    case ConfigAttribute::depth:
        return EGL_DEPTH_SIZE;
    case ConfigAttribute::stencil:
        return EGL_STENCIL_SIZE;
    case ConfigAttribute::samples:
        return EGL_SAMPLES;
    case ConfigAttribute::sample_buffers:
        return EGL_SAMPLE_BUFFERS;
    case ConfigAttribute::accum_red:
        return EGL_NONE; // EGL configs have no accumulation buffer
    case ConfigAttribute::red:
        return EGL_RED_SIZE;
    case ConfigAttribute::green:
        return EGL_GREEN_SIZE;
    case ConfigAttribute::blue:
        return EGL_BLUE_SIZE;
    case ConfigAttribute::alpha:
        return EGL_ALPHA_SIZE;
    }
    return EGL_NONE;
}

EGLint config_attribute(EGLDisplay display, EGLConfig config, ConfigAttribute attribute)
{
    const EGLint name = egl_attribute(attribute);
    EGLint value = 0;
    if (name != EGL_NONE) {
        egl.eglGetConfigAttrib(display, config, name, &value);
    }
    return value;
}

// The X visual of an EGL config, or nullptr when it has none the server
// knows; the caller frees it.
XVisualInfo* config_visual(Display* x_display, EGLDisplay display, EGLConfig config)
{
    EGLint visual_id = 0;
    egl.eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual_id);
    if (visual_id == 0) {
        return nullptr;
    }
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(visual_id);
    int matches = 0;
    return xlib.XGetVisualInfo(x_display, VisualIDMask, &pattern, &matches);
}

std::string_view client_string(EGLint name)
{
    const char* text = egl.eglQueryString(EGL_NO_DISPLAY, name);
    return text != nullptr ? text : "";
}

EglDisplayRoute choose_display_route(void* library)
{
    const bool has_platform = load_table(library, egl_platform) == nullptr;
    const bool has_ext = egl_platform_ext.load(egl.eglGetProcAddress) == nullptr;
    // Without client extensions (before EGL 1.5) these queries fail; that
    // leaves the native call.
    return choose_egl_display_route(
        {client_string(EGL_VERSION), client_string(EGL_EXTENSIONS), has_platform, has_ext});
}

EGLDisplay open_egl_display(Display* display, EglDisplayRoute route)
{
    switch (route) {
    case EglDisplayRoute::platform:
        return egl_platform.eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, display, nullptr);
    case EglDisplayRoute::platform_ext:
        return egl_platform_ext.eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, display, nullptr);
    case EglDisplayRoute::native:
        break;
    }
    return egl.eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
}

// The platform functions take a pointer to the X window, the native one the
// window itself; each display gets the call of its own kind.
EGLSurface create_window_surface(const EglHandles& handles, Window window)
{
    Window native = window;
    switch (handles.route) {
    case EglDisplayRoute::platform:
        return egl_platform.eglCreatePlatformWindowSurface(handles.display, handles.config, &native, nullptr);
    case EglDisplayRoute::platform_ext:
        return egl_platform_ext.eglCreatePlatformWindowSurfaceEXT(handles.display, handles.config, &native,
                                                                  nullptr);
    case EglDisplayRoute::native:
        break;
    }
    return egl.eglCreateWindowSurface(handles.display, handles.config,
                                      static_cast<EGLNativeWindowType>(native), nullptr);
}

// Opens and initialises the EGL display on the X connection, and learns
// from its version where GL functions are to be found.
bool initialize_display(EglHandles& handles, StartFailure& failure)
{
    handles.route = choose_display_route(handles.library);
    handles.display = open_egl_display(handles.x_display, handles.route);
    if (handles.display == EGL_NO_DISPLAY) {
        failure = {Message::egl_no_display, {}, {}};
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!egl.eglInitialize(handles.display, &major, &minor)) {
        failure = {Message::egl_initialize, {}, {}};
        return false;
    }
    const char* display_extensions = egl.eglQueryString(handles.display, EGL_EXTENSIONS);
    handles.function_source = choose_egl_function_source(
        major, minor, display_extensions != nullptr ? display_extensions : "", client_string(EGL_EXTENSIONS));
    return true;
}

bool choose_visual(ContextBackend& backend, int sample_count, WindowVisual& visual, StartFailure& failure)
{
    EglHandles& handles = backend.egl;
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    constexpr EGLint max_configs = 64;
    EGLConfig configs[max_configs];
    EGLint count = 0;
    if (!egl.eglChooseConfig(handles.display, wanted, configs, max_configs, &count) || count <= 0) {
        failure = {Message::egl_choose_config, {}, {}};
        return false;
    }
    // The window needs the config's own visual.
    const auto usable = [&](int i) {
        XVisualInfo* info = config_visual(handles.x_display, handles.display, configs[i]);
        if (info != nullptr) {
            xlib.XFree(info);
        }
        return info != nullptr;
    };
    const int chosen = choose_config(count, sample_count, usable, [&](int i, ConfigAttribute attribute) {
        return config_attribute(handles.display, configs[i], attribute);
    });
    XVisualInfo* info =
        chosen >= 0 ? config_visual(handles.x_display, handles.display, configs[chosen]) : nullptr;
    if (info == nullptr) {
        failure = {Message::egl_choose_config, {}, {}};
        return false;
    }
    handles.config = configs[chosen];
    visual = {info->visual, info->depth};
    xlib.XFree(info);
    return true;
}

bool create_context(ContextBackend& backend, Window window, StartFailure& failure)
{
    EglHandles& handles = backend.egl;
    egl.eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    handles.context =
        egl.eglCreateContext(handles.display, handles.config, EGL_NO_CONTEXT, context_attributes);
    if (handles.context == EGL_NO_CONTEXT) {
        failure = {Message::egl_create_context, {}, {}};
        return false;
    }
    handles.surface = create_window_surface(handles, window);
    if (handles.surface == EGL_NO_SURFACE) {
        failure = {Message::egl_create_surface, {}, {}};
        return false;
    }
    if (!egl.eglMakeCurrent(handles.display, handles.surface, handles.surface, handles.context)) {
        failure = {Message::egl_make_current, {}, {}};
        return false;
    }
    if (!egl.eglSwapInterval(handles.display, 1)) {
        report_message(Message::egl_swap_interval_refused);
    }
    return true;
}

} // namespace

void* load_egl()
{
    const LibraryLoad library = open_library("libEGL.so.1");
    return library.handle != nullptr && load_table(library.handle, egl) == nullptr ? library.handle : nullptr;
}

bool open_egl_backend(Display* display, void* library, ContextBackend& backend, StartFailure& failure)
{
    static constexpr ContextOps ops{
        .flavor = GlFlavor::gles_2_0,
        .messages = {.missing_function = Message::egl_missing_function, .shader = Message::egl_shader},
        .choose_visual = choose_visual,
        .create_context = create_context,
        .swap_buffers = swap_buffers,
        .get_proc_address = get_proc_address,
        .destroy = destroy,
        .window_drawable = window_drawable,
    };
    backend = {};
    backend.ops = &ops;
    backend.egl.x_display = display;
    backend.egl.library = library;
    return initialize_display(backend.egl, failure);
}
