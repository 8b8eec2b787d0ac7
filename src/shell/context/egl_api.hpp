/*
 * Names the EGL functions in three macro lists, from each of which ZB_FUNCTION_TABLE makes a table
 * type with one global instance. They are split by what a failed load means: without a complete
 * EglApi there is no EGL backend, while an incomplete platform table only rules out one way of
 * opening the display. EglApi has to be loaded first, since the EXT table is filled through its
 * eglGetProcAddress.
 */
#pragma once

#include "shell/base/function_table.hpp"

// The extension functions' declarations, for their types only.
#define EGL_EGLEXT_PROTOTYPES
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

ZB_FUNCTION_TABLE(EglApi, ZB_EGL_FUNCTIONS);

// Filled by load_egl; its members may be called only once that has returned a library.
extern EglApi egl;

// EGL 1.5's platform functions: optional, an older library lacks them.
#define ZB_EGL_PLATFORM_FUNCTIONS(F)                                                                         \
    F(eglGetPlatformDisplay)                                                                                 \
    F(eglCreatePlatformWindowSurface)

// Kept out of EglApi so that a library without these two functions still loads.
ZB_FUNCTION_TABLE(EglPlatformApi, ZB_EGL_PLATFORM_FUNCTIONS);

// Filled by choose_display_route, and called only when the platform route was chosen, which needs
// a complete load.
extern EglPlatformApi egl_platform;

// Their EXT forms, which only eglGetProcAddress hands out.
#define ZB_EGL_PLATFORM_EXT_FUNCTIONS(F)                                                                     \
    F(eglGetPlatformDisplayEXT)                                                                              \
    F(eglCreatePlatformWindowSurfaceEXT)

// A complete load is not proof of support, because eglGetProcAddress may return an address for a
// function the library does not implement; the route therefore also asks for the extension string.
ZB_FUNCTION_TABLE(EglPlatformExtApi, ZB_EGL_PLATFORM_EXT_FUNCTIONS);

extern EglPlatformExtApi egl_platform_ext;
