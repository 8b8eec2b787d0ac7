#include "shell/x11/xlib_api.hpp"

#include "shell/base/dynamic_library.hpp"
#include "shell/base/messages.hpp"

XlibApi xlib;

bool load_x11_libraries(std::string& error)
{
    LibraryLoad x11 = open_library("libX11.so.6");
    if (x11.handle == nullptr) {
        error = x11.error;
        return false;
    }
    if (const char* missing = load_table(x11.handle, xlib)) {
        error = missing_function_detail("libX11.so.6", missing);
        return false;
    }
    // The keyboard-map and input-extension libraries are part of the client
    // stack the program requires; a system without them is not supported.
    // Nothing calls into them, so once found loadable they are unloaded:
    // two fewer libraries mapped for the whole run.
    for (const char* file : {"libxkbcommon.so.0", "libXi.so.6"}) {
        LibraryLoad other = open_library(file);
        if (other.handle == nullptr) {
            error = other.error;
            return false;
        }
        close_library(other.handle);
    }
    return true;
}
