/*
 * Wraps the Xlib calls the tests use to look at and drive windows. Opening an XConnection first
 * installs process-wide error handlers, so a failed request is logged and counted, and the call
 * that made it reports failure to its caller instead of ending the process. The queries turn such
 * failures into empty results, while the input and change functions end with a round trip, so the
 * server has handled the request when they return.
 */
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
#include "kit/screenshot.hpp"
#include "kit/window_lookup.hpp"

namespace e2e {

namespace {

std::atomic<unsigned long> error_count{0};

// Xlib ignores the return value; returning at all is what lets the test go on. The handler must
// not send requests itself, and XGetErrorText does not.
int record_error(Display* dpy, XErrorEvent* e)
{
    char text[256] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "[e2e] X error (ignored): %s, request %d.%d, resource 0x%lx\n", text,
                 e->request_code, e->minor_code, e->resourceid);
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
    // A function-local static runs its initializer once, even with several threads, so later
    // connections share the same handlers.
    static const bool installed = [] {
        XSetErrorHandler(&record_error);
        XSetIOErrorHandler(&lost_connection);
        return true;
    }();
    (void)installed;
}

unsigned int to_unsigned(int v)
{
    // A plain cast would turn -1 into 4294967295.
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
    // False creates the atom if the server does not know it yet.
    return XInternAtom(dpy_, name, False);
}

std::string text_of(const Property& p)
{
    return std::string(p.data.begin(), p.data.end());
}

std::optional<Property> get_property(Display* dpy, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4 MiB are read. AnyPropertyType returns the data
    // whatever its type is.
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    // The call also succeeds for an absent property and reports that through type None. A property
    // that exists but is empty comes back as a Property with empty vectors instead.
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
        // 16-bit items come as shorts and are widened into the same vector as the 32-bit ones.
        const short* items = reinterpret_cast<const short*>(data);
        p.items.assign(items, items + count);
    }
    XFree(data);
    return p;
}

std::vector<Window> windows_named(Display* dpy, std::string_view title)
{
    return windows_titled(dpy, title);
}

std::optional<Window> wait_for_window(Display* dpy, std::string_view title, std::chrono::milliseconds timeout,
                                      Process* program)
{
    std::optional<Window> window;
    poll_until(
        [&] {
            // True only stops the polling here: window is still empty, which is why poll_until's
            // result is not used.
            if (program != nullptr && program->poll()) {
                return true;
            }
            const std::vector<Window> found = windows_named(dpy, title);
            // Two windows with the same title count as not ready, so the wait goes on until one is
            // left.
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
        // A window that has vanished yields zeros and viewable false.
        return g;
    }
    Window child = 0;
    // The attributes give a position relative to the parent, which is the manager's frame after
    // reparenting; translating the window's own origin gives root coordinates.
    XTranslateCoordinates(dpy, w, a.root, 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    g.viewable = a.map_state == IsViewable;
    return g;
}

Image screenshot(Display* dpy, Window w)
{
    // The leading :: picks the kit's function; without it the name would find this one.
    const std::optional<RgbaImage> image = ::screenshot(dpy, w);
    return image ? from_rgba(*image) : Image{};
}

void move_pointer(Display* dpy, int x, int y)
{
    // XTest's last argument is a delay in milliseconds; CurrentTime is 0, so the event happens at
    // once.
    XTestFakeMotionEvent(dpy, 0, x, y, CurrentTime);
    XSync(dpy, False);
}

void press_button(Display* dpy, unsigned button)
{
    // The button stays down until release_button is called for it.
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
    // Replaces the whole property. Xlib reads it when a display is opened, so connections already
    // open keep the old text in XResourceManagerString.
    XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy, False);
}

void resize_window(Display* dpy, Window w, int width, int height)
{
    // Under a window manager the request may be redirected to it, so the new size need not be in
    // force when this returns.
    XResizeWindow(dpy, w, to_unsigned(width), to_unsigned(height));
    XSync(dpy, False);
}

} // namespace e2e
