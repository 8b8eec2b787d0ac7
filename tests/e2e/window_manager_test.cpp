// The program under real window managers: openbox, which resizes
// interactively with _NET_WM_SYNC_REQUEST, and metacity, GNOME's classic
// one. Each runs on the test's Xvfb from before the program starts.

#include "program_support.hpp"

#include "harness/sync_watch.hpp"
#include "harness/wait.hpp"
#include "harness/window_manager.hpp"
#include "named_cases.hpp"
// clang-format off
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

struct ManagerCase {
    const char* name;
    std::vector<std::string> command;
};

ZB_PRINT_CASE_AS_ITS_NAME(ManagerCase)

const ManagerCase openbox{"openbox", {"openbox", "--sm-disable"}};
const ManagerCase metacity{"metacity", {"metacity", "--sm-disable"}};

// The program started under a window manager, its window managed and shown.
class Managed {
  public:
    explicit Managed(const ManagerCase& manager)
        : session_([&] {
              Launch launch;
              launch.screen = {1280, 1024, true};
              launch.before_program = [this, &manager](XConnection& x, const std::string& display) {
                  manager_.emplace(manager.command, display, x);
              };
              return launch;
          }())
    {
        // Reparented by the manager, the window is no child of the root:
        // it is the first window created after the manager came up.
        window_ = session_.created_window();
        if (window_ != None &&
            !poll_until([&] { return geometry(session_.x(), window_).viewable; }, time_for_frames(1))) {
            const auto pid = get_property(session_.x(), window_, session_.x().atom("_NET_WM_PID"));
            ADD_FAILURE() << "the window manager did not show window 0x" << std::hex << window_ << std::dec
                          << (pid ? " (the program's)" : " (not the program's)")
                          << "; the manager's log: " << manager_->log();
            window_ = None;
        }
    }
    Managed(const Managed&) = delete;
    Managed& operator=(const Managed&) = delete;

    Session& session() { return session_; }
    WindowManager& manager() { return *manager_; }
    Window window() const { return window_; }

  private:
    std::optional<WindowManager> manager_; // outlives the session
    Session session_;
    Window window_ = None;
};

bool is_the_programs(Session& session, Window w)
{
    const auto pid = get_property(session.x(), w, session.x().atom("_NET_WM_PID"));
    return pid && pid->items == std::vector<long>{session.program().pid()};
}

void close_through_the_manager(Managed& managed)
{
    Session& session = managed.session();
    const auto asked = monotonic_now();
    request_close(session.x(), managed.window());
    EXPECT_TRUE(run_ends(session, clean_end, {asked, scaled(10s), "the manager was asked to close it"}));
}

// The logo at rest in the middle of the window at its size now.
testing::AssertionResult shows_the_logo_centred(Session& session, Window w, const std::string& label)
{
    const WindowGeometry g = geometry(session.x(), w);
    const int now = session.frames().sync_frames();
    const auto frame = frame_at_least(session, now + 2);
    if (!frame) {
        return testing::AssertionFailure() << label << ": no frame";
    }
    return is_home_logo(*frame, view_at_scale(g.width, g.height, 1.0f), label);
}

class UnderAWindowManager : public testing::TestWithParam<ManagerCase> {};

TEST_P(UnderAWindowManager, OpensResizesWithTheLogoCentredAndClosesWithStatus0)
{
    Managed managed(GetParam());
    const Window w = managed.window();
    ASSERT_NE(w, None);
    Session& session = managed.session();
    ASSERT_TRUE(is_the_programs(session, w)) << "the first window made is not the program's";
    const WindowGeometry opened = geometry(session.x(), w);
    EXPECT_EQ(opened.width, 800);
    EXPECT_EQ(opened.height, 600);
    Tracker tracker = tracker_from_start();
    const auto settled = settled_logo_frame(session, tracker);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(is_home_logo(*settled, tracker.view(), "opened"));

    // A resize the window manager carries out (the request is redirected to
    // it).
    resize_window(session.x(), w, 1000, 700);
    ASSERT_TRUE(poll_until(
        [&] {
            const WindowGeometry g = geometry(session.x(), w);
            return g.width == 1000 && g.height == 700;
        },
        time_for_frames(1)))
        << "not resized; the manager's log: " << managed.manager().log();
    EXPECT_TRUE(shows_the_logo_centred(session, w, "resized"));

    close_through_the_manager(managed);
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderAWindowManager, testing::Values(openbox, metacity), by_case_name);

