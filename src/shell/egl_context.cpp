/*
 * Opens EGL on an X display and runs an OpenGL ES 2 context on an X window. egl_choose_visual must
 * run first: it loads the library, picks the display route, initialises the display and stores the
 * chosen config in the file-wide state, and the caller gets the visual to create the window with.
 * egl_create_context then takes that window, makes context and surface current and hands back
 * swap_buffers, get_proc_address and destroy as function pointers. These take no handle and work
 * on the same state, so there is one context at a time.
 */
#include "shell/egl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "shell/dynamic_library.hpp"
#include "shell/egl_display_route.hpp"
#include "shell/function_table.hpp"
#include "shell/x11_api.hpp"

namespace {

#define ZB_EGL_FUNCTIONS(F)                                                                                  \
    F(eglGetDisplay)                                                                                         \
    F(eglInitialize)                                                                                         \
    F(eglBindAPI)                                                                                            \
    F(eglChooseConfig)                                                                                       \
    F(eglGetConfigAttrib)                                                                                    \
    F(eglCreateContext)                                                                                      \
    F(eglCreateWindowSurface)                                                                                \
    F(eglMakeCurrent)                                                                                        \
    F(eglDestroySurface)                                                                                     \
    F(eglDestroyContext)                                                                                     \
    F(eglTerminate)                                                                                          \
    F(eglSwapBuffers)                                                                                        \
    F(eglSwapInterval)                                                                                       \
    F(eglGetProcAddress)                                                                                     \
    F(eglQueryString)

struct EglApi {
    ZB_EGL_FUNCTIONS(ZB_DECLARE_FUNCTION)

    template <typename Find>
    const char* load(Find find)
    {
        ZB_EGL_FUNCTIONS(ZB_LOAD_FUNCTION)
        return nullptr;
    }
};

EglApi egl;

// EGL 1.5's platform functions: optional, an older library lacks them.
#define ZB_EGL_PLATFORM_FUNCTIONS(F)                                                                         \
    F(eglGetPlatformDisplay)                                                                                 \
    F(eglCreatePlatformWindowSurface)

// Loaded separately from EglApi, since a missing name here only rules out one display route, while
// a missing core name ends the start.
struct EglPlatformApi {
    ZB_EGL_PLATFORM_FUNCTIONS(ZB_DECLARE_FUNCTION)

    template <typename Find>
    const char* load(Find find)
    {
        ZB_EGL_PLATFORM_FUNCTIONS(ZB_LOAD_FUNCTION)
        return nullptr;
    }
};

EglPlatformApi egl_platform;

// Their EXT forms, which only eglGetProcAddress hands out.
struct EglPlatformExtApi {
    PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;
    PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC eglCreatePlatformWindowSurfaceEXT = nullptr;
};

EglPlatformExtApi egl_platform_ext;

// Filled in steps: route, display and config by egl_choose_visual, context and surface by
// egl_create_context, and gles_library by the first lookup that needs it.
struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    void* gles_library = nullptr;
    EglDisplayRoute route = EglDisplayRoute::native;
};

EglState state;

void swap_buffers()
{
    egl.eglSwapBuffers(state.display, state.surface);
}

// Mesa's EGL must be finished before the X display is closed.
void destroy()
{
    // Unbinds first, because EGL only marks a current surface or context for deletion and keeps it
    // until it is released.
    egl.eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.eglDestroySurface(state.display, state.surface);
    egl.eglDestroyContext(state.display, state.context);
    egl.eglTerminate(state.display);
}

// Without EGL_KHR_get_all_proc_addresses, eglGetProcAddress may return null
// for core ES functions; the ES library itself has them.
void* get_proc_address(const char* name)
{
    if (void* address = reinterpret_cast<void*>(egl.eglGetProcAddress(name))) {
        return address;
    }
    // Opened at the first name eglGetProcAddress lacks, then kept for later lookups. If opening
    // fails the handle stays null, and the next such name tries again.
    if (state.gles_library == nullptr) {
        state.gles_library = open_library("libGLESv2.so.2").handle;
    }
    return state.gles_library != nullptr ? find_symbol(state.gles_library, name) : nullptr;
}

