#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "harness/image.hpp"
#include "harness/x_client.hpp"
#include "kit/clock.hpp" // monotonic_ns
#include "kit/frame_watch.hpp"

namespace e2e {

// Counts the program's frames from a connection of its own, with the kit's
// frame watch (kit/frame_watch.hpp): under Xvfb every buffer swap of the
// program is one drawing request into its window.
class DamageProbe {
  public:
    // Watches an existing window. level: XDamageReportNonEmpty (one report
    // per swap as long as each is acknowledged at once) or
    // XDamageReportRawRectangles (one report per drawing request).
    DamageProbe(const std::string& display, Window window, int level);
    // Watches every top-level window from its creation, before it can draw;
    // the program's is the first one mapped.
    explicit DamageProbe(const std::string& display);
    DamageProbe(const DamageProbe&) = delete;
    DamageProbe& operator=(const DamageProbe&) = delete;

    Display* display() const { return conn_.get(); }
    Window window() const { return watch_.window; }

    // Waits for the first top-level window to be created (watched since);
    // nullopt on timeout.
    std::optional<Window> attach_to_new_window(std::chrono::milliseconds timeout);

    struct Report {
        std::int64_t monotonic_ns = 0; // CLOCK_MONOTONIC when it was read
        unsigned long server_ms = 0;   // the server's timestamp
    };
    // The next report, acknowledged at once; nullopt on timeout.
    std::optional<Report> next(std::chrono::milliseconds timeout);

    // Frames (drawing requests) reported so far.
    int frames() const { return watch_.frames; }
    // Frames reported up to now, after a round trip to the server.
    int sync_frames();
    // Reads reports until frames() >= n; false on timeout.
    bool wait_until_frame(int n, std::chrono::milliseconds timeout);

    struct Frame {
        int number = 0; // frames() when it was taken: 1 is the first swap
        Image image;
    };
    // Waits for the next frame, grabs the server so the program cannot draw
    // again, counts the frames that landed before the grab and takes a
    // screenshot; while_grabbed (if any) then runs on this connection, the
    // only one the server serves until the grab ends. nullopt on timeout.
    std::optional<Frame> capture_next(std::chrono::milliseconds timeout,
                                      const std::function<void(Display*)>& while_grabbed = {});

  private:
    bool wait_readable(std::chrono::milliseconds timeout);
    // Reads queued events; counts the frames among them. True when a frame
    // was read.
    bool read_queued();

    XConnection conn_;
    FrameWatch watch_;
    std::int64_t last_report_ns_ = 0;
};

} // namespace e2e
