// Replays a scripted pointer path over the whole logo and compares the float
// bits of every ball, every tenth step, with a checked-in record. Any change
// of arithmetic (operation order, contraction into FMA, a different libm
// sqrt, another architecture) shows up here bit for bit.
//
// To rewrite the record after an intended change of the physics:
//   ZB_WRITE_GOLDEN=1 ./zb_unit_tests --gtest_filter='GoldenTrajectory.*'

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "scene/ball_table.hpp"

namespace {

constexpr int total_steps = 200;
constexpr int snapshot_every = 10;

// Pop-in with the pointer in the corner, a sweep through the logo, a pause
// on it, then far away so everything springs home.
Vector3 scripted_pointer(int step)
{
    if (step < 30) {
        return {0.0f, 0.0f, 0.0f};
    }
    if (step < 90) {
        const auto k = static_cast<float>(step - 30);
        return {200.0f + 7.0f * k, 300.0f + 0.5f * k, 0.0f};
    }
    if (step < 120) {
        return {430.0f, 310.0f, 0.0f};
    }
    return {-1.0f, -1.0f, 0.0f};
}

std::string bits(float value)
{
    char text[12];
    (void)std::snprintf(text, sizeof text, "%08" PRIx32, std::bit_cast<std::uint32_t>(value));
    return text;
}

std::string run_trajectory()
{
    PointCollection scene = create_zintar_balls(800.0f, 600.0f);
    std::ostringstream out;
    out << "# step ball current_pos.x y z radius velocity.x y z (float32 bits)\n";
    for (int step = 1; step <= total_steps; ++step) {
        scene.mouse_pos = scripted_pointer(step);
        scene.update();
        if (step % snapshot_every != 0) {
            continue;
        }
        for (std::size_t i = 0; i < scene.points.size(); ++i) {
            const Point& b = scene.points[i];
            out << step << ' ' << i << ' ' << bits(b.current_pos.x) << ' ' << bits(b.current_pos.y) << ' '
                << bits(b.current_pos.z) << ' ' << bits(b.radius) << ' ' << bits(b.velocity.x) << ' '
                << bits(b.velocity.y) << ' ' << bits(b.velocity.z) << '\n';
        }
    }
    return out.str();
}

} // namespace

TEST(GoldenTrajectory, MatchesRecordBitForBit)
{
    const std::string actual = run_trajectory();
    if (std::getenv("ZB_WRITE_GOLDEN") != nullptr) {
        std::ofstream(ZB_GOLDEN_TRAJECTORY, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << ZB_GOLDEN_TRAJECTORY;
    }
    std::ifstream file(ZB_GOLDEN_TRAJECTORY, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << ZB_GOLDEN_TRAJECTORY;
    std::stringstream expected;
    expected << file.rdbuf();

    std::istringstream want(expected.str());
    std::istringstream got(actual);
    std::string want_line;
    std::string got_line;
    int line = 0;
    while (std::getline(want, want_line)) {
        ++line;
        ASSERT_TRUE(std::getline(got, got_line)) << "trajectory ends early at line " << line;
        ASSERT_EQ(got_line, want_line) << "first difference at line " << line;
    }
    EXPECT_FALSE(std::getline(got, got_line)) << "trajectory longer than the record";
    EXPECT_GT(line, 1000);
}

// The scripted path must actually exercise the push: some ball ends far from
// home at the sweep's end, and all are home again at the end.
TEST(GoldenTrajectory, PathPushesBallsAndLetsThemReturn)
{
    PointCollection scene = create_zintar_balls(800.0f, 600.0f);
    float farthest = 0.0f;
    for (int step = 1; step <= total_steps; ++step) {
        scene.mouse_pos = scripted_pointer(step);
        scene.update();
        for (const Point& b : scene.points) {
            const float dx = b.current_pos.x - b.home_pos.x;
            const float dy = b.current_pos.y - b.home_pos.y;
            farthest = std::max(farthest, dx * dx + dy * dy);
        }
    }
    EXPECT_GT(farthest, 50.0f * 50.0f);
    for (const Point& b : scene.points) {
        EXPECT_NEAR(b.current_pos.x, b.home_pos.x, 0.5f);
        EXPECT_NEAR(b.current_pos.y, b.home_pos.y, 0.5f);
    }
}
