/*
 * Turns X damage events into a running frame count and into timed waits for the next frame. The
 * waits share one loop: drain Xlib's queue through read_queued, test the condition, then sleep in
 * wait_readable until events arrive or the deadline passes. The state lives in watch_, so events
 * drained by one method also count for the others.
 */
#include "harness/damage_probe.hpp"

#include <poll.h>

#include <stdexcept>

namespace e2e {

namespace {

// Taking error by reference matters: the begin call in the same argument list fills it before this
// body reads it.
void must_begin(bool begun, const std::string& error)
{
    if (!begun) {
        throw std::runtime_error(error);
    }
}

} // namespace

DamageProbe::DamageProbe(const std::string& display, Window window, int level) : conn_(display)
{
    std::string error;
    must_begin(begin_window_watch(watch_, conn_, window, level, error), error);
}

DamageProbe::DamageProbe(const std::string& display) : conn_(display)
{
    std::string error;
    must_begin(begin_frame_watch(watch_, conn_, error), error);
}

std::optional<Window> DamageProbe::attach_to_new_window(std::chrono::milliseconds timeout)
{
    const Deadline deadline(timeout);
    while (true) {
        read_queued();
        if (watch_.first_created != None) {
            return watch_.first_created;
        }
        const std::chrono::milliseconds left = deadline.left();
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // Sleeps in slices, so 250 ms left becomes at most 100, 100 and 50. The result can be
        // ignored because the loop reads the queue again either way.
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

bool DamageProbe::wait_readable(std::chrono::milliseconds timeout)
{
    // Events Xlib has already taken off the socket would not wake poll, so its queue is checked
    // first. XPending also flushes buffered requests.
    if (XPending(conn_) > 0) {
        return true;
    }
    pollfd p{ConnectionNumber(conn_.get()), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

bool DamageProbe::read_queued()
{
    bool any = false;
    XEvent e;
    while (XPending(conn_) > 0) {
        XNextEvent(conn_, &e);
        if (frame_watch_event(watch_, e) == FrameEvent::frame) {
            any = true;
            // Overwritten by each frame in the batch, so it ends as the read time of the last one.
            last_report_ns_ = monotonic_ns();
        }
    }
    return any;
}

std::optional<DamageProbe::Report> DamageProbe::next(std::chrono::milliseconds timeout)
{
    const Deadline deadline(timeout);
    while (true) {
        // Several queued frames give one Report, carrying the times of the last.
        if (read_queued()) {
            acknowledge_frames(watch_);
            return Report{last_report_ns_, watch_.last_frame_time};
        }
        const std::chrono::milliseconds left = deadline.left();
        if (left.count() <= 0) {
            return std::nullopt;
        }
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

int DamageProbe::sync_frames()
{
    // Passing False keeps the queued events; True would discard reports not yet counted.
    XSync(conn_, False);
    read_queued();
    return watch_.frames;
}

bool DamageProbe::wait_until_frame(int n, std::chrono::milliseconds timeout)
{
    const Deadline deadline(timeout);
    while (true) {
        read_queued();
        // Tested before the deadline, so a count already reached succeeds even with a zero
        // timeout.
        if (watch_.frames >= n) {
            return true;
        }
        const std::chrono::milliseconds left = deadline.left();
        if (left.count() <= 0) {
            return false;
        }
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

std::optional<DamageProbe::Frame>
DamageProbe::capture_next(std::chrono::milliseconds timeout,
                          const std::function<void(Display*)>& while_grabbed)
{
    // The target is set before the queue is read, so a frame already waiting there satisfies it.
    if (!wait_until_frame(watch_.frames + 1, timeout)) {
        return std::nullopt;
    }
    XGrabServer(conn_);
    // After this round trip every report of a request that landed before
    // the grab is in our queue, and nothing can land until the ungrab.
    XSync(conn_, False);
    read_queued();
    Frame frame;
    // Can exceed the frame waited for: if frame 4 was awaited and 5 landed before the grab, number
    // is 5, matching the image.
    frame.number = watch_.frames;
    frame.image = screenshot(conn_, watch_.window);
    if (while_grabbed) {
        while_grabbed(conn_);
    }
    // The ungrab is only buffered until the XSync below sends it and waits for the server to
    // handle it.
    XUngrabServer(conn_);
    XSync(conn_, False);
    return frame;
}

} // namespace e2e
