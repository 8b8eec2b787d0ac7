// zb_window_tool wait <title> <seconds>        wait until a window has that title
// zb_window_tool screenshot <title> <out.png>  save the window's contents
// zb_window_tool close <title>                 ask it to close (WM_DELETE_WINDOW)
//
// Talks to the display named by DISPLAY. Exits 1 when the window is not found.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/clock.hpp"
#include "kit/png_io.hpp"
#include "kit/screenshot.hpp"
#include "kit/window_close.hpp"
#include "kit/window_lookup.hpp"

namespace {

// The first window titled so; None when there is none.
Window find_window(Display* display, const std::string& title)
{
    const std::vector<Window> found = windows_titled(display, title);
    return found.empty() ? None : found.front();
}

int save_screenshot(Display* display, Window window, const std::string& path)
{
    const std::optional<RgbaImage> image = screenshot(display, window);
    if (!image) {
        (void)std::fprintf(stderr, "cannot read the window's pixels\n");
        return 1;
    }
    std::string error;
    if (!write_png(path, *image, error)) {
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
    const Deadline deadline(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(wait_seconds)));
    Window window = find_window(display, title);
    while (window == None && !deadline.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = find_window(display, title);
    }
    if (window == None) {
        (void)std::fprintf(stderr, "no window titled \"%s\"\n", title.c_str());
        XCloseDisplay(display);
        return 1;
    }
    int status = 0;
    if (command == "screenshot" && argc > 3) {
        status = save_screenshot(display, window, argv[3]);
    } else if (command == "close") {
        send_delete_window(display, window);
    } else if (command != "wait") {
        (void)std::fprintf(stderr, "unknown command %s\n", command.c_str());
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
