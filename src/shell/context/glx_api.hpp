#pragma once

#include "shell/base/function_table.hpp"

#include <GL/glx.h>

// Every GLX entry point the shell uses, one line each; the addresses come
// from libGL.so.1, so the program links no GL library.
#define ZB_GLX_FUNCTIONS(F)                                                                                  \
    F(glXQueryExtension)                                                                                     \
    F(glXQueryVersion)                                                                                       \
    F(glXQueryExtensionsString)                                                                              \
    F(glXGetFBConfigs)                                                                                       \
    F(glXGetFBConfigAttrib)                                                                                  \
    F(glXGetVisualFromFBConfig)                                                                              \
    F(glXCreateNewContext)                                                                                   \
    F(glXCreateWindow)                                                                                       \
    F(glXMakeContextCurrent)                                                                                 \
    F(glXDestroyWindow)                                                                                      \
    F(glXDestroyContext)                                                                                     \
    F(glXSwapBuffers)                                                                                        \
    F(glXGetProcAddressARB)

ZB_FUNCTION_TABLE(GlxApi, ZB_GLX_FUNCTIONS);

// The loaded library's functions; the handles live in each backend.
extern GlxApi glx;
