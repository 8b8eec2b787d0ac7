/*
 * Keeps the shell's use of Xlib behind one table of function pointers, filled at run time. The
 * macro list is the single place that names the functions: the table type is generated from it,
 * and load_x11_libraries fills the shared instance from libX11.so.6. Window, display and sync
 * counter code then call through that instance, so loading has to succeed before the first such
 * call. A name the library lacks makes the whole load fail, with that name in the error text, so
 * an entry added to the list becomes a requirement for starting.
 */
#pragma once

#include "shell/base/function_table.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <string>

// Every Xlib entry point the shell uses, one line each. The system headers
// give the types; the addresses come from dlsym, so the program links no X
// library.
#define ZB_XLIB_FUNCTIONS(F)                                                                                 \
    F(XOpenDisplay)                                                                                          \
    F(XCloseDisplay)                                                                                         \
    F(XDisplayString)                                                                                        \
    F(XDefaultScreen)                                                                                        \
    F(XScreenCount)                                                                                          \
    F(XRootWindow)                                                                                           \
    F(XCreateColormap)                                                                                       \
    F(XFreeColormap)                                                                                         \
    F(XCreateWindow)                                                                                         \
    F(XDestroyWindow)                                                                                        \
    F(XMapWindow)                                                                                            \
    F(XStoreName)                                                                                            \
    F(XSetClassHint)                                                                                         \
    F(XSetWMNormalHints)                                                                                     \
    F(XSetWMHints)                                                                                           \
    F(XSetIconName)                                                                                          \
    F(XChangeProperty)                                                                                       \
    F(XDeleteProperty)                                                                                       \
    F(XInternAtom)                                                                                           \
    F(XSetWMProtocols)                                                                                       \
    F(XGetVisualInfo)                                                                                        \
    F(XFree)                                                                                                 \
    F(XPending)                                                                                              \
    F(XNextEvent)                                                                                            \
    F(XSendEvent)                                                                                            \
    F(XFlush)                                                                                                \
    F(XSync)                                                                                                 \
    F(XSetErrorHandler)                                                                                      \
    F(XGetErrorText)                                                                                         \
    F(XSetIOErrorHandler)                                                                                    \
    F(XQueryExtension)                                                                                       \
    F(XrmInitialize)                                                                                         \
    F(XResourceManagerString)                                                                                \
    F(XrmGetStringDatabase)                                                                                  \
    F(XrmGetResource)                                                                                        \
    F(XrmDestroyDatabase)

// Each member bears the Xlib function's own name, so a call reads as in ordinary Xlib code with
// "xlib." in front. read_xft_dpi_scale relies on this: it takes the table as a template argument
// and calls XrmInitialize and the others on it by name. To use another Xlib function, add its line
// to the list above, spelled exactly as the header declares it; no other declaration is needed.
ZB_FUNCTION_TABLE(XlibApi, ZB_XLIB_FUNCTIONS);

// The one instance, defined in xlib_api.cpp and shared by every caller. load_x11_libraries does
// not close libX11 after a successful load, since the addresses held here are good only while the
// library stays mapped. The XSync functions have a table of their own, xsync, because they are
// optional: when they cannot be loaded, this table stays usable.
extern XlibApi xlib;

// Loads the X11 client library and checks that the keyboard-map library and
// the X input extension library load. On failure returns the reason, naming
// the file.
bool load_x11_libraries(std::string& error);
