#pragma once

#include "shell/base/function_table.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

// The XSync entry points the shell uses, from libXext.so.6, one line each;
// the program links no X library.
#define ZB_XSYNC_FUNCTIONS(F)                                                                                \
    F(XSyncQueryExtension)                                                                                   \
    F(XSyncInitialize)                                                                                       \
    F(XSyncCreateCounter)                                                                                    \
    F(XSyncSetCounter)                                                                                       \
    F(XSyncDestroyCounter)

ZB_FUNCTION_TABLE(XSyncApi, ZB_XSYNC_FUNCTIONS);

extern XSyncApi xsync;
