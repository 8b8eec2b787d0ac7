// The pointer: balls flee it and come home when it leaves; a button held
// from inside the window keeps them reacting with the pointer outside.

#include "program_support.hpp"

#include "kit/clock.hpp"
#include "named_cases.hpp"

namespace e2e {
namespace {

// Pointer moves are made right after a captured frame with the server
// grabbed; Tracker then knows the frame they take effect on to within one.

TEST(Input, BallsFleeThePointerAndComeHomeWhenItLeaves)
{
    Session session;
    ASSERT_NE(session.window(), None);
    Tracker tracker = tracker_from_start();
    const View view = tracker.view();

    const auto rest = settled_logo_frame(session, tracker);
    ASSERT_TRUE(rest);
    ASSERT_TRUE(tracker.matches(*rest, "at rest"));
    ASSERT_TRUE(is_home_logo(*rest, view, "at rest"));

    // Onto the first ball's home.
    const PointCollection logo = create_zintar_balls(view.logical_width, view.logical_height);
    const int px = static_cast<int>(logo.points[0].home_pos.x);
    const int py = static_cast<int>(logo.points[0].home_pos.y);
    const auto moved = next_frame(session, [&](Display* dpy) { move_pointer(dpy, px, py); });
    ASSERT_TRUE(moved);
    ASSERT_TRUE(tracker.matches(*moved, "pointer arrives"));
    tracker.pointer_after(moved->number, static_cast<float>(px), static_cast<float>(py));
    int changed = 0;
    for (int i = 0; i < 20; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tracker.matches(*frame, "pushed"));
        changed += compare(home_logo(view), frame->image).pixels > 0 ? 1 : 0;
    }
    EXPECT_GE(changed, 18) << "the logo hardly reacted to the pointer on it";

    // Away into the far corner, out of every ball's reach.
    const int far_x = view.physical_width - 1;
    const int far_y = view.physical_height - 1;
    ASSERT_GE(nearest_home(view, static_cast<float>(far_x), static_cast<float>(far_y)), pointer_reach);
    const auto left = next_frame(session, [&](Display* dpy) { move_pointer(dpy, far_x, far_y); });
    ASSERT_TRUE(left);
    ASSERT_TRUE(tracker.matches(*left, "pointer leaves"));
    tracker.pointer_after(left->number, static_cast<float>(far_x), static_cast<float>(far_y));
    for (int i = 0; i < 4; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tracker.matches(*frame, "returning"));
    }
    const auto back = settled_logo_frame(session, tracker);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tracker.matches(*back, "back home"));
    EXPECT_TRUE(is_home_logo(*back, view, "back home"));
}

// The same behaviour without following the trajectory frame by frame, for
// a rasteriser whose edge pixels may differ from the reference's while balls
// move (the ARM builds' software GL): at rest the logo is exact, with the
// pointer on a ball that ball leaves its home, and once the pointer is gone
// the logo is exactly at rest again. Waits go by time, not frame counts.
TEST(Input, PointerPushesABallThatComesHomeAfterIt)
{
    Session session;
    ASSERT_NE(session.window(), None);
    const View view = view_at_scale(800, 600, 1.0f);
    const Image home = home_logo(view);
    const auto wait_for_rest = [&](const char* label) {
        const auto deadline = monotonic_now() + time_for_frames(300);
        std::optional<DamageProbe::Frame> frame;
        do {
            frame = next_frame(session);
        } while (frame && compare(home, frame->image).pixels != 0 && monotonic_now() < deadline);
        ASSERT_TRUE(frame) << label << ": no frame";
        EXPECT_TRUE(is_home_logo(*frame, view, label));
    };
    wait_for_rest("at rest");

    const PointCollection logo = create_zintar_balls(view.logical_width, view.logical_height);
    const Point& ball = logo.points[0];
    // Just left of the ball's centre: it flees to the right (with the
    // pointer on its centre exactly, it would have nowhere to flee).
    move_pointer(session.x(), static_cast<int>(ball.home_pos.x) - 8, static_cast<int>(ball.home_pos.y));
    // Half a second of frames: the spring has pushed the ball well clear.
    const int seen = session.frames().sync_frames();
    ASSERT_TRUE(session.frames().wait_until_frame(seen + 16, time_for_frames(16)));
    const auto pushed = next_frame(session);
    ASSERT_TRUE(pushed);
    // The ball's disc at home, in window pixels: most of it is white now.
    int still_drawn = 0;
    int disc = 0;
    const int r = static_cast<int>(ball.radius);
    for (int dy = -r + 1; dy < r; ++dy) {
        for (int dx = -r + 1; dx < r; ++dx) {
            if (dx * dx + dy * dy >= (r - 1) * (r - 1)) {
                continue;
            }
            const int x = static_cast<int>(ball.home_pos.x) + dx;
            const int y = static_cast<int>(ball.home_pos.y) + dy;
            ++disc;
            still_drawn += home.at(x, y) == pushed->image.at(x, y) ? 1 : 0;
        }
    }
    EXPECT_LT(still_drawn * 2, disc) << "the ball under the pointer did not leave its home: " << still_drawn
                                     << " of " << disc << " pixels of its disc unchanged";

    move_pointer(session.x(), view.physical_width - 1, view.physical_height - 1);
    ASSERT_GE(nearest_home(view, static_cast<float>(view.physical_width - 1),
                           static_cast<float>(view.physical_height - 1)),
              pointer_reach);
    wait_for_rest("back home");
}

struct ButtonCase {
    const char* name;
    unsigned button;
    bool moves_pointer;
};

ZB_PRINT_CASE_AS_ITS_NAME(ButtonCase)

class Click : public testing::TestWithParam<ButtonCase> {};

