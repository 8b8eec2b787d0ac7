/*
 * Builds the program's top-level X11 window and feeds its events into WindowInput. create_window
 * puts properties and protocols on the still unmapped window, show_window maps it, and
 * process_events or wait_for_events then pass each event to handle_event, which answers pings,
 * updates the input and sends the startup message at the first MapNotify. A sync request that has
 * come due in input.sync is settled by after_frame_presented, or dropped by stop_offering_sync.
 * Calls go through the xlib table, so load_x11_libraries must have succeeded first.
 */
#include "shell/x11/window.hpp"

#include <X11/Xatom.h>

#include <string>

#include "shell/x11/desktop_properties.hpp"
#include "shell/x11/startup_notice.hpp"
#include "shell/x11/sync_counter.hpp"
#include "shell/x11/xlib_api.hpp"

namespace {

// StructureNotifyMask brings ConfigureNotify, MapNotify and UnmapNotify, without which neither
// resizes nor the first mapping would be seen. Client messages sent with an empty mask need no bit
// here.
constexpr long event_mask = StructureNotifyMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask;

void set_title(Display* display, Window window, std::string_view title)
{
    // The view need not end in a NUL, which XStoreName needs; the copy adds one.
    const std::string text(title);
    xlib.XStoreName(display, window, text.c_str());
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_NAME", False),
                         xlib.XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void set_class(Display* display, Window window, std::string_view class_name)
{
    std::string name(class_name); // XClassHint takes writable strings
    XClassHint hint{name.data(), name.data()};
    xlib.XSetClassHint(display, window, &hint);
}

void set_size_hints(Display* display, Window window, const WindowConfig& config)
{
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = 0;
    hints.y = 0;
    hints.width = config.width;
    hints.height = config.height;
    if (!config.resizable) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = config.width;
        hints.min_height = hints.max_height = config.height;
    }
    xlib.XSetWMNormalHints(display, window, &hints);
}

// values: from pack_icon_property, each number in its own long.
void set_icon(Display* display, Window window, std::span<const unsigned long> values)
{
    if (values.empty()) {
        return;
    }
    // For format 32 Xlib reads an array of long, 8 bytes each where long is 64 bits wide, and the
    // last argument counts numbers, not bytes.
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                         static_cast<int>(values.size()));
}

// Asks the window manager to show the window fullscreen from the start: the
// state is read when the window is first mapped.
void request_fullscreen(Display* display, Window window)
{
    Atom fullscreen = xlib.XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    xlib.XChangeProperty(display, window, xlib.XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
}

void set_protocols(X11Window& window)
{
    Display* display = window.display;
    WindowAtoms& atoms = window.atoms;
    atoms.wm_protocols = xlib.XInternAtom(display, "WM_PROTOCOLS", False);
    atoms.wm_delete_window = xlib.XInternAtom(display, "WM_DELETE_WINDOW", False);
    atoms.net_wm_ping = xlib.XInternAtom(display, "_NET_WM_PING", False);
    // The third slot is filled only with a counter, when count becomes 3. XSetWMProtocols replaces
    // the whole property, so a second call with sync_counter at None takes the sync protocol off
    // the list again.
    Atom protocols[] = {atoms.wm_delete_window, atoms.net_wm_ping, None};
    int count = 2;
    if (window.sync_counter != None) {
        atoms.net_wm_sync_request = xlib.XInternAtom(display, "_NET_WM_SYNC_REQUEST", False);
        protocols[count++] = atoms.net_wm_sync_request;
    }
    xlib.XSetWMProtocols(display, window.window, protocols, count);
}

void handle_event(X11Window& window, WindowInput& input, const XEvent& event)
{
    if (is_ping(event, window.atoms)) {
        // Sent with the next flush: XPending and XNextEvent flush first.
        answer_ping(window.display, window.root, event);
    }
    input = apply_event(input, event, window.atoms);
    if (event.type == MapNotify && !window.startup_message.empty()) {
        // Optional: should the server refuse it, the launch's feedback
        // merely times out, so its errors are let go.
        broadcast_startup_message(window.display, window.root, window.window, window.startup_message);
        // Emptied, so that a later MapNotify, as after iconifying, sends nothing more.
        window.startup_message.clear();
    }
}

} // namespace

