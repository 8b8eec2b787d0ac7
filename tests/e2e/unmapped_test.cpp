// While its window is unmapped (iconified) the program runs no frames and
// waits for events without a timer; mapped again, it draws at once.

#include "program_support.hpp"

#include <cstdint>
#include <thread>

namespace e2e {
namespace {

TEST(Unmapped, NoWorkWhileUnmappedThenTheLogoAtOnceInTheSizeGivenMeanwhile)
{
    Launch launch;
    launch.screen = {1024, 768, true};
    Session session(launch);
    SettledOpening opening;
    ASSERT_TRUE(open_settled(session, opening, "before unmapping"));
    const Window w = opening.window;

    Display* dpy = session.x();
    unmap(dpy, w);
    EXPECT_TRUE(waits_without_drawing(session, "while unmapped"));

    // Resized while unmapped: the frames after mapping show the logo at rest
    // in the middle of the new size.
    resize_window(dpy, w, 1000, 700);
    // Mapping the window can itself count as one drawing (the server
    // exposing it, black: the window has no background); the program's
    // frames follow it.
    const int frames_before_map = session.frames().sync_frames();
    XMapWindow(dpy, w);
    XSync(dpy, False);
    const auto shown = frame_at_least(session, frames_before_map + 2);
    ASSERT_TRUE(shown) << "no frames after mapping the window again";
    EXPECT_TRUE(is_home_logo(*shown, view_at_scale(1000, 700, 1.0f), "mapped again"));

    // Drawing on, paced as before: frame after frame, never more than about
    // 33 a second. How many fewer a busy machine allows is its own affair.
    const std::int64_t start = monotonic_ns();
    const int start_frame = session.frames().sync_frames();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(session.frames().wait_until_frame(start_frame + 20, time_for_frames(20)))
        << "the program stopped drawing after the window was mapped again";
    const int frames = session.frames().sync_frames() - start_frame;
    const double seconds = static_cast<double>(monotonic_ns() - start) / 1e9;
    EXPECT_LE(frames, static_cast<int>(seconds * 33.0) + 2) << frames << " frames in " << seconds << " s";

    const auto closed = monotonic_now();
    send_delete_window(dpy, w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(10s), "the close request"}));
}

TEST(Unmapped, ACloseRequestWhileUnmappedEndsWithStatus0)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    Display* dpy = session.x();
    unmap(dpy, w);
    const auto closed = monotonic_now();
    send_delete_window(dpy, w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(10s), "the close request"}));
}

} // namespace
} // namespace e2e