// The pointer rests on the logo from before the program starts, so the
// program has heard of no position yet and keeps (0, 0). A click of buttons
// 1 to 3 tells it where the pointer is; the wheel (4) does not.
TEST_P(Click, ButtonsOneToThreeReportThePointerTheWheelDoesNot)
{
    const ButtonCase c = GetParam();
    Launch launch;
    const View view = view_at_scale(800, 600, 1.0f);
    const PointCollection logo = create_zintar_balls(view.logical_width, view.logical_height);
    launch.pointer_x = static_cast<int>(logo.points[0].home_pos.x);
    launch.pointer_y = static_cast<int>(logo.points[0].home_pos.y);
    Session session(launch);
    ASSERT_NE(session.window(), None);
    Tracker tracker = tracker_from_start();

    // Past the pop-in's first frames, untouched by the resting pointer.
    for (int n = 0; n < 5;) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        n = frame->number;
        ASSERT_TRUE(tracker.matches(*frame, "untouched"));
    }
    const auto clicked = next_frame(session, [&](Display* dpy) {
        press_button(dpy, c.button);
        release_button(dpy, c.button);
    });
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(tracker.matches(*clicked, "before click"));
    if (c.moves_pointer) {
        tracker.pointer_after(clicked->number, static_cast<float>(launch.pointer_x),
                              static_cast<float>(launch.pointer_y));
    }
    // The pushed and the untouched logo part within a frame or two; these
    // frames tell which the program drew.
    for (int i = 0; i < 20; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tracker.matches(*frame, "after click"));
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, Click,
                         testing::Values(ButtonCase{"left", 1, true}, ButtonCase{"middle", 2, true},
                                         ButtonCase{"right", 3, true}, ButtonCase{"wheel_up", 4, false},
                                         ButtonCase{"wheel_down", 5, false}),
                         by_case_name);

struct DragCase {
    const char* name;
    bool button_held;
};

// Test names and failure messages show the case's name, not its bytes.
ZB_PRINT_CASE_AS_ITS_NAME(DragCase)

class DragOutside : public testing::TestWithParam<DragCase> {};

// The window is shrunk to 500 x 300 so that a point just outside its right
// edge is within reach of the rightmost balls. With the button pressed
// inside and held, the pointer there still pushes them; without, the program
// hears nothing once the pointer has left and the logo stays at rest.
TEST_P(DragOutside, HeldButtonKeepsThePointerFollowed)
{
    const DragCase c = GetParam();
    Launch launch;
    launch.screen = {800, 600, true};
    Session session(launch);
    const Window w = session.window();
    ASSERT_NE(w, None);
    constexpr int width = 500;
    constexpr int height = 300;
    Tracker tracker = tracker_from_start();

    const auto first = next_frame(session, [&](Display* dpy) { resize_window(dpy, w, width, height); });
    ASSERT_TRUE(first);
    ASSERT_TRUE(tracker.matches(*first, "before resize"));
    tracker.resize_after(first->number, width, height);
    ASSERT_TRUE(session.frames().wait_until_frame(first->number + 1, time_for_frames(1)));
    const View view = view_at_scale(width, height, 1.0f);

    // A place inside the window out of every ball's reach, to rest the
    // pointer (and press the button) while the logo settles.
    const int inside_x = width - 1;
    const int inside_y = height - 1;
    ASSERT_GE(nearest_home(view, static_cast<float>(inside_x), static_cast<float>(inside_y)), pointer_reach);
    const auto placed = next_frame(session, [&](Display* dpy) {
        move_pointer(dpy, inside_x, inside_y);
        if (c.button_held) {
            press_button(dpy, 1);
        }
    });
    ASSERT_TRUE(placed);
    ASSERT_TRUE(tracker.matches(*placed, "pointer placed"));
    tracker.pointer_after(placed->number, static_cast<float>(inside_x), static_cast<float>(inside_y));
    for (int i = 0; i < 4; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tracker.matches(*frame, "settling"));
    }
    const auto rest = settled_logo_frame(session, tracker);
    ASSERT_TRUE(rest);
    ASSERT_TRUE(tracker.matches(*rest, "at rest"));
    ASSERT_TRUE(is_home_logo(*rest, view, "at rest"));

    // Just right of the window, level with the rightmost ball.
    const PointCollection logo = create_zintar_balls(view.logical_width, view.logical_height);
    const Point* rightmost = &logo.points[0];
    for (const Point& p : logo.points) {
        rightmost = p.home_pos.x > rightmost->home_pos.x ? &p : rightmost;
    }
    const int outside_x = width + 20;
    const int outside_y = static_cast<int>(rightmost->home_pos.y);
    ASSERT_LT(nearest_home(view, static_cast<float>(outside_x), static_cast<float>(outside_y)),
              pointer_reach - 20);
    const auto out = next_frame(session, [&](Display* dpy) { move_pointer(dpy, outside_x, outside_y); });
    ASSERT_TRUE(out);
    ASSERT_TRUE(tracker.matches(*out, "pointer leaves"));
    if (c.button_held) {
        tracker.pointer_after(out->number, static_cast<float>(outside_x), static_cast<float>(outside_y));
    }
    int changed = 0;
    for (int i = 0; i < 30; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tracker.matches(*frame, "pointer outside"));
        changed += compare(home_logo(view), frame->image).pixels > 0 ? 1 : 0;
    }
    if (c.button_held) {
        EXPECT_GE(changed, 25) << "the balls near the pointer outside did not react";
        release_button(session.x(), 1);
    } else {
        EXPECT_EQ(changed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, DragOutside,
                         testing::Values(DragCase{"button_held", true}, DragCase{"no_button", false}),
                         by_case_name);

} // namespace
} // namespace e2e
