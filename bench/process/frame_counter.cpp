// zb_frame_counter: counts a program's frames on the X display named by
// DISPLAY with the kit's frame watch, for a driver that starts the program
// itself (bench/arm/arm_work.py), and asks its window to close after a given
// frame.
//
//   zb_frame_counter <close after frames>
//
// Prints one line per step, flushed at once; <ns> is CLOCK_MONOTONIC:
//   ready                  watching: the program may start now
//   mapped <ns>            its window was mapped
//   frame <n> <ns>         it showed frame n (1 is the first)
//   close <ns>             WM_DELETE_WINDOW sent, after frame <close after frames>
//   destroyed <n> <ns>     its window is gone after n frames; the tool ends
// Frames that follow the close request are counted too, up to the window's
// end. Exits 2 when it cannot watch; runs until the window is destroyed or
// it is killed.

#include "kit/clock.hpp"
#include "kit/frame_watch.hpp"
#include "kit/window_close.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FrameWatch watch;
XErrorHandler default_error_handler = nullptr;

// A window library's helper window that DAMAGE refuses is no reason to stop.
int ignore_damage_refusals(Display* display, XErrorEvent* error)
{
    return is_frame_watch_refusal(watch, *error) ? 0 : default_error_handler(display, error);
}

void say(const std::string& line)
{
    std::printf("%s %lld\n", line.c_str(), static_cast<long long>(monotonic_ns()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long close_after = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || *end != '\0' || close_after < 1) {
        std::fprintf(stderr, "usage: zb_frame_counter <close after frames, at least 1>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "zb_frame_counter: cannot open the display\n");
        return 2;
    }
    default_error_handler = XSetErrorHandler(ignore_damage_refusals);
    std::string error;
    if (!begin_frame_watch(watch, display, error)) {
        std::fprintf(stderr, "zb_frame_counter: %s\n", error.c_str());
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        switch (frame_watch_event(watch, event)) {
        case FrameEvent::mapped:
            say("mapped");
            break;
        case FrameEvent::frame:
            say("frame " + std::to_string(watch.frames));
            if (watch.frames == close_after) {
                send_delete_window(display, watch.window);
                say("close");
            }
            break;
        case FrameEvent::destroyed:
            say("destroyed " + std::to_string(watch.frames));
            XCloseDisplay(display);
            return 0;
        default:
            break;
        }
    }
}
