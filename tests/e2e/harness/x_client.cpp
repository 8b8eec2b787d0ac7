#include "harness/x_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "harness/process.hpp"
#include "harness/wait.hpp"

namespace e2e {

namespace {

std::atomic<unsigned long> error_count{0};

int record_error(Display* dpy, XErrorEvent* e)
{
    char text[256] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "[e2e] X error (ignored): %s, request %d.%d, resource 0x%lx\n", text, e->request_code,
                 e->minor_code, e->resourceid);
    error_count.fetch_add(1);
    return 0;
}

int lost_connection(Display*)
{
    // Xlib gives no way back from here; say why before it exits.
    std::fprintf(stderr, "[e2e] the test lost its X server connection\n");
    std::fflush(stderr);
    return 0;
}

void install_handlers()
{
    static const bool installed = [] {
        XSetErrorHandler(&record_error);
        XSetIOErrorHandler(&lost_connection);
        return true;
    }();
    (void)installed;
}

unsigned int to_unsigned(int v)
{
    return static_cast<unsigned int>(v < 0 ? 0 : v);
}

} // namespace

unsigned long x_error_count()
{
    return error_count.load();
}

XConnection::XConnection(const std::string& display_name)
{
    install_handlers();
    dpy_ = XOpenDisplay(display_name.c_str());
    if (dpy_ == nullptr) {
        throw std::runtime_error("cannot open X display " + display_name);
    }
}

XConnection::~XConnection()
{
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
    }
}

Window XConnection::root() const
{
    return DefaultRootWindow(dpy_);
}

Atom XConnection::atom(const char* name) const
{
    return XInternAtom(dpy_, name, False);
}

std::optional<Property> get_property(Display* dpy, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success) {
        return std::nullopt;
    }
    if (type == None) {
        if (data != nullptr) {
            XFree(data);
        }
        return std::nullopt;
    }
    Property p;
    p.type = type;
    p.format = format;
    if (format == 8) {
        p.data.assign(data, data + count);
    } else if (format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* items = reinterpret_cast<const long*>(data);
        p.items.assign(items, items + count);
    } else if (format == 16) {
        const short* items = reinterpret_cast<const short*>(data);
        p.items.assign(items, items + count);
    }
    XFree(data);
    return p;
}

std::vector<Window> windows_named(Display* dpy, std::string_view title)
{
    std::vector<Window> found;
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count) == 0) {
        return found;
    }
    const Atom wm_name = XInternAtom(dpy, "WM_NAME", False);
    for (unsigned int i = 0; i < count; ++i) {
        const auto name = get_property(dpy, children[i], wm_name);
        if (name && std::string_view(reinterpret_cast<const char*>(name->data.data()), name->data.size()) == title) {
            found.push_back(children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<Window> wait_for_window(Display* dpy, std::string_view title, std::chrono::milliseconds timeout,
                                      Process* program)
{
    std::optional<Window> window;
    poll_until(
        [&] {
            if (program != nullptr && program->poll()) {
                return true;
            }
            const std::vector<Window> found = windows_named(dpy, title);
            if (found.size() == 1 && geometry(dpy, found[0]).viewable) {
                window = found[0];
                return true;
            }
            return false;
        },
        timeout);
    return window;
}

WindowGeometry geometry(Display* dpy, Window w)
{
    WindowGeometry g;
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, w, &a) == 0) {
        return g;
    }
    Window child = 0;
    XTranslateCoordinates(dpy, w, a.root, 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    g.viewable = a.map_state == IsViewable;
    return g;
}

Image screenshot(Display* dpy, Window w)
{
    const WindowGeometry g = geometry(dpy, w);
    if (g.width <= 0 || g.height <= 0) {
        return {};
    }
    XImage* xi = XGetImage(dpy, w, 0, 0, to_unsigned(g.width), to_unsigned(g.height), AllPlanes, ZPixmap);
    if (xi == nullptr) {
        return {};
    }
    // Shift each channel by its mask so the result does not depend on the
    // visual's byte order.
    auto shift_of = [](unsigned long mask) {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shift_of(xi->red_mask);
    const int gs = shift_of(xi->green_mask);
    const int bs = shift_of(xi->blue_mask);
    Image img(g.width, g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const unsigned long p = XGetPixel(xi, x, y);
            const unsigned long r = (p & xi->red_mask) >> rs;
            const unsigned long gr = (p & xi->green_mask) >> gs;
            const unsigned long b = (p & xi->blue_mask) >> bs;
            img.at(x, y) = static_cast<std::uint32_t>((r << 16) | (gr << 8) | b);
        }
    }
    XDestroyImage(xi);
    return img;
}

void move_pointer(Display* dpy, int x, int y)
{
    XTestFakeMotionEvent(dpy, 0, x, y, CurrentTime);
    XSync(dpy, False);
}

void press_button(Display* dpy, unsigned button)
{
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
}

void release_button(Display* dpy, unsigned button)
{
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
}

void set_resource_manager(Display* dpy, std::string_view text)
{
    XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy, False);
}

void resize_window(Display* dpy, Window w, int width, int height)
{
    XResizeWindow(dpy, w, to_unsigned(width), to_unsigned(height));
    XSync(dpy, False);
}

} // namespace e2e
