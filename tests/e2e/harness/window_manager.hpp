#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/process.hpp"

namespace e2e {

// A real window manager on the test's server. Start it from
// Launch::before_program, so that it has claimed the root window before the
// program maps its window, and keep it alive longer than the Session.
class WindowManager {
  public:
    // Starts command on display (HOME in the test's artifacts) and returns
    // once it manages the screen: it redirects the root window's
    // substructure and has named its check window. Throws when it does not
    // within the timeout.
    WindowManager(const std::vector<std::string>& command, const std::string& display, Display* dpy);
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    WindowManager(WindowManager&&) = default;
    WindowManager& operator=(WindowManager&&) = default;
    ~WindowManager() = default;

    Process& process() { return process_; }
    std::string log() const;

  private:
    Process process_;
    std::string log_path_;
};

// Standing in for a window manager: dpy takes the root window's
// substructure redirection, so the program's request to map its window comes
// to dpy as a MapRequest and the window stays unmapped until dpy maps it.
void redirect_map_requests(Display* dpy);
// Waits for the MapRequest of window on dpy (which redirects); false when it
// does not come within timeout.
bool wait_for_map_request(Display* dpy, Window window, std::chrono::milliseconds timeout);

// Asks the window manager to close window, as a pager or task bar does
// (_NET_CLOSE_WINDOW to the root window).
void request_close(Display* dpy, Window window);

} // namespace e2e