// Each time the counter moves, the frame presented just before it is a
// whole frame at the window's size then.
void expect_each_counter_move_after_a_whole_frame(const std::vector<SyncWatch::Seen>& seen,
                                                  const std::string& all)
{
    using Kind = SyncWatch::Seen::Kind;
    int moves = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].kind != Kind::counter) {
            continue;
        }
        ++moves;
        std::optional<std::size_t> configure;
        std::optional<std::size_t> drawing;
        for (std::size_t k = i; k-- > 0;) {
            if (!drawing && seen[k].kind == Kind::drawing) {
                drawing = k;
            }
            if (!configure && seen[k].kind == Kind::configure) {
                configure = k;
            }
        }
        ASSERT_TRUE(drawing) << "the counter moved (event " << i << ") before any frame; seen:\n" << all;
        const SyncWatch::Seen& d = seen[*drawing];
        if (configure) {
            const SyncWatch::Seen& c = seen[*configure];
            EXPECT_GT(*drawing, *configure) << "event " << i << ": no frame since the last configure; seen:\n"
                                            << all;
            EXPECT_TRUE(d.width == c.width && d.height == c.height)
                << "event " << i << ": the frame is not of the size configured; seen:\n"
                << all;
        }
        EXPECT_TRUE(d.area.x == 0 && d.area.y == 0 && d.area.width == d.width && d.area.height == d.height)
            << "event " << i << ": the frame before the counter moved is not whole; seen:\n"
            << all;
    }
    EXPECT_GT(moves, 0) << "the window manager never moved the counter: no sync request; seen:\n" << all;
}

// openbox sends a sync request before each step of an interactive resize and
// waits for the counter before the next: the window grows by the pointer's
// steps, and each step's counter comes after a whole frame of that step.
TEST(Openbox, AnInteractiveResizeWaitsForAFrameOfEachNewSize)
{
    Managed managed(openbox);
    const Window w = managed.window();
    ASSERT_NE(w, None);
    Session& session = managed.session();
    ASSERT_TRUE(is_the_programs(session, w));
    Tracker tracker = tracker_from_start();
    ASSERT_TRUE(settled_logo_frame(session, tracker));
    const auto counter = get_property(session.x(), w, session.x().atom("_NET_WM_SYNC_REQUEST_COUNTER"));
    ASSERT_TRUE(counter && counter->items.size() == 1);
    // openbox counts its requests up by one.
    SyncWatch watch(session.server().display(), w, static_cast<XSyncCounter>(counter->items[0]), 1, 1);

    // Alt and the right button dragged from near the bottom-right corner:
    // openbox's own binding for resizing from the nearest corner. The
    // program sees none of it (openbox holds the grab).
    Display* dpy = session.x();
    const WindowGeometry g = geometry(dpy, w);
    int x = g.x + g.width - 20;
    int y = g.y + g.height - 20;
    // Once openbox has made it the active window, it has done managing it.
    ASSERT_TRUE(poll_until(
        [&] {
            const auto active = get_property(dpy, session.x().root(), session.x().atom("_NET_ACTIVE_WINDOW"));
            return active && active->items == std::vector<long>{static_cast<long>(w)};
        },
        time_for_frames(1)))
        << "openbox never made the window active";
    move_pointer(dpy, x, y);
    constexpr long size_bottom_right = 4;
    XEvent start = client_message(dpy, w, "_NET_WM_MOVERESIZE", {x, y, size_bottom_right, 0, 1});
    XSendEvent(dpy, session.x().root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &start);
    XSync(dpy, False);
    // openbox follows the pointer from here; it follows a first move only
    // once it has taken the pointer, so that move is made until it resizes.
    ASSERT_TRUE(poll_until(
        [&] {
            move_pointer(dpy, x + 1, y);
            move_pointer(dpy, x, y);
            return geometry(dpy, w).width != g.width;
        },
        time_for_frames(1), std::chrono::milliseconds(200)))
        << "openbox never started the resize; its log: " << managed.manager().log();
    constexpr int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        x += 40;
        y += 30;
        move_pointer(dpy, x, y);
        const int width = g.width + 40 * step;
        const int height = g.height + 30 * step;
        const bool resized = poll_until(
            [&] {
                const WindowGeometry now = geometry(dpy, w);
                return now.width == width && now.height == height;
            },
            time_for_frames(2));
        const WindowGeometry now = geometry(dpy, w);
        ASSERT_TRUE(resized) << "step " << step << " did not resize the window to " << width << "x" << height
                             << " (it is " << now.width << "x" << now.height
                             << "); openbox's log: " << managed.manager().log() << "; seen:\n"
                             << watch.describe();
    }
    // A click ends the resize where it is (openbox holds the pointer).
    press_button(dpy, Button1);
    release_button(dpy, Button1);

    ASSERT_TRUE(watch.wait_for_drawings(1, time_for_frames(1)));
    // The last step's counter follows its frame.
    const WindowGeometry last = geometry(dpy, w);
    std::this_thread::sleep_for(scaled(500ms));
    watch.read();
    expect_each_counter_move_after_a_whole_frame(watch.seen(), watch.describe());
    EXPECT_TRUE(shows_the_logo_centred(session, w, "after the drag"));
    EXPECT_EQ(last.width, g.width + 40 * steps);
    close_through_the_manager(managed);
}

} // namespace
} // namespace e2e
