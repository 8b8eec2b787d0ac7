#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/x_client.hpp"
#include "kit/frame_watch.hpp"

namespace e2e {

// Watches, on one connection of its own, what tells whether a window's
// _NET_WM_SYNC_REQUEST counter was set in time: the window's drawing
// (DAMAGE, one report per drawing request), its size (ConfigureNotify) and
// the counter's changes (an XSync alarm). The server sends all three in the
// order it did the things they report, so the sequence shows which frame
// was presented before the counter moved.
class SyncWatch {
  public:
    struct Seen {
        enum class Kind { drawing, configure, counter } kind;
        // drawing: the window's size then and the box of what was drawn;
        // configure: the new size; counter: the counter's new value.
        int width = 0;
        int height = 0;
        XRectangle area{};
        std::uint64_t value = 0;
        std::string describe() const;
    };

    // Watches window and counter from its own connection to display. The
    // counter is reported when it reaches first, then at each further step
    // (0: only once). A report comes where the server made the change only
    // while the alarm keeps up: so a counter that jumps gets step 0.
    SyncWatch(const std::string& display, Window window, XSyncCounter counter, std::uint64_t first,
              std::uint64_t step);
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;
    ~SyncWatch();

    Display* display() const { return conn_.get(); }
    // Reads whatever the server has sent (after a round trip when sync).
    void read(bool sync = true);
    // Reads until the counter reaches at least value; false on timeout.
    bool wait_for_counter(std::uint64_t value, std::chrono::milliseconds timeout);
    // Reads until count drawings are among what was seen; false on timeout.
    bool wait_for_drawings(int count, std::chrono::milliseconds timeout);
    const std::vector<Seen>& seen() const { return seen_; }
    // Forgets what was seen so far (read first).
    void forget() { seen_.clear(); }
    std::uint64_t counter_value();
    std::string describe() const;

  private:
    template <class Done> bool read_until(Done&& done, std::chrono::milliseconds timeout);

    XConnection conn_;
    Window window_;
    XSyncCounter counter_;
    FrameWatch frames_; // the window's drawing
    int sync_event_ = 0;
    XSyncAlarm alarm_ = 0;
    std::vector<Seen> seen_;
    bool drawing_open_ = false; // a raw report said more follow
};

std::uint64_t from_sync_value(const XSyncValue& value);
XSyncValue to_sync_value(std::uint64_t value);

// Sends window the window manager's _NET_WM_SYNC_REQUEST carrying value.
void send_sync_request(Display* dpy, Window window, std::uint64_t value);

} // namespace e2e
