/*
 * Makes an OpenGL context on an X window through GLX and offers it to the window code as a table
 * of function pointers. load_glx_if_usable has to succeed first, because it fills the glx table
 * that the calls here go through. glx_backend then returns a backend with only its operations,
 * display and screen set. choose_visual adds the config and reports the visual for the window;
 * create_context adds the context and drawable and makes them current. swap_buffers and destroy
 * use the handles those two steps stored.
 */
#include "shell/context/glx_context.hpp"

#include <GL/glxext.h>

#include "shell/base/dynamic_library.hpp"
#include "shell/context/config_choice.hpp"
#include "shell/context/glx_api.hpp"
#include "shell/context/swap_control.hpp"
#include "shell/x11/error_watch.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

int fb_attribute(Display* display, GLXFBConfig config, int attribute)
{
    // A failed query leaves 0, which usable_for_window takes as the property being absent.
    int value = 0;
    glx.glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

int glx_attribute(ConfigAttribute attribute)
{
    switch (attribute) {
    case ConfigAttribute::depth:
        return GLX_DEPTH_SIZE;
    case ConfigAttribute::stencil:
        return GLX_STENCIL_SIZE;
    case ConfigAttribute::samples:
        return GLX_SAMPLES;
    case ConfigAttribute::sample_buffers:
        return GLX_SAMPLE_BUFFERS;
    case ConfigAttribute::accum_red:
        return GLX_ACCUM_RED_SIZE;
    case ConfigAttribute::red:
        return GLX_RED_SIZE;
    case ConfigAttribute::green:
        return GLX_GREEN_SIZE;
    case ConfigAttribute::blue:
        return GLX_BLUE_SIZE;
    case ConfigAttribute::alpha:
        return GLX_ALPHA_SIZE;
    }
    return GLX_DEPTH_SIZE;
}

bool usable_for_window(Display* display, GLXFBConfig config)
{
    // Render and drawable types are bit masks, so one bit is tested in each. A visual ID of 0
    // means the config has no X visual, and no window could be created for it.
    return (fb_attribute(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0 &&
           (fb_attribute(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0 &&
           fb_attribute(display, config, GLX_DOUBLEBUFFER) != 0 &&
           fb_attribute(display, config, GLX_VISUAL_ID) != 0;
}

void swap_buffers(const ContextBackend& backend)
{
    glx.glXSwapBuffers(backend.glx.display, backend.glx.drawable);
}

void* proc_address(const char* name)
{
    return reinterpret_cast<void*>(glx.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void* get_proc_address(const ContextBackend&, const char* name)
{
    return proc_address(name);
}

void destroy(const ContextBackend& backend)
{
    const GlxHandles& handles = backend.glx;
    // Released first, because GLX puts off destroying a context that is still current.
    glx.glXMakeContextCurrent(handles.display, None, None, nullptr);
    glx.glXDestroyWindow(handles.display, handles.drawable);
    glx.glXDestroyContext(handles.display, handles.context);
}

// The GLX window made on the X window.
XID window_drawable(const ContextBackend& backend)
{
    return backend.glx.drawable;
}

// Must run with the context current: MESA and SGI act on the current context.
void request_swap_interval_one(const GlxHandles& handles)
{
    Display* display = handles.display;
    const char* extensions = glx.glXQueryExtensionsString(display, handles.screen);
    switch (choose_swap_control(extensions != nullptr ? extensions : "")) {
    case SwapControl::ext:
        // glXGetProcAddressARB can return a pointer for a function the driver does not support, so
        // the extension decides and the null check only guards the call.
        if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(proc_address("glXSwapIntervalEXT"))) {
            set(display, handles.drawable, 1);
        }
        break;
    case SwapControl::mesa:
        if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(proc_address("glXSwapIntervalMESA"))) {
            set(1);
        }
        break;
    case SwapControl::sgi:
        if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(proc_address("glXSwapIntervalSGI"))) {
            set(1);
        }
        break;
    case SwapControl::none:
        break;
    }
}

bool choose_visual(ContextBackend& backend, int sample_count, WindowVisual& visual, StartFailure& failure)
{
    GlxHandles& handles = backend.glx;
    Display* display = handles.display;
    int count = 0;
    GLXFBConfig* configs = glx.glXGetFBConfigs(display, handles.screen, &count);
    if (configs == nullptr || count <= 0) {
        failure = {Message::glx_no_fbconfigs, {}, {}};
        return false;
    }
    // The lambdas let choose_config work with indexes alone; it is handed no GLX type. A negative
    // result means no config fits.
    const int chosen = choose_config(
        count, sample_count, [&](int i) { return usable_for_window(display, configs[i]); },
        [&](int i, ConfigAttribute attribute) {
            return fb_attribute(display, configs[i], glx_attribute(attribute));
        });
    GLXFBConfig best = chosen >= 0 ? configs[chosen] : nullptr;
    // Frees only the array; the config handle copied into best stays valid.
    xlib.XFree(configs);
    XVisualInfo* info = best != nullptr ? glx.glXGetVisualFromFBConfig(display, best) : nullptr;
    if (info == nullptr) {
        failure = {Message::glx_no_suitable_fbconfig, {}, {}};
        return false;
    }
    handles.config = best;
    // The visual pointer is copied out before info is freed; the Visual itself belongs to the
    // display.
    visual = {info->visual, info->depth};
    xlib.XFree(info);
    return true;
}

bool create_context(ContextBackend& backend, Window window, StartFailure& failure)
{
    GlxHandles& handles = backend.glx;
    Display* display = handles.display;
    // Context creation reports failure through an X error, not only its
    // result.
    const XErrorTrap create_trap = begin_x_error_trap(display);
    handles.context = glx.glXCreateNewContext(display, handles.config, GLX_RGBA_TYPE, nullptr, True);
    // The trap is ended in the left operand, so it is closed even when the context is null.
    if (end_x_error_trap(display, create_trap).seen || handles.context == nullptr) {
        failure = {Message::glx_create_context, {}, {}};
        return false;
    }

    // One trap covers both calls: glXCreateWindow returns an ID at once, and a refusal by the
    // server arrives later as an X error.
    const XErrorTrap current_trap = begin_x_error_trap(display);
    handles.drawable = glx.glXCreateWindow(display, handles.config, window, nullptr);
    const bool current =
        handles.drawable != 0 &&
        glx.glXMakeContextCurrent(display, handles.drawable, handles.drawable, handles.context);
    if (end_x_error_trap(display, current_trap).seen || !current) {
        failure = {Message::glx_make_current, {}, {}};
        return false;
    }

    request_swap_interval_one(handles);
    return true;
}

} // namespace

bool load_glx_if_usable(Display* display)
{
    const LibraryLoad library = open_library("libGL.so.1");
    // load_table gives null on success; anything else counts as GLX being unusable.
    if (library.handle == nullptr || load_table(library.handle, glx) != nullptr) {
        return false;
    }
    int error_base = 0;
    int event_base = 0;
    int major = 0;
    int minor = 0;
    // Version 1.3 brought the framebuffer config calls used here, so 1.4 passes and 1.2 does not.
    // The version is read only after both queries succeeded.
    return glx.glXQueryExtension(display, &error_base, &event_base) &&
           glx.glXQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 3));
}

ContextBackend glx_backend(Display* display, int screen)
{
    // Static, since the returned backend keeps a pointer to it.
    static constexpr ContextOps ops{
        .flavor = GlFlavor::desktop_gl_2_1,
        .messages = {.missing_function = Message::glx_missing_function, .shader = Message::glx_shader},
        .choose_visual = choose_visual,
        .create_context = create_context,
        .swap_buffers = swap_buffers,
        .get_proc_address = get_proc_address,
        .destroy = destroy,
        .window_drawable = window_drawable,
    };
    ContextBackend backend;
    backend.ops = &ops;
    backend.glx.display = display;
    backend.glx.screen = screen;
    return backend;
}
