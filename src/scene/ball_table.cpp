/*
 * Turns the fixed logo table into a scene centred in a given drawing area. create_zintar_balls
 * takes one offset from logo_offset and adds it to each row's centre, so the balls keep their
 * layout among themselves whatever the size. recentre uses the same logo_offset after a resize,
 * which keeps moved homes in step with newly built ones.
 */
#include "scene/ball_table.hpp"

#include "scene/hex_color.hpp"

const std::array<BallSpec, ball_count> ball_table = {{
    {202, 78, 0, 9, "#ed9d33"},  {348, 83, 0, 9, "#d44d61"},  {256, 69, 0, 9, "#4f7af2"},
    {214, 59, 0, 9, "#ef9a1e"},  {265, 36, 0, 9, "#4976f3"},  {300, 78, 0, 9, "#269230"},
    {294, 59, 0, 9, "#1f9e2c"},  {45, 88, 0, 9, "#1c48dd"},   {268, 52, 0, 9, "#2a56ea"},
    {73, 83, 0, 9, "#3355d8"},   {294, 6, 0, 9, "#36b641"},   {235, 62, 0, 9, "#2e5def"},
    {353, 42, 0, 8, "#d53747"},  {336, 52, 0, 8, "#eb676f"},  {208, 41, 0, 8, "#f9b125"},
    {321, 70, 0, 8, "#de3646"},  {8, 60, 0, 8, "#2a59f0"},    {180, 81, 0, 8, "#eb9c31"},
    {146, 65, 0, 8, "#c41731"},  {145, 49, 0, 8, "#d82038"},  {246, 34, 0, 8, "#5f8af8"},
    {169, 69, 0, 8, "#efa11e"},  {273, 99, 0, 8, "#2e55e2"},  {248, 120, 0, 8, "#4167e4"},
    {294, 41, 0, 8, "#0b991a"},  {267, 114, 0, 8, "#4869e3"}, {78, 67, 0, 8, "#3059e3"},
    {294, 23, 0, 8, "#10a11d"},  {117, 83, 0, 8, "#cf4055"},  {137, 80, 0, 8, "#cd4359"},
    {14, 71, 0, 8, "#2855ea"},   {331, 80, 0, 8, "#ca273c"},  {25, 82, 0, 8, "#2650e1"},
    {233, 46, 0, 8, "#4a7bf9"},  {73, 13, 0, 8, "#3d65e7"},   {327, 35, 0, 6, "#f47875"},
    {319, 46, 0, 6, "#f36764"},  {256, 81, 0, 6, "#1d4eeb"},  {244, 88, 0, 6, "#698bf1"},
    {194, 32, 0, 6, "#fac652"},  {97, 56, 0, 6, "#ee5257"},   {105, 75, 0, 6, "#cf2a3f"},
    {42, 4, 0, 6, "#5681f5"},    {10, 27, 0, 6, "#4577f6"},   {166, 55, 0, 6, "#f7b326"},
    {266, 88, 0, 6, "#2b58e8"},  {178, 34, 0, 6, "#facb5e"},  {100, 65, 0, 6, "#e02e3d"},
    {343, 32, 0, 6, "#f16d6f"},  {59, 5, 0, 6, "#507bf2"},    {27, 9, 0, 6, "#5683f7"},
    {233, 116, 0, 6, "#3158e2"}, {123, 32, 0, 6, "#f0696c"},  {6, 38, 0, 6, "#3769f6"},
    {63, 62, 0, 6, "#6084ef"},   {6, 49, 0, 6, "#2a5cf4"},    {108, 36, 0, 6, "#f4716e"},
    {169, 43, 0, 6, "#f8c247"},  {137, 37, 0, 6, "#e74653"},  {318, 58, 0, 6, "#ec4147"},
    {226, 100, 0, 5, "#4876f1"}, {101, 46, 0, 5, "#ef5c5c"},  {226, 108, 0, 5, "#2552ea"},
    {17, 17, 0, 5, "#4779f7"},   {232, 93, 0, 5, "#4b78f1"},
}};

namespace {

// Multiplies the velocity after the spring's pull is added, so a fifth of it is lost each step. At
// 1 or above the balls would never settle.
constexpr float ball_friction = 0.8f;
constexpr float ball_spring_strength = 0.1f;

} // namespace

LogoOffset logo_offset(float width, float height)
{
    // Half the area less half the box: 800 x 600 gives (220, 235). An area smaller than the box
    // gives a negative offset, and the logo then overhangs both sides evenly.
    return {width * 0.5f - 180.0f, height * 0.5f - 65.0f};
}

PointCollection create_zintar_balls(float width, float height)
{
    const LogoOffset offset = logo_offset(width, height);
    PointCollection scene;
    scene.points.reserve(ball_table.size());
    for (const BallSpec& spec : ball_table) {
        const Vector3 home{spec.x + offset.x, spec.y + offset.y, spec.z};
        Point ball;
        ball.color = hex_to_color(spec.colour);
        // Current, home and target start equal and the velocity is zero, so with the pointer out
        // of reach a ball stays in place and only its scale grows.
        ball.current_pos = home;
        ball.home_pos = home;
        ball.target_pos = home;
        ball.velocity = {0.0f, 0.0f, 0.0f};
        // The first update() replaces radius with size times scale, while size stays as the
        // nominal value.
        ball.radius = spec.size;
        ball.size = spec.size;
        ball.friction = ball_friction;
        ball.spring_strength = ball_spring_strength;
        scene.points.push_back(ball);
    }
    scene.mouse_pos = {0.0f, 0.0f, 0.0f};
    return scene;
}
