/*
 * Finds windows by title, depth first from the default root. search() gets the children from
 * child_windows(), collects those whose title has_title() accepts and descends into the others;
 * the root itself isn't compared.
 */
#include "kit/window_lookup.hpp"

#include <X11/Xatom.h>

#include <string>

namespace {

bool has_title(Display* display, Window window, Atom property, std::string_view title)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, and size / 4 + 1 of them hold at least one byte more than the
    // title. A 5-byte title requests 8 bytes, so a longer property shows up as a larger count or a
    // nonzero after, and a mere prefix doesn't match.
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(title.size() / 4 + 1), False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
        return false;
    }
    const bool match = type != None && format == 8 && after == 0 &&
                       std::string_view(reinterpret_cast<const char*>(data), count) == title;
    if (data != nullptr) {
        XFree(data);
    }
    return match;
}

// The tree is a few levels deep: root, a manager's frame and decorations,
// the client.
// NOLINTNEXTLINE(misc-no-recursion)
void search(Display* display, Window window, const Atom (&names)[2], std::string_view title,
            std::vector<Window>& found)
{
    for (const Window child : child_windows(display, window)) {
        if (has_title(display, child, names[0], title) || has_title(display, child, names[1], title)) {
            found.push_back(child);
        } else {
            search(display, child, names, title, found);
        }
    }
}

} // namespace

std::vector<Window> child_windows(Display* display, Window window)
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    // A failed query or a childless window leaves found empty.
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
        found.assign(children, children + count);
        XFree(children);
    }
    return found;
}

std::vector<Window> windows_titled(Display* display, std::string_view title)
{
    const Atom names[2] = {XA_WM_NAME, XInternAtom(display, "_NET_WM_NAME", False)};
    std::vector<Window> found;
    search(display, DefaultRootWindow(display), names, title, found);
    return found;
}
