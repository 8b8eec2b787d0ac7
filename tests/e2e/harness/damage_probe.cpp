#include "harness/damage_probe.hpp"

#include <poll.h>
#include <time.h>

#include <stdexcept>

namespace e2e {

std::int64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

int damage_event_base(Display* dpy)
{
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(dpy, &event_base, &error_base)) {
        throw std::runtime_error("the X server has no DAMAGE extension");
    }
    int major = 1;
    int minor = 1;
    XDamageQueryVersion(dpy, &major, &minor);
    return event_base;
}

} // namespace

DamageProbe::DamageProbe(const std::string& display, Window window, int level)
    : conn_(display), window_(window), event_base_(damage_event_base(conn_))
{
    damage_ = XDamageCreate(conn_, window_, level);
    XSync(conn_, False);
}

DamageProbe::DamageProbe(const std::string& display) : conn_(display), event_base_(damage_event_base(conn_))
{
    XSelectInput(conn_, DefaultRootWindow(conn_.get()), SubstructureNotifyMask);
    XSync(conn_, False);
}

DamageProbe::~DamageProbe()
{
    if (damage_ != 0) {
        // The damage object dies with its window; destroying it again then
        // only gives a recorded, ignored BadDamage.
        XDamageDestroy(conn_, damage_);
        XSync(conn_, False);
    }
}

std::optional<Window> DamageProbe::attach_to_new_window(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    XEvent e;
    while (true) {
        while (XPending(conn_) > 0) {
            XNextEvent(conn_, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(conn_.get())) {
                window_ = e.xcreatewindow.window;
                damage_ = XDamageCreate(conn_, window_, XDamageReportRawRectangles);
                XSelectInput(conn_, DefaultRootWindow(conn_.get()), NoEventMask);
                XSync(conn_, False);
                return window_;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

bool DamageProbe::wait_readable(std::chrono::milliseconds timeout)
{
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
        if (e.type != event_base_ + XDamageNotify) {
            continue;
        }
        const auto& d = *reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (d.damage != damage_) {
            continue;
        }
        any = true;
        last_report_ns_ = monotonic_ns();
        last_report_ms_ = d.timestamp;
        // Raw reports split one request's region over several events; the
        // last one says no more follow.
        frames_ += d.more ? 0 : 1;
    }
    return any;
}

std::optional<DamageProbe::Report> DamageProbe::next(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (read_queued()) {
            // Subtracting re-arms NonEmpty reporting for the next swap.
            XDamageSubtract(conn_, damage_, None, None);
            XFlush(conn_);
            return Report{last_report_ns_, last_report_ms_};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

int DamageProbe::sync_frames()
{
    XSync(conn_, False);
    read_queued();
    return frames_;
}

bool DamageProbe::wait_until_frame(int n, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        read_queued();
        if (frames_ >= n) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        wait_readable(std::min(left, std::chrono::milliseconds(100)));
    }
}

std::optional<DamageProbe::Frame> DamageProbe::capture_next(std::chrono::milliseconds timeout,
                                                            const std::function<void(Display*)>& while_grabbed)
{
    if (!wait_until_frame(frames_ + 1, timeout)) {
        return std::nullopt;
    }
    XGrabServer(conn_);
    // After this round trip every report of a request that landed before
    // the grab is in our queue, and nothing can land until the ungrab.
    XSync(conn_, False);
    read_queued();
    Frame frame;
    frame.number = frames_;
    frame.image = screenshot(conn_, window_);
    if (while_grabbed) {
        while_grabbed(conn_);
    }
    XUngrabServer(conn_);
    XSync(conn_, False);
    return frame;
}

} // namespace e2e
