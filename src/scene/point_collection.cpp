/*
 * Moves each ball as a damped spring, one fixed step per call whatever time has passed. step_ball
 * picks a target from the pointer's distance, moves x and y, derives the target scale from the new
 * position and then the radius from the new scale, so the order of these stages matters.
 */
#include "scene/point_collection.hpp"

#include <cmath>

namespace {

// A ball reacts to the pointer only while strictly nearer than this.
constexpr float pointer_reach = 150.0f;
// Distance from home that adds 1 to the target scale.
constexpr float scale_divisor = 100.0f;
constexpr float scale_offset = 1.0f;
constexpr float min_radius = 1.0f;

void step_ball(Point& ball, const Vector3& mouse)
{
    const float dx = mouse.x - ball.current_pos.x;
    const float dy = mouse.y - ball.current_pos.y;
    const float d = std::sqrt(dx * dx + dy * dy);

    if (d < pointer_reach) {
        // The point across from the pointer, mirrored through the centre.
        ball.target_pos.x = ball.current_pos.x - dx;
        // A pointer exactly on the centre makes the target the ball's own position, so it adds no
        // push.
        ball.target_pos.y = ball.current_pos.y - dy;
    } else {
        ball.target_pos.x = ball.home_pos.x;
        ball.target_pos.y = ball.home_pos.y;
    }

    ball.velocity.x =
        (ball.velocity.x + (ball.target_pos.x - ball.current_pos.x) * ball.spring_strength) * ball.friction;
    ball.current_pos.x = ball.current_pos.x + ball.velocity.x;
    ball.velocity.y =
        (ball.velocity.y + (ball.target_pos.y - ball.current_pos.y) * ball.spring_strength) * ball.friction;
    ball.current_pos.y = ball.current_pos.y + ball.velocity.y;

    const float hx = ball.home_pos.x - ball.current_pos.x;
    const float hy = ball.home_pos.y - ball.current_pos.y;
    const float h = std::sqrt(hx * hx + hy * hy);
    // At home the target scale is 1, and 50 px away it is 1.5.
    ball.target_pos.z = h / scale_divisor + scale_offset;

    ball.velocity.z =
        (ball.velocity.z + (ball.target_pos.z - ball.current_pos.z) * ball.spring_strength) * ball.friction;
    ball.current_pos.z = ball.current_pos.z + ball.velocity.z;

    ball.radius = ball.size * ball.current_pos.z;
    // A ball of size 9 at rest reaches scale 0.08 on its first step, a radius of 0.72, which is
    // raised to 1 here.
    if (ball.radius < min_radius) {
        ball.radius = min_radius;
    }
}

} // namespace

void PointCollection::update()
{
    for (Point& ball : points) {
        step_ball(ball, mouse_pos);
    }
}
