// Stand-in libXext.so.6: fails the XSync call named in ZB_STAND_IN_FAIL, as
// a server without the extension would, and passes every other call to the
// real libXext (see stand_in.hpp).

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include "stand_in.hpp"

ZB_STAND_IN_EXPORT Status XSyncQueryExtension(Display* display, int* event_base, int* error_base)
{
    if (stand_in::fails("XSyncQueryExtension")) {
        return False;
    }
    return stand_in::next<decltype(&XSyncQueryExtension)>("XSyncQueryExtension")(display, event_base,
                                                                                 error_base);
}

ZB_STAND_IN_EXPORT Status XSyncInitialize(Display* display, int* major, int* minor)
{
    if (stand_in::fails("XSyncInitialize")) {
        return False;
    }
    return stand_in::next<decltype(&XSyncInitialize)>("XSyncInitialize")(display, major, minor);
}
