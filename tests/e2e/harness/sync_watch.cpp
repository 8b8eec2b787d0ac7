/*
 * Merges what the X server reports about one window and one SYNC counter into a single ordered
 * list, seen_. The constructor subscribes to the three event sources on a connection of its own;
 * read() drains that connection and appends entries in arrival order. Both wait functions
 * alternate read() with a test over the whole list until a deadline, so entries from before the
 * call count too unless they were forgotten first.
 */
#include "harness/sync_watch.hpp"

#include "kit/clock.hpp"

#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::uint64_t from_sync_value(const XSyncValue& value)
{
    // The shift binds tighter than the |, so hi 1 and lo 5 give 4294967296 + 5 = 4294967301.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value.hi)) << 32 | value.lo;
}

XSyncValue to_sync_value(std::uint64_t value)
{
    XSyncValue result{};
    result.hi = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    result.lo = static_cast<unsigned int>(value & 0xffffffffu);
    return result;
}

void send_sync_request(Display* dpy, Window window, std::uint64_t value)
{
    // Client message items are 32 bits wide on the wire, so the value travels as low half, then
    // high half: 0x100000002 is sent as 2 and 1.
    const long protocol = static_cast<long>(XInternAtom(dpy, "_NET_WM_SYNC_REQUEST", False));
    XEvent event = client_message(
        dpy, window, "WM_PROTOCOLS",
        {protocol, CurrentTime, static_cast<long>(value & 0xffffffffu), static_cast<long>(value >> 32), 0});
    // No mask: the event goes to the client that made the window.
    XSendEvent(dpy, window, False, NoEventMask, &event);
}

std::string SyncWatch::Seen::describe() const
{
    std::ostringstream out;
    switch (kind) {
    case Kind::drawing:
        out << "drawing " << area.width << "x" << area.height << "+" << area.x << "+" << area.y << " into "
            << width << "x" << height;
        break;
    case Kind::configure:
        out << "configured " << width << "x" << height;
        break;
    case Kind::counter:
        out << "counter " << value;
        break;
    }
    return out.str();
}

SyncWatch::SyncWatch(const std::string& display, Window window, XSyncCounter counter, std::uint64_t first,
                     std::uint64_t step)
    : conn_(display), window_(window), counter_(counter)
{
    std::string error;
    // Raw rectangles make the server report each drawing request instead of merging damage. If
    // this or a later step throws, conn_ is already built, so its destructor still closes the
    // connection.
    if (!begin_window_watch(frames_, conn_, window_, XDamageReportRawRectangles, error)) {
        throw std::runtime_error(error);
    }
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XSyncQueryExtension(conn_, &sync_event_, &error_base) || !XSyncInitialize(conn_, &major, &minor)) {
        throw std::runtime_error("the X server has no SYNC extension");
    }
    // Event masks are kept per client, so this leaves the program's own selection on its window
    // alone.
    XSelectInput(conn_, window_, StructureNotifyMask);
    // With a delta the server steps the alarm past the counter's new value
    // by that much at a time, and fires again at the next rise.
    XSyncAlarmAttributes alarm{};
    // The comparison is "at or above", so a counter that already stands at first or higher fires
    // the alarm at once.
    alarm.trigger.counter = counter_;
    alarm.trigger.value_type = XSyncAbsolute;
    alarm.trigger.wait_value = to_sync_value(first);
    alarm.trigger.test_type = XSyncPositiveComparison;
    alarm.delta = to_sync_value(step);
    alarm.events = True;
    alarm_ = XSyncCreateAlarm(conn_,
                              XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType |
                                  XSyncCADelta | XSyncCAEvents,
                              &alarm);
    // The round trip makes sure the server has the selection and the alarm in place before the
    // caller provokes any change from another connection.
    XSync(conn_, False);
}

SyncWatch::~SyncWatch()
{
    // The window's damage goes with the connection.
    XSyncDestroyAlarm(conn_, alarm_);
    XSync(conn_, False);
}

std::uint64_t SyncWatch::counter_value()
{
    XSyncValue value{};
    if (!XSyncQueryCounter(conn_, counter_, &value)) {
        throw std::runtime_error("cannot query the sync counter");
    }
    return from_sync_value(value);
}

