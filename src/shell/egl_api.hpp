/*
 * Declares three tables of EGL entry points, so that calls go through pointers filled at run time
 * instead of linked symbols. The core and platform tables each expand one name list twice, into
 * members and into the body of load, so a name added to the list is both declared and looked up.
 * The EXT table has no load, and its pointers stay null until they are assigned one by one. The
 * core table has to be loaded before that, because eglGetProcAddress is itself one of its members.
 */
#pragma once

#include "shell/function_table.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// Every EGL entry point the shell uses, one line each; the addresses come
// from libEGL.so.1 (or eglGetProcAddress), so the program links no EGL.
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

extern EglApi egl;

// EGL 1.5's platform functions: optional, an older library lacks them.
#define ZB_EGL_PLATFORM_FUNCTIONS(F)                                                                         \
    F(eglGetPlatformDisplay)                                                                                 \
    F(eglCreatePlatformWindowSurface)

// Kept apart from EglApi, so that a library without these two names fails only this load and can
// still be used through the other routes.
struct EglPlatformApi {
    ZB_EGL_PLATFORM_FUNCTIONS(ZB_DECLARE_FUNCTION)

    template <typename Find>
    const char* load(Find find)
    {
        ZB_EGL_PLATFORM_FUNCTIONS(ZB_LOAD_FUNCTION)
        return nullptr;
    }
};

extern EglPlatformApi egl_platform;

// Their EXT forms, which only eglGetProcAddress hands out.
struct EglPlatformExtApi {
    // These two are used as a pair: a display opened by the first gets its window surface from the
    // second, so one alone is no use.
    PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;
    PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC eglCreatePlatformWindowSurfaceEXT = nullptr;
};

extern EglPlatformExtApi egl_platform_ext;