// Lower is better: no depth, stencil or samples; 8 bits per colour channel.
EGLint config_cost(EGLDisplay display, EGLConfig config)
{
    EGLint cost = 0;
    const auto attribute = [&](EGLint name) {
        // Stays 0 when the query fails, so an unknown depth, stencil or sample count adds no cost.
        EGLint value = 0;
        egl.eglGetConfigAttrib(display, config, name, &value);
        return value;
    };
    // For example, 24 depth and 8 stencil bits cost 1536 + 512 = 2048, and 4 samples cost 4096.
    cost += attribute(EGL_DEPTH_SIZE) * 64 + attribute(EGL_STENCIL_SIZE) * 64 + attribute(EGL_SAMPLES) * 1024;
    for (EGLint channel : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE}) {
        const EGLint bits = attribute(channel);
        // A missing bit costs 1024 and a surplus bit 4, so a 10-bit channel (8) beats a 5-bit one
        // (3072). The configs from egl_choose_visual were requested with at least 8 bits, so for
        // them only the surplus counts.
        cost += (bits < 8 ? (8 - bits) * 256 : bits - 8) * 4;
    }
    return cost;
}

// Turns a null answer into empty text, because a string_view must not be built from a null
// pointer.
std::string_view client_string(EGLint name)
{
    const char* text = egl.eglQueryString(EGL_NO_DISPLAY, name);
    return text != nullptr ? text : "";
}

// Needs egl loaded already, as it calls eglGetProcAddress and eglQueryString. It fills both
// optional tables before choosing, so the functions of the chosen route are ready for
// open_egl_display and create_window_surface.
EglDisplayRoute choose_display_route(void* library)
{
    const bool has_platform = load_table(library, egl_platform) == nullptr;
    egl_platform_ext.eglGetPlatformDisplayEXT =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    egl_platform_ext.eglCreatePlatformWindowSurfaceEXT = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        egl.eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    // Non-null pointers alone do not prove support, since eglGetProcAddress may return one for an
    // unsupported name; the extension string is passed along for that reason.
    const bool has_ext = egl_platform_ext.eglGetPlatformDisplayEXT != nullptr &&
                         egl_platform_ext.eglCreatePlatformWindowSurfaceEXT != nullptr;
    // Without client extensions (before EGL 1.5) these queries fail; that
    // leaves the native call.
    return choose_egl_display_route({client_string(EGL_VERSION), client_string(EGL_EXTENSIONS), has_platform, has_ext});
}

EGLDisplay open_egl_display(Display* display)
{
    switch (state.route) {
    case EglDisplayRoute::platform:
        return egl_platform.eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, display, nullptr);
    case EglDisplayRoute::platform_ext:
        return egl_platform_ext.eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, display, nullptr);
    case EglDisplayRoute::native: break;
    }
    return egl.eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
}

// The platform functions take a pointer to the X window, the native one the
// window itself; each display gets the call of its own kind.
EGLSurface create_window_surface(Window window)
{
    Window native = window;
    switch (state.route) {
    case EglDisplayRoute::platform:
        return egl_platform.eglCreatePlatformWindowSurface(state.display, state.config, &native, nullptr);
    case EglDisplayRoute::platform_ext:
        return egl_platform_ext.eglCreatePlatformWindowSurfaceEXT(state.display, state.config, &native, nullptr);
    case EglDisplayRoute::native: break;
    }
    return egl.eglCreateWindowSurface(state.display, state.config, static_cast<EGLNativeWindowType>(native),
                                      nullptr);
}

} // namespace

