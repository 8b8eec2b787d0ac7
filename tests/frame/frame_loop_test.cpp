// The frame loop against a fake shell and a fake clock: no X server.

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <thread>
#include <vector>

#include "frame_loop.hpp"
#include "scene/hex_color.hpp"

namespace {

using std::chrono::nanoseconds;

struct DrawnCircle {
    float x, y, radius;
    Color color;
};

struct FakeShell {
    AreaSize size{800.0f, 600.0f};
    mutable int size_reads = 0;
    PointerPosition pointer{0.0f, 0.0f};
    int clears = 0;
    std::vector<DrawnCircle> circles; // this frame's, cleared by clear()
};

AreaSize drawing_area_size(const FakeShell& shell)
{
    ++shell.size_reads;
    return shell.size;
}
PointerPosition pointer_position(const FakeShell& shell)
{
    return shell.pointer;
}
void clear(FakeShell& shell, const Color& color)
{
    EXPECT_EQ(color.r + color.g + color.b + color.a, 4.0f);
    ++shell.clears;
    shell.circles.clear();
}
void draw_circle(FakeShell& shell, float x, float y, float radius, const Color& color)
{
    shell.circles.push_back({x, y, radius, color});
}

// Time moves only when the loop sleeps or the test says the frame's work
// took some time.
struct FakeClock {
    std::chrono::steady_clock::time_point time{std::chrono::seconds(1000)};
    nanoseconds work_per_frame{0};
    std::vector<nanoseconds> sleeps;
    std::vector<std::chrono::steady_clock::time_point> marks;

    std::chrono::steady_clock::time_point now()
    {
        marks.push_back(time);
        return time;
    }
    void sleep_for(nanoseconds duration)
    {
        sleeps.push_back(duration);
        time += duration;
    }
};

// Runs one frame, the shell and presentation having taken `work` first.
void frame(FrameLoop& loop, FakeShell& shell, FakeClock& clock)
{
    clock.time += clock.work_per_frame;
    run_frame(loop, shell, clock);
}

} // namespace

TEST(FrameLoop, FirstFrameCreatesTheCentredSceneAndDrawsEveryBallAtRadiusOne)
{
    FrameLoop loop;
    FakeShell shell;
    FakeClock clock;
    run_frame(loop, shell, clock);
    ASSERT_EQ(loop.scene.points.size(), 65u);
    EXPECT_EQ(loop.scene.points[0].home_pos.x, 422.0f);
    EXPECT_EQ(loop.scene.points[0].home_pos.y, 313.0f);
    EXPECT_EQ(loop.last_width, 800.0f);
    EXPECT_EQ(loop.last_height, 600.0f);
    EXPECT_EQ(frame_target, nanoseconds(30'303'030));
    EXPECT_EQ(shell.size_reads, 1) << "the first frame reads the size once, as every frame does";
    EXPECT_EQ(shell.clears, 1);
    ASSERT_EQ(shell.circles.size(), 65u);
    for (std::size_t i = 0; i < 65; ++i) {
        EXPECT_EQ(shell.circles[i].radius, 1.0f) << i;
        EXPECT_EQ(shell.circles[i].x, loop.scene.points[i].current_pos.x);
        EXPECT_EQ(shell.circles[i].color.r, hex_to_color(ball_table[i].colour).r);
    }
    // The mark was just taken at creation, so the first frame sleeps (almost)
    // the whole interval.
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], nanoseconds(30'303'030));
}

