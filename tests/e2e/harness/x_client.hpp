#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/image.hpp"
#include "kit/window_close.hpp" // send_delete_window

class Process; // kit/spawn.hpp

namespace e2e {

// A connection of the test's own to the X server. Xlib's default handlers
// end the process on any error; these tests install ones that record
// protocol errors and turn a lost connection into an exception-free abort
// with a message, so windows that vanish under a query do not kill the test.
class XConnection {
  public:
    explicit XConnection(const std::string& display_name);
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection();

    Display* get() const { return dpy_; }
    operator Display*() const { return dpy_; }
    Window root() const;
    Atom atom(const char* name) const;

  private:
    Display* dpy_ = nullptr;
};

// The number of X protocol errors seen by any connection so far.
unsigned long x_error_count();

struct WindowGeometry {
    int x = 0; // relative to the root window
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// The client windows titled title (kit/window_lookup.hpp), under a
// reparenting window manager too.
std::vector<Window> windows_named(Display* dpy, std::string_view title);
// Waits until exactly one such window is viewable; fails early with
// std::nullopt when program ends first.
std::optional<Window> wait_for_window(Display* dpy, std::string_view title, std::chrono::milliseconds timeout,
                                      Process* program = nullptr);

// A property's raw bytes and type, or nullopt when it is absent.
struct Property {
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> data; // 8-bit items as bytes
    std::vector<long> items;         // 32-bit items
};
std::optional<Property> get_property(Display* dpy, Window w, Atom property);
// An 8-bit property's bytes as text.
std::string text_of(const Property& p);

WindowGeometry geometry(Display* dpy, Window w);
// The window's pixels as 0xRRGGBB, read with XGetImage.
Image screenshot(Display* dpy, Window w);

// Input through XTest, in root coordinates.
void move_pointer(Display* dpy, int x, int y);
void press_button(Display* dpy, unsigned button);
void release_button(Display* dpy, unsigned button);

// Puts text into RESOURCE_MANAGER on the root window, as xrdb does.
void set_resource_manager(Display* dpy, std::string_view text);
void resize_window(Display* dpy, Window w, int width, int height);

} // namespace e2e
