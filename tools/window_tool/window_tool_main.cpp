// zb_window_tool wait <title> <seconds>        wait until a window has that title
// zb_window_tool screenshot <title> <out.png>  save the window's contents
// zb_window_tool close <title>                 ask it to close (WM_DELETE_WINDOW)
//
// Talks to the display named by DISPLAY. Exits 1 when the window is not found.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kit/png_io.hpp"
#include "kit/window_close.hpp"

namespace {

// Recursive over the window tree, which is a few levels deep (root, window
// manager frame, client).
// NOLINTNEXTLINE(misc-no-recursion)
Window find_by_title(Display* display, Window window, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        if (match) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            found = find_by_title(display, children[i], title);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

// One colour channel of a pixel in 8 bits: mask, from the window's visual,
// says which bits hold it, however many.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    const unsigned long largest = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

int screenshot(Display* display, Window window, const std::string& path)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const Visual& visual = *attributes.visual;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        (void)std::fprintf(stderr, "cannot read the window's pixels\n");
        return 1;
    }
    RgbaImage out{attributes.width, attributes.height, {}};
    out.rgba.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out.rgba.push_back(channel(pixel, visual.red_mask));
            out.rgba.push_back(channel(pixel, visual.green_mask));
            out.rgba.push_back(channel(pixel, visual.blue_mask));
            out.rgba.push_back(255);
        }
    }
    XDestroyImage(image);
    std::string error;
    if (!write_png(path, out, error)) {
        (void)std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        (void)std::fprintf(stderr, "usage: %s wait|screenshot|close <title> [seconds|out.png]\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    const std::string title = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        (void)std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    double wait_seconds = 0.0;
    if (command == "wait" && argc > 3) {
        // atof would read "abc" as 0 and silently not wait.
        char* end = nullptr;
        wait_seconds = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(wait_seconds >= 0.0)) {
            (void)std::fprintf(stderr, "not a number of seconds: %s\n", argv[3]);
            XCloseDisplay(display);
            return 2;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
    Window window = find_by_title(display, DefaultRootWindow(display), title);
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = find_by_title(display, DefaultRootWindow(display), title);
    }
    if (window == 0) {
        (void)std::fprintf(stderr, "no window titled \"%s\"\n", title.c_str());
        XCloseDisplay(display);
        return 1;
    }
    int status = 0;
    if (command == "screenshot" && argc > 3) {
        status = screenshot(display, window, argv[3]);
    } else if (command == "close") {
        send_delete_window(display, window);
    } else if (command != "wait") {
        (void)std::fprintf(stderr, "unknown command %s\n", command.c_str());
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