TEST(FrameLoop, PacingSleepsTheRestOfTheInterval)
{
    struct Case {
        nanoseconds elapsed;
        nanoseconds sleep;
    };
    const Case cases[] = {
        {nanoseconds(0), nanoseconds(30'303'030)},          {nanoseconds(1), nanoseconds(30'303'029)},
        {nanoseconds(10'000'000), nanoseconds(20'303'030)}, {nanoseconds(30'303'029), nanoseconds(1)},
        {nanoseconds(30'303'030), nanoseconds(0)},          {nanoseconds(45'000'000), nanoseconds(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pacing_sleep(c.elapsed, frame_target), c.sleep) << c.elapsed.count();
    }
}

// The pacing sleep ends on time, not up to the default slack (50 us) late.
TEST(FrameLoop, WakeUpsAreAskedForWithATimerSlackOf1Nanosecond)
{
    // In a thread of its own: the slack is per thread, and the other tests'
    // thread keeps the default, which a new thread starts with.
    int before = -1;
    int after = -1;
    std::thread([&] {
        before = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
        ask_for_punctual_wake_ups();
        after = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    }).join();
    ASSERT_NE(before, 1) << "the slack was 1 ns already: nothing to tell apart";
    EXPECT_EQ(after, 1);
}

TEST(FrameLoop, MarksAreAtLeastOneIntervalApartAndSlowFramesDoNotSleep)
{
    for (nanoseconds work :
         {nanoseconds(0), nanoseconds(12'000'000), nanoseconds(30'303'030), nanoseconds(50'000'000)}) {
        FrameLoop loop;
        FakeShell shell;
        FakeClock clock;
        clock.work_per_frame = work;
        std::vector<std::chrono::steady_clock::time_point> marks;
        for (int i = 0; i < 5; ++i) {
            frame(loop, shell, clock);
            marks.push_back(loop.frame_mark);
        }
        for (std::size_t i = 1; i < marks.size(); ++i) {
            const nanoseconds gap = marks[i] - marks[i - 1];
            EXPECT_EQ(gap, std::max(work, frame_target)) << "work " << work.count();
        }
        if (work >= frame_target) {
            // Only the first frame (mark taken at creation) may sleep.
            EXPECT_LE(clock.sleeps.size(), 1u) << "work " << work.count();
        }
    }
}

TEST(FrameLoop, PointerIsFedToThePhysics)
{
    FrameLoop loop;
    FakeShell shell;
    FakeClock clock;
    run_frame(loop, shell, clock);
    shell.pointer = {410.0f, 300.0f};
    run_frame(loop, shell, clock);
    EXPECT_EQ(loop.scene.mouse_pos.x, 410.0f);
    EXPECT_EQ(loop.scene.mouse_pos.y, 300.0f);
    EXPECT_EQ(loop.scene.mouse_pos.z, 0.0f);
    // Row 1's home (422, 313) is within reach: it is pushed off home.
    EXPECT_NE(loop.scene.points[0].current_pos.x, loop.scene.points[0].home_pos.x);
}

TEST(FrameLoop, ResizeMovesHomesAndPutsBallsOnThem)
{
    struct Case {
        AreaSize to;
        float dx, dy;
    };
    const Case cases[] = {
        {{1000.0f, 700.0f}, 100.0f, 50.0f},
        {{800.0f, 900.0f}, 0.0f, 150.0f}, // height only: every home x stays
        {{10.0f, 10.0f}, -395.0f, -295.0f},
        {{801.0f, 600.0f}, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        FrameLoop loop;
        FakeShell shell;
        FakeClock clock;
        for (int i = 0; i < 3; ++i) {
            run_frame(loop, shell, clock);
        }
        // Push the logo around a little so positions differ from homes.
        shell.pointer = {400.0f, 290.0f};
        run_frame(loop, shell, clock);
        const PointCollection before = loop.scene;

        shell.size = c.to;
        loop.scene.mouse_pos = {-1000, -1000, 0};
        recentre(loop.scene, 800.0f, 600.0f, c.to.width, c.to.height);
        for (std::size_t i = 0; i < before.points.size(); ++i) {
            const Point& was = before.points[i];
            const Point& now = loop.scene.points[i];
            EXPECT_EQ(now.home_pos.x, was.home_pos.x + c.dx) << i;
            EXPECT_EQ(now.home_pos.y, was.home_pos.y + c.dy) << i;
            EXPECT_EQ(now.current_pos.x, now.home_pos.x) << i;
            EXPECT_EQ(now.current_pos.y, now.home_pos.y) << i;
            EXPECT_EQ(now.current_pos.z, was.current_pos.z) << i;
            EXPECT_EQ(now.velocity.x, was.velocity.x) << i;
            EXPECT_EQ(now.velocity.y, was.velocity.y) << i;
            EXPECT_EQ(now.velocity.z, was.velocity.z) << i;
            EXPECT_EQ(now.target_pos.x, was.target_pos.x) << i;
            EXPECT_EQ(now.radius, was.radius) << i;
        }
    }
}

TEST(FrameLoop, FrameRecentresBeforeStepping)
{
    // Either side changing alone is a change of size.
    const AreaSize sizes[] = {{1000.0f, 700.0f}, {1000.0f, 600.0f}, {800.0f, 700.0f}};
    for (const AreaSize to : sizes) {
        FrameLoop loop;
        FakeShell shell;
        FakeClock clock;
        for (int i = 0; i < 400; ++i) {
            run_frame(loop, shell, clock);
        }
        shell.size = to;
        run_frame(loop, shell, clock);
        EXPECT_EQ(loop.last_width, to.width);
        EXPECT_EQ(loop.last_height, to.height);
        // Settled balls land on their new homes and the step that follows
        // keeps them there: drawn at the new place in the same frame.
        const float offset_x = to.width * 0.5f - 180.0f;
        const float offset_y = to.height * 0.5f - 65.0f;
        for (std::size_t i = 0; i < 65; ++i) {
            EXPECT_EQ(shell.circles[i].x, ball_table[i].x + offset_x)
                << to.width << "x" << to.height << ", " << i;
            EXPECT_EQ(shell.circles[i].y, ball_table[i].y + offset_y)
                << to.width << "x" << to.height << ", " << i;
        }
    }
}

TEST(FrameLoop, UnchangedSizeChangesNothing)
{
    FrameLoop loop;
    FakeShell shell;
    FakeClock clock;
    run_frame(loop, shell, clock);
    shell.pointer = {400.0f, 290.0f};
    for (int i = 0; i < 5; ++i) {
        run_frame(loop, shell, clock);
    }
    // With the size unchanged, pushed balls stay where the physics put them.
    PointCollection expected = loop.scene;
    expected.update();
    run_frame(loop, shell, clock);
    for (std::size_t i = 0; i < 65; ++i) {
        EXPECT_EQ(loop.scene.points[i].current_pos.x, expected.points[i].current_pos.x) << i;
        EXPECT_EQ(loop.scene.points[i].home_pos.x, expected.points[i].home_pos.x) << i;
    }
}
