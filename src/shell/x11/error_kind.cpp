#include "shell/x11/error_kind.hpp"

#include <X11/Xproto.h>
#include <X11/extensions/syncproto.h>

namespace {

bool names(const RunResources& resources, XID id)
{
    return id != None && (id == resources.window || id == resources.gl_drawable);
}

} // namespace

RunXErrorKind classify_run_x_error(const XErrorEvent& error, const RunResources& resources)
{
    // Told by the request itself: the program makes no other SYNC request
    // after set-up, and the GL library makes neither of these two.
    if (resources.sync_major != 0 && error.request_code == resources.sync_major &&
        (error.minor_code == X_SyncSetCounter || error.minor_code == X_SyncDestroyCounter)) {
        return RunXErrorKind::sync_request;
    }
    // The program's only SendEvent requests are its messages to the root
    // window; the GL library sends none.
    if (error.request_code == X_SendEvent) {
        return RunXErrorKind::sent_message;
    }
    // Only errors about a resource say which one; a BadMatch or BadValue
    // leaves other values in that field. Extension errors (from 128, such as
    // GLXBadDrawable) name their resource too.
    const bool about_a_resource = error.error_code == BadWindow || error.error_code == BadDrawable ||
                                  error.error_code >= FirstExtensionError;
    if (about_a_resource && names(resources, error.resourceid)) {
        return RunXErrorKind::window_gone;
    }
    return RunXErrorKind::other;
}
