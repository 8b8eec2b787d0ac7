/*
 * Turns a stream of X events into a frame count for one window. A watch starts either with no
 * window, collecting candidates from root-window events until one is mapped, or with a window the
 * caller already knows. From then on the damage object of that window decides which reports count.
 * The caller owns the event loop: it begins a watch, passes events in one at a time, and acts on
 * the returned FrameEvent.
 */
#include "kit/frame_watch.hpp"

namespace {

// Clears whatever the watch held before, so a FrameWatch can be begun again; the counters restart
// at zero.
bool query_damage(FrameWatch& watch, Display* display, std::string& error)
{
    watch = {};
    watch.display = display;
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, "DAMAGE", &watch.damage_opcode, &first_event, &first_error) ||
        !XDamageQueryExtension(display, &watch.damage_event_base, &first_error)) {
        error = "the X server has no DAMAGE extension";
        return false;
    }
    // DAMAGE takes no other request before the version is agreed.
    int major = 1;
    int minor = 1;
    XDamageQueryVersion(display, &major, &minor);
    return true;
}

bool is_top_level(const FrameWatch& watch, Window parent)
{
    return parent == DefaultRootWindow(watch.display);
}

} // namespace

bool begin_frame_watch(FrameWatch& watch, Display* display, std::string& error)
{
    if (!query_damage(watch, display, error)) {
        return false;
    }
    // Substructure events on the root report the creation, reparenting, mapping and destruction of
    // its children. XSync waits until the server has handled the selection, so a program started
    // after this returns cannot create a window unnoticed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    return true;
}

bool begin_window_watch(FrameWatch& watch, Display* display, Window window, int level, std::string& error)
{
    if (!query_damage(watch, display, error)) {
        return false;
    }
    watch.window = window;
    watch.damage = XDamageCreate(display, window, level);
    XSync(display, False);
    return true;
}

FrameEvent frame_watch_event(FrameWatch& watch, const XEvent& event)
{
    // Extension events are numbered from a base the server assigns at run time, so this cannot be
    // a case of the switch below.
    if (event.type == watch.damage_event_base + XDamageNotify) {
        const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (report.damage != watch.damage || watch.damage == None) {
            return FrameEvent::other;
        }
        ++watch.reports;
        // A request split over three reports adds three to reports but one to frames, since just
        // the last has more unset.
        if (report.more) {
            return FrameEvent::other;
        }
        ++watch.frames;
        watch.last_frame_time = report.timestamp;
        return FrameEvent::frame;
    }
    switch (event.type) {
    case CreateNotify: {
        const XCreateWindowEvent& created = event.xcreatewindow;
        // Menus and tooltips (override-redirect) are never the program's
        // main window.
        if (watch.window != None || !is_top_level(watch, created.parent) || created.override_redirect) {
            return FrameEvent::other;
        }
        // Raw rectangles: every drawing request reports, none is merged away.
        watch.candidates.push_back(
            {created.window, XDamageCreate(watch.display, created.window, XDamageReportRawRectangles)});
        // Sends the damage request now; left in Xlib's buffer, it could reach the server after the
        // window's first drawing.
        XFlush(watch.display);
        if (watch.first_created == None) {
            watch.first_created = created.window;
        }
        return FrameEvent::created;
    }
    case ReparentNotify:
        // Remembers the new parent so that a later map of it leads back to the candidate. A window
        // returned to the root loses its frame again.
        if (watch.window == None && is_top_level(watch, event.xreparent.event)) {
            for (WatchedWindow& candidate : watch.candidates) {
                if (candidate.window == event.xreparent.window) {
                    candidate.frame =
                        is_top_level(watch, event.xreparent.parent) ? None : event.xreparent.parent;
                }
            }
        }
        return FrameEvent::other;
    case MapNotify:
        if (watch.window != None || !is_top_level(watch, event.xmap.event)) {
            return FrameEvent::other;
        }
        for (const WatchedWindow& candidate : watch.candidates) {
            if (candidate.window == event.xmap.window || candidate.frame == event.xmap.window) {
                watch.window = candidate.window;
                watch.damage = candidate.damage;
                // The other candidates' damage objects may still report; the comparison with
                // watch.damage above drops those.
                watch.candidates.clear();
                return FrameEvent::mapped;
            }
        }
        return FrameEvent::other;
    case DestroyNotify:
        if (watch.window == None || event.xdestroywindow.window != watch.window) {
            return FrameEvent::other;
        }
        watch.destroyed = true;
        return FrameEvent::destroyed;
    default:
        return FrameEvent::other;
    }
}

void acknowledge_frames(const FrameWatch& watch)
{
    XDamageSubtract(watch.display, watch.damage, None, None);
    XFlush(watch.display);
}

bool is_frame_watch_refusal(const FrameWatch& watch, const XErrorEvent& error)
{
    // The opcode is 0 until the extension has been queried, and then no error matches.
    return watch.damage_opcode != 0 && error.request_code == watch.damage_opcode;
}