void SyncWatch::read(bool sync)
{
    if (sync) {
        // Events the server produced before answering are in Xlib's queue once this returns; False
        // keeps them there, where True would discard them.
        XSync(conn_, False);
    }
    XEvent e;
    while (XPending(conn_) > 0) {
        XNextEvent(conn_, &e);
        // Extension event numbers are assigned by the server at run time, hence the base plus
        // offset here and for the alarm.
        if (e.type == frames_.damage_event_base + XDamageNotify) {
            frame_watch_event(frames_, e);
            const auto& d = *reinterpret_cast<XDamageNotifyEvent*>(&e);
            if (!drawing_open_) {
                Seen s{Seen::Kind::drawing};
                s.width = d.geometry.width;
                s.height = d.geometry.height;
                s.area = d.area;
                seen_.push_back(s);
            } else {
                // One request's rectangles: keep their bounding box.
                XRectangle& box = seen_.back().area;
                // The sums are done in int, and the corners are merged before going back to a
                // size: 20x20 at (10,10) with 10x10 at (25,5) gives corners (10,5) and (35,30), so
                // 25x25 at (10,5).
                const int x0 = std::min<int>(box.x, d.area.x);
                const int y0 = std::min<int>(box.y, d.area.y);
                const int x1 = std::max<int>(box.x + box.width, d.area.x + d.area.width);
                const int y1 = std::max<int>(box.y + box.height, d.area.y + d.area.height);
                box = {static_cast<short>(x0), static_cast<short>(y0), static_cast<unsigned short>(x1 - x0),
                       static_cast<unsigned short>(y1 - y0)};
            }
            // While more is set, the next rectangle joins the entry at the back of seen_; once it
            // is clear, the next one opens a new entry.
            drawing_open_ = d.more;
        } else if (e.type == ConfigureNotify && e.xconfigure.window == window_ && !e.xconfigure.send_event) {
            // Window managers also send synthetic ConfigureNotify events. Those are left out, as
            // they would put a size into the sequence where the server changed nothing. A plain
            // move is recorded too, with the size unchanged.
            Seen s{Seen::Kind::configure};
            s.width = e.xconfigure.width;
            s.height = e.xconfigure.height;
            seen_.push_back(s);
        } else if (e.type == sync_event_ + XSyncAlarmNotify &&
                   reinterpret_cast<XSyncAlarmNotifyEvent*>(&e)->state != XSyncAlarmDestroyed) {
            const auto& a = *reinterpret_cast<XSyncAlarmNotifyEvent*>(&e);
            Seen s{Seen::Kind::counter};
            // This is the counter's value when the alarm fired, not the threshold, so it can lie
            // above the awaited step.
            s.value = from_sync_value(a.counter_value);
            seen_.push_back(s);
        }
    }
}

bool SyncWatch::wait_for_counter(std::uint64_t value, std::chrono::milliseconds timeout)
{
    return read_until(
        [&] {
            // Uses >= because a counter may skip values: a wait for 4 is met by a report of 6.
            return std::any_of(seen_.begin(), seen_.end(), [&](const Seen& s) {
                return s.kind == Seen::Kind::counter && s.value >= value;
            });
        },
        timeout);
}

bool SyncWatch::wait_for_drawings(int count, std::chrono::milliseconds timeout)
{
    return read_until(
        [&] {
            // A drawing counts from its first rectangle on, so the last one's box may still grow
            // with a later read().
            return std::count_if(seen_.begin(), seen_.end(),
                                 [](const Seen& s) { return s.kind == Seen::Kind::drawing; }) >= count;
        },
        timeout);
}

template <class Done> bool SyncWatch::read_until(Done&& done, std::chrono::milliseconds timeout)
{
    const Deadline deadline(timeout);
    while (true) {
        // Reading and testing come before the deadline check, so even a zero timeout gets one full
        // look.
        read();
        if (done()) {
            return true;
        }
        const std::chrono::milliseconds left = deadline.left();
        if (left.count() <= 0) {
            return false;
        }
        // read() has emptied Xlib's queue, so anything new must come through the socket. The wait
        // is cut to 100 ms at most, and poll's result can be ignored because the loop reads again
        // either way.
        pollfd p{ConnectionNumber(conn_.get()), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
}

std::string SyncWatch::describe() const
{
    std::string text;
    for (const Seen& s : seen_) {
        text += "  " + s.describe() + "\n";
    }
    return text;
}

} // namespace e2e
