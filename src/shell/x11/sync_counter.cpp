#include "shell/x11/sync_counter.hpp"

#include "shell/base/dynamic_library.hpp"
#include "shell/x11/xlib_api.hpp"
#include "shell/x11/xsync_api.hpp"

namespace {

XSyncValue sync_value(std::uint64_t value)
{
    XSyncValue result{};
    result.hi = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    result.lo = static_cast<unsigned int>(value & 0xffffffffu);
    return result;
}

} // namespace

XID create_sync_counter(Display* display)
{
    // Loaded here and only here: without it the program runs as well, just
    // without the protocol, so a failure is no start failure.
    const LibraryLoad library = open_library("libXext.so.6");
    if (library.handle == nullptr) {
        return None;
    }
    if (load_table(library.handle, xsync) != nullptr) {
        // None of it was called: unloading is safe.
        close_library(library.handle);
        xsync = {};
        return None;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // NOTE: the library stays loaded from here on even when the server says
    // no: the query hooks the library into the display, which calls it back
    // when the display is closed.
    if (xsync.XSyncQueryExtension(display, &event_base, &error_base) == 0 ||
        xsync.XSyncInitialize(display, &major, &minor) == 0) {
        return None;
    }
    return xsync.XSyncCreateCounter(display, sync_value(0));
}

void set_sync_counter(Display* display, XID counter, std::uint64_t value)
{
    xsync.XSyncSetCounter(display, counter, sync_value(value));
}

int sync_major_opcode(Display* display)
{
    int major = 0;
    int event_base = 0;
    int error_base = 0;
    return xlib.XQueryExtension(display, "SYNC", &major, &event_base, &error_base) != 0 ? major : 0;
}

void destroy_sync_counter(Display* display, XID counter)
{
    if (counter != None) {
        xsync.XSyncDestroyCounter(display, counter);
    }
}
