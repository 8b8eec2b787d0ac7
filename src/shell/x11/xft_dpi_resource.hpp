#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstring>

#include "shell/x11/display_scale.hpp"

// The display scale from the "Xft.dpi" resource that the desktop sets on the
// root window (RESOURCE_MANAGER), read once; 1 when absent or unusable.
// Xlib is any table of Xlib's resource functions under their own names: the
// shell's, loaded at run time, or the linked library's in the benchmark's
// comparators, which read the resource as the program does.
template <typename Xlib> float read_xft_dpi_scale(const Xlib& x, Display* display)
{
    x.XrmInitialize();
    const char* resources = x.XResourceManagerString(display);
    if (resources == nullptr) {
        return 1.0f;
    }
    float scale = 1.0f;
    XrmDatabase database = x.XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (database != nullptr && x.XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        type != nullptr && std::strcmp(type, "String") == 0 && value.addr != nullptr) {
        scale = display_scale_from_xft_dpi(value.addr).value_or(1.0f);
    }
    if (database != nullptr) {
        x.XrmDestroyDatabase(database);
    }
    return scale;
}
