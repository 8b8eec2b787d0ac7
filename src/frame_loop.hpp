#pragma once

#include <chrono>
#include <thread>

#include "scene/ball_table.hpp"
#include "shell/shell.hpp"

// The time a frame takes at least: one thirty-third of a second, truncated
// to whole nanoseconds.
inline constexpr std::chrono::nanoseconds frame_target{30'303'030};

inline constexpr Color background{1.0f, 1.0f, 1.0f, 1.0f};

// Linux may end a sleep up to 50 us late by default (timer slack) to batch
// wake-ups; each late wake-up of the pacing sleep lengthens a frame, so this
// asks for wake-ups on time. Threads started later inherit it.
void ask_for_punctual_wake_ups();

struct SteadyClock {
    std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) const { std::this_thread::sleep_for(duration); }
};

// Everything the frame loop keeps between frames.
struct FrameLoop {
    bool started = false;
    PointCollection scene;
    float last_width = 0.0f;
    float last_height = 0.0f;
    std::chrono::steady_clock::time_point frame_mark;
};

// How long to sleep when elapsed has gone by since the last frame mark:
// the rest of target, or nothing once target is used up.
std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds target);

// Moves every home by the change of the logo offset between the two sizes
// and puts each ball on its new home; scale, velocity and targets stay.
void recentre(PointCollection& scene, float old_width, float old_height, float new_width, float new_height);

// One frame: re-centre if the area changed, feed the pointer, clear, step
// the physics, draw every ball, and sleep out the rest of the frame
// target. Shell offers drawing_area_size, pointer_position, clear and
// draw_circle; Clock offers now() and sleep_for().
template <typename ShellT, typename Clock> void run_frame(FrameLoop& loop, ShellT& shell, Clock& clock)
{
    // One read of the size per frame: on the first frame it sets up the
    // scene and the last size, so nothing is re-centred then.
    const AreaSize size = drawing_area_size(shell);
    if (!loop.started) {
        loop.scene = create_zintar_balls(size.width, size.height);
        loop.last_width = size.width;
        loop.last_height = size.height;
        loop.frame_mark = clock.now();
        loop.started = true;
    }

    if (size.width != loop.last_width || size.height != loop.last_height) {
        recentre(loop.scene, loop.last_width, loop.last_height, size.width, size.height);
    }
    loop.last_width = size.width;
    loop.last_height = size.height;

    const PointerPosition pointer = pointer_position(shell);
    loop.scene.mouse_pos = {pointer.x, pointer.y, 0.0f};

    clear(shell, background);
    loop.scene.update();
    for (const Point& ball : loop.scene.points) {
        draw_circle(shell, ball.current_pos.x, ball.current_pos.y, ball.radius, ball.color);
    }

    const std::chrono::nanoseconds rest = pacing_sleep(clock.now() - loop.frame_mark, frame_target);
    if (rest > std::chrono::nanoseconds::zero()) {
        clock.sleep_for(rest);
    }
    loop.frame_mark = clock.now();
}