X11Window create_window(Display* display, const WindowVisual& visual, const WindowConfig& config,
                        std::span<const unsigned long> icon, std::string_view startup_id)
{
    X11Window result;
    result.display = display;
    const Window root = xlib.XRootWindow(display, xlib.XDefaultScreen(display));
    result.root = root;
    result.colormap = xlib.XCreateColormap(display, root, visual.visual, AllocNone);

    // No background pixel: the server would clear the window on every resize
    // and the frame would flicker white-on-white before GL draws.
    XSetWindowAttributes attributes{};
    // The visual and depth may differ from the root's. A colormap of another visual, or the
    // default border copied from a parent of another depth, would then fail with BadMatch.
    attributes.colormap = result.colormap;
    attributes.event_mask = event_mask;
    attributes.border_pixel = 0;
    result.window = xlib.XCreateWindow(display, root, 0, 0, static_cast<unsigned>(config.width),
                                       static_cast<unsigned>(config.height), 0, visual.depth, InputOutput,
                                       visual.visual, CWColormap | CWEventMask | CWBorderPixel, &attributes);

    set_title(display, result.window, config.title);
    set_class(display, result.window, config.class_name);
    set_size_hints(display, result.window, config);
    set_icon(display, result.window, icon);
    if (config.fullscreen) {
        request_fullscreen(display, result.window);
    }
    set_desktop_properties(display, result.window, config.title, startup_id);
    if (!startup_id.empty()) {
        result.startup_message = startup_remove_message(startup_id);
    }

    // Made before set_protocols, which offers _NET_WM_SYNC_REQUEST only when it finds a counter
    // here.
    result.sync_counter = create_sync_counter(display);
    if (result.sync_counter != None) {
        set_sync_counter_property(display, result.window, result.sync_counter);
        result.sync_major = sync_major_opcode(display);
    }
    set_protocols(result);
    return result;
}

void after_frame_presented(const X11Window& window, WindowInput& input)
{
    // The counter tells the window manager that the new size has been drawn, so setting it before
    // the frame is presented would report too early.
    if (input.sync.due && window.sync_counter != None) {
        set_sync_counter(window.display, window.sync_counter, input.sync.due_value);
    }
    // Cleared with or without a counter, so that later frames do not set the same value again.
    input.sync.due = false;
}

void show_window(const X11Window& window)
{
    xlib.XMapWindow(window.display, window.window);
    // XMapWindow only queues the request; without the flush it could sit in Xlib's buffer until a
    // later call.
    xlib.XFlush(window.display);
}

void stop_offering_sync(X11Window& window, WindowInput& input)
{
    Display* display = window.display;
    // Gone already when someone destroyed it; should it still exist (the
    // server out of memory), it goes too. Either way its error is let go.
    destroy_sync_counter(display, window.sync_counter);
    // Must precede set_protocols below, which would otherwise list the sync protocol again; it
    // also makes destroy_window skip the counter.
    window.sync_counter = None;
    window.atoms.net_wm_sync_request = 0; // further requests are ignored
    input.sync = {};
    xlib.XDeleteProperty(display, window.window,
                         xlib.XInternAtom(display, "_NET_WM_SYNC_REQUEST_COUNTER", False));
    set_protocols(window);
}

void process_events(X11Window& window, WindowInput& input)
{
    while (xlib.XPending(window.display) > 0) {
        XEvent event;
        xlib.XNextEvent(window.display, &event);
        handle_event(window, input, event);
    }
}

void wait_for_events(X11Window& window, WindowInput& input)
{
    XEvent event;
    // Only this first event is waited for; process_events then stops as soon as XPending finds
    // nothing more.
    xlib.XNextEvent(window.display, &event);
    handle_event(window, input, event);
    process_events(window, input);
}

// The IDs stay in the const struct, so this must run only once per window, and before the display
// is closed.
void destroy_window(const X11Window& window)
{
    destroy_sync_counter(window.display, window.sync_counter);
    xlib.XDestroyWindow(window.display, window.window);
    xlib.XFreeColormap(window.display, window.colormap);
}