// Runs before the window exists, because an X window's visual is fixed at creation and has to
// match the EGL config. Each failing path fills failure and returns false; visual is written only
// on success.
bool egl_choose_visual(Display* display, WindowVisual& visual, StartFailure& failure)
{
    const LibraryLoad library = open_library("libEGL.so.1");
    if (library.handle == nullptr || load_table(library.handle, egl) != nullptr) {
        failure = {StartError::egl_unavailable, {}, {}};
        return false;
    }
    state.route = choose_display_route(library.handle);
    state.display = open_egl_display(display);
    if (state.display == EGL_NO_DISPLAY) {
        failure = {StartError::egl_no_display, {}, {}};
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!egl.eglInitialize(state.display, &major, &minor)) {
        failure = {StartError::egl_initialize, {}, {}};
        return false;
    }
    // The colour sizes are minimums, not exact values. Depth, stencil and samples are not
    // requested, so configs that have them can still be returned, and config_cost ranks them
    // lower.
    const EGLint wanted[] = {EGL_SURFACE_TYPE,    EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,        8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,       8,              EGL_NONE};
    // Caps how many configs are compared; matches beyond 64 are not looked at.
    constexpr EGLint max_configs = 64;
    EGLConfig configs[max_configs];
    EGLint count = 0;
    if (!egl.eglChooseConfig(state.display, wanted, configs, max_configs, &count) || count <= 0) {
        failure = {StartError::egl_choose_config, {}, {}};
        return false;
    }
    EGLint best_cost = 0;
    XVisualInfo* best_info = nullptr;
    // EGL sorts deeper colours first, so its first result need not be the cheapest and the whole
    // list is compared. best_info owns the visual info of the best config so far; the info of a
    // loser is freed in the same pass.
    for (EGLint i = 0; i < count; ++i) {
        EGLint visual_id = 0;
        egl.eglGetConfigAttrib(state.display, configs[i], EGL_NATIVE_VISUAL_ID, &visual_id);
        if (visual_id == 0) {
            continue; // the window needs this config's own visual
        }
        XVisualInfo pattern{};
        pattern.visualid = static_cast<VisualID>(visual_id);
        int matches = 0;
        XVisualInfo* info = xlib.XGetVisualInfo(display, VisualIDMask, &pattern, &matches);
        // No visual with this ID is known to the X server, so no window could be made for the
        // config.
        if (info == nullptr) {
            continue;
        }
        const EGLint cost = config_cost(state.display, configs[i]);
        // The first usable config is taken whatever its cost, so the initial best_cost is never
        // compared. The strict comparison keeps the earlier config on a tie: costs 2048, 0, 0
        // select the second.
        if (best_info == nullptr || cost < best_cost) {
            if (best_info != nullptr) {
                xlib.XFree(best_info);
            }
            best_info = info;
            best_cost = cost;
            state.config = configs[i];
        } else {
            xlib.XFree(info);
        }
    }
    // Reached when EGL returned configs but none of them had a matching X visual.
    if (best_info == nullptr) {
        failure = {StartError::egl_choose_config, {}, {}};
        return false;
    }
    // Copied out before the info is freed; the Visual it points to belongs to the display and
    // stays valid.
    visual = {best_info->visual, best_info->depth};
    xlib.XFree(best_info);
    return true;
}

// Needs the display and config left in state by a successful egl_choose_visual, and a window
// created with the visual it returned. context is written last, so the caller gets the function
// pointers only once the context is current.
bool egl_create_context(Window window, GlContext& context, StartFailure& failure)
{
    // Must come before eglCreateContext, which makes a context for the API bound at that moment.
    egl.eglBindAPI(EGL_OPENGL_ES_API);
    // Without the version attribute EGL would default to an ES 1 context.
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    state.context = egl.eglCreateContext(state.display, state.config, EGL_NO_CONTEXT, context_attributes);
    if (state.context == EGL_NO_CONTEXT) {
        failure = {StartError::egl_create_context, {}, {}};
        return false;
    }
    state.surface = create_window_surface(window);
    if (state.surface == EGL_NO_SURFACE) {
        failure = {StartError::egl_create_surface, {}, {}};
        return false;
    }
    if (!egl.eglMakeCurrent(state.display, state.surface, state.surface, state.context)) {
        failure = {StartError::egl_make_current, {}, {}};
        return false;
    }
    // Applies to the surface of the current context, so it has to follow eglMakeCurrent. A refusal
    // is only reported, because drawing works without it.
    if (!egl.eglSwapInterval(state.display, 1)) {
        (void)std::fputs("eglSwapInterval failed\n", stderr);
    }
    context = {GlFlavor::gles_2_0, swap_buffers, get_proc_address, destroy};
    return true;
}
