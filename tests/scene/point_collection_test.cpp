/*
 * Steps PointCollection::update() and checks its spring physics. A step aims each ball at home or,
 * with the pointer in reach, at a spot away from the pointer; velocity becomes (velocity + (target
 * - position) * spring_strength) * friction and is added to the position. The new distance from
 * home then sets the target scale in target_pos.z, current_pos.z follows it by the same spring,
 * and the radius is size times scale, at least 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/point_collection.hpp"

namespace {

// Starts at scale 0; tests that need a full-sized ball set current_pos.z to 1 themselves.
Point ball_at_home(float x, float y, float size)
{
    Point ball;
    ball.color = {1, 0, 0, 1};
    ball.current_pos = ball.home_pos = ball.target_pos = {x, y, 0.0f};
    ball.radius = ball.size = size;
    ball.friction = 0.8f;
    ball.spring_strength = 0.1f;
    return ball;
}

PointCollection one_ball(const Point& ball, Vector3 mouse)
{
    PointCollection scene;
    scene.points.push_back(ball);
    scene.mouse_pos = mouse;
    return scene;
}

// Over 150 px from every ball placed here, so only home pulls.
constexpr Vector3 far_pointer{-1000.0f, -1000.0f, 0.0f};

} // namespace

TEST(Update, NewBallPopsInWithDampedOvershoot)
{
    PointCollection scene = one_ball(ball_at_home(400, 300, 9), far_pointer);
    std::vector<float> scales;
    for (int step = 1; step <= 40; ++step) {
        scene.update();
        scales.push_back(scene.points[0].current_pos.z);
    }
    // From rest, (0 + 1 * 0.1) * 0.8 = 0.08; step 2 then adds (0.08 + 0.92 * 0.1) * 0.8 = 0.1376.
    // Index n holds step n + 1.
    EXPECT_FLOAT_EQ(scales[0], 0.08f);
    EXPECT_EQ(scene.points[0].current_pos.x, 400.0f);

    // The overshoot peaks on step 11.
    for (int step = 2; step <= 11; ++step) {
        EXPECT_GT(scales[step - 1], scales[step - 2]) << "step " << step;
    }
    EXPECT_LT(scales[11], scales[10]);
    EXPECT_NEAR(scales[10], 1.2865f, 5e-4f);
    // Step 22 lies below 1 and step 33 above it again, each closer than the swing before: the
    // damping at work.
    EXPECT_NEAR(scales[21], 0.9185f, 5e-4f);
    EXPECT_NEAR(scales[32], 1.023f, 5e-4f);
}

TEST(Update, FirstStepClampsEveryRadiusToOne)
{
    for (float size : {5.0f, 6.0f, 8.0f, 9.0f}) {
        PointCollection scene = one_ball(ball_at_home(10, 10, size), far_pointer);
        scene.update();
        EXPECT_EQ(scene.points[0].radius, 1.0f) << "size " << size;
    }
}

// Position and target agree on every axis, so each spring term is exactly 0 and no drift is
// allowed.
TEST(Update, SettledBallStaysStill)
{
    Point ball = ball_at_home(120, 80, 8);
    ball.current_pos.z = 1.0f;
    ball.target_pos.z = 1.0f;
    PointCollection scene = one_ball(ball, far_pointer);
    for (int step = 0; step < 100; ++step) {
        scene.update();
    }
    const Point& after = scene.points[0];
    EXPECT_EQ(after.current_pos.x, 120.0f);
    EXPECT_EQ(after.current_pos.y, 80.0f);
    EXPECT_EQ(after.current_pos.z, 1.0f);
    EXPECT_EQ(after.radius, 8.0f);
    EXPECT_EQ(after.velocity.x, 0.0f);
    EXPECT_EQ(after.velocity.y, 0.0f);
    EXPECT_EQ(after.velocity.z, 0.0f);
}

// Pointer reach is strictly less than 150 px.
TEST(Update, PointerReachBoundary)
{
    struct Case {
        float pointer_x;
        bool pushed;
    };
    // Ball at x = 300; 150 is a whole float, so the distance is exact.
    for (const Case& c : {Case{150.0f, false}, Case{150.0001f, true}, Case{450.0f, false},
                          Case{449.9999f, true}, Case{100.0f, false}}) {
        Point ball = ball_at_home(300, 200, 6);
        ball.current_pos.z = 1.0f;
        PointCollection scene = one_ball(ball, {c.pointer_x, 200.0f, 0.0f});
        scene.update();
        const Point& after = scene.points[0];
        if (c.pushed) {
            // The pointer's offset is mirrored through the ball: at 150.0001 it is about
            // -149.9999, so the target lies near 449.9999.
            EXPECT_EQ(after.target_pos.x, 300.0f - (c.pointer_x - 300.0f)) << c.pointer_x;
            EXPECT_NE(after.current_pos.x, 300.0f) << c.pointer_x;
        } else {
            EXPECT_EQ(after.target_pos.x, 300.0f) << c.pointer_x;
            EXPECT_EQ(after.current_pos.x, 300.0f) << c.pointer_x;
        }
    }
}

TEST(Update, PointerAwayFromBallPushesItOppositeAndItSwells)
{
    Point ball = ball_at_home(300, 200, 6);
    ball.current_pos.z = 1.0f;
    PointCollection scene = one_ball(ball, {260.0f, 170.0f, 0.0f}); // 50 px up-left
    scene.update();
    const Point& after = scene.points[0];
    // The offset (-40, -30) puts the target at (300 + 40, 200 + 30). The ball moves 3.2 and 2.4
    // px, so it is 4 px from home and its target scale is 1.04.
    EXPECT_EQ(after.target_pos.x, 340.0f);
    EXPECT_EQ(after.target_pos.y, 230.0f);
    EXPECT_EQ(after.velocity.x, (0.0f + 40.0f * 0.1f) * 0.8f);
    EXPECT_EQ(after.velocity.y, (0.0f + 30.0f * 0.1f) * 0.8f);
    EXPECT_GT(after.current_pos.x, 300.0f);
    EXPECT_GT(after.current_pos.y, 200.0f);
    EXPECT_GT(after.target_pos.z, 1.0f);
    EXPECT_GT(after.radius, 6.0f);
}

// Within reach the target is measured from the ball, not from home: a zero offset leaves it at
// 310, so the spring adds nothing and friction alone acts.
TEST(Update, PointerOnCentreExertsNoPushAndBallCoasts)
{
    Point ball = ball_at_home(300, 200, 6);
    ball.current_pos = {310.0f, 200.0f, 1.0f};
    ball.velocity = {2.0f, 0.0f, 0.0f};
    PointCollection scene = one_ball(ball, {310.0f, 200.0f, 0.0f});
    scene.update();
    const Point& after = scene.points[0];
    EXPECT_EQ(after.target_pos.x, 310.0f);
    EXPECT_EQ(after.target_pos.y, 200.0f);
    EXPECT_EQ(after.velocity.x, 2.0f * 0.8f);
    EXPECT_EQ(after.current_pos.x, 310.0f + 2.0f * 0.8f);
}

TEST(Update, ScaleFollowsDistanceFromHomeNotFromPointer)
{
    // Same 50 px from home, pointers at very different distances (both far).
    for (float pointer_x : {1000.0f, 5000.0f}) {
        Point ball = ball_at_home(300, 200, 6);
        ball.current_pos = {350.0f, 200.0f, 1.0f};
        PointCollection scene = one_ball(ball, {pointer_x, 200.0f, 0.0f});
        scene.update();
        const Point& after = scene.points[0];
        // Uses the position after the move, as update() does for the scale: 350 goes to 346,
        // giving 46 / 100 + 1 = 1.46.
        const float h = 300.0f - after.current_pos.x;
        EXPECT_EQ(after.target_pos.z, std::sqrt(h * h) / 100.0f + 1.0f) << pointer_x;
    }
    // A pointer within reach but a ball still at home: target scale stays 1
    // until the ball has moved.
    Point ball = ball_at_home(300, 200, 6);
    ball.current_pos.z = 1.0f;
    PointCollection scene = one_ball(ball, {300.0f, 200.0f, 0.0f});
    scene.update();
    EXPECT_EQ(scene.points[0].target_pos.z, 1.0f);
}

TEST(Update, PushedBallReturnsHomeOncePointerLeaves)
{
    Point ball = ball_at_home(300, 200, 6);
    ball.current_pos.z = 1.0f;
    PointCollection scene = one_ball(ball, {290.0f, 200.0f, 0.0f});
    float widest = 0.0f;
    for (int step = 0; step < 30; ++step) {
        scene.update();
        widest = std::max(widest, scene.points[0].radius);
    }
    EXPECT_GT(scene.points[0].current_pos.x, 300.0f + 10.0f);
    // A scale of 1.1 is the target scale at 10 px from home.
    EXPECT_GT(widest, 6.0f * 1.1f);

    scene.mouse_pos = far_pointer;
    for (int step = 0; step < 400; ++step) {
        scene.update();
    }
    // The damped swing closes in on home gradually, hence a tolerance instead of equality.
    EXPECT_NEAR(scene.points[0].current_pos.x, 300.0f, 1e-3f);
    EXPECT_NEAR(scene.points[0].radius, 6.0f, 1e-3f);
}

TEST(Update, EmptyCollectionIsLeftUnchanged)
{
    PointCollection scene;
    scene.mouse_pos = {1, 2, 3};
    scene.update();
    EXPECT_TRUE(scene.points.empty());
    EXPECT_EQ(scene.mouse_pos.z, 3.0f);
}
