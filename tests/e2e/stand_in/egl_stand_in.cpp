// Stand-in libEGL.so.1: fails the EGL call named in ZB_STAND_IN_FAIL and
// passes every other call to the real libEGL (see stand_in.hpp).

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "stand_in.hpp"

ZB_STAND_IN_EXPORT EGLDisplay eglGetDisplay(EGLNativeDisplayType native)
{
    if (stand_in::fails("eglGetDisplay")) {
        return EGL_NO_DISPLAY;
    }
    return stand_in::next<decltype(&eglGetDisplay)>("eglGetDisplay")(native);
}

ZB_STAND_IN_EXPORT EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native,
                                                    const EGLAttrib* attributes)
{
    if (stand_in::fails("eglGetPlatformDisplay")) {
        return EGL_NO_DISPLAY;
    }
    return stand_in::next<decltype(&eglGetPlatformDisplay)>("eglGetPlatformDisplay")(platform, native,
                                                                                     attributes);
}

ZB_STAND_IN_EXPORT EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor)
{
    if (stand_in::fails("eglInitialize")) {
        return EGL_FALSE;
    }
    return stand_in::next<decltype(&eglInitialize)>("eglInitialize")(display, major, minor);
}

ZB_STAND_IN_EXPORT EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                               const EGLint* attributes)
{
    if (stand_in::fails("eglCreateContext")) {
        return EGL_NO_CONTEXT;
    }
    return stand_in::next<decltype(&eglCreateContext)>("eglCreateContext")(display, config, share,
                                                                           attributes);
}

ZB_STAND_IN_EXPORT EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval)
{
    if (stand_in::fails("eglSwapInterval")) {
        return EGL_FALSE;
    }
    return stand_in::next<decltype(&eglSwapInterval)>("eglSwapInterval")(display, interval);
}

namespace {

// An extension function: the real library does not export it, so the
// stand-in does not either; it is only handed out by eglGetProcAddress.
EGLDisplay get_platform_display_ext(EGLenum platform, void* native, const EGLint* attributes)
{
    if (stand_in::fails("eglGetPlatformDisplayEXT")) {
        return EGL_NO_DISPLAY;
    }
    const auto real_get_proc_address = stand_in::next<decltype(&eglGetProcAddress)>("eglGetProcAddress");
    const auto real =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(real_get_proc_address("eglGetPlatformDisplayEXT"));
    return real(platform, native, attributes);
}

// A program may fetch any of these through eglGetProcAddress as well as by
// symbol; either way it must get the stand-in's.
const stand_in::Override overrides[] = {
    {"eglGetDisplay", reinterpret_cast<void (*)()>(&eglGetDisplay)},
    {"eglGetPlatformDisplay", reinterpret_cast<void (*)()>(&eglGetPlatformDisplay)},
    {"eglGetPlatformDisplayEXT", reinterpret_cast<void (*)()>(&get_platform_display_ext)},
    {"eglInitialize", reinterpret_cast<void (*)()>(&eglInitialize)},
    {"eglCreateContext", reinterpret_cast<void (*)()>(&eglCreateContext)},
    {"eglSwapInterval", reinterpret_cast<void (*)()>(&eglSwapInterval)},
};

} // namespace

// What the real library answers, unless it knows the function and the
// stand-in overrides it.
ZB_STAND_IN_EXPORT __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    const auto real = stand_in::next<decltype(&eglGetProcAddress)>("eglGetProcAddress")(name);
    if (real == nullptr) {
        return nullptr;
    }
    const auto own = stand_in::find_override(overrides, name);
    return own != nullptr ? own : real;
}
