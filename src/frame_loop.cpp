/*
 * Supplies the frame loop's parts that need neither shell nor clock: the timer slack request, the
 * pacing sum and the shift after a resize.
 */
#include "frame_loop.hpp"

#include <sys/prctl.h>

void ask_for_punctual_wake_ups()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds target)
{
    return elapsed < target ? target - elapsed : std::chrono::nanoseconds::zero();
}

void recentre(PointCollection& scene, float old_width, float old_height, float new_width, float new_height)
{
    const LogoOffset old_offset = logo_offset(old_width, old_height);
    const LogoOffset new_offset = logo_offset(new_width, new_height);
    for (Point& ball : scene.points) {
        // Widening from 800 to 1000 moves the offset from 220 to 320, so a home at 422 lands on
        // 522.
        ball.home_pos.x = (ball.home_pos.x - old_offset.x) + new_offset.x;
        ball.home_pos.y = (ball.home_pos.y - old_offset.y) + new_offset.y;
        ball.current_pos.x = ball.home_pos.x;
        ball.current_pos.y = ball.home_pos.y;
    }
}
