/*
 * Checks how the logo scene is built: the colour text of each table row becomes a Color, the
 * window size gives an offset that centres the logo box, and create_zintar_balls joins both with
 * the table's positions and sizes. The pieces are tested alone first, then in the finished scene.
 * Floats are compared exactly, so rounding an offset or dividing a colour byte differently can
 * fail a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "scene/ball_table.hpp"
#include "scene/hex_color.hpp"

namespace {

struct HexCase {
    std::string_view text;
    Color expected;
};

// Expected where what follows the hashes is not exactly six bytes long.
constexpr Color white{1, 1, 1, 1};

} // namespace

TEST(HexToColor, TableOfCases)
{
    using namespace std::string_view_literals;
    // A bad pair turns only its own channel to 1: "#12#456" gives 0x12 = 18, a failed "#4", then
    // 0x56 = 86. NUL rows need the sv suffix, since a plain literal would end at the first NUL.
    // The "00" stands in a literal of its own because the \xa9 escape would otherwise take the
    // zeros as more hex digits.
    const HexCase cases[] = {
        {"#ed9d33", {237 / 255.0f, 157 / 255.0f, 51 / 255.0f, 1}},
        {"##ed9d33", {237 / 255.0f, 157 / 255.0f, 51 / 255.0f, 1}},
        {"ed9d33", {237 / 255.0f, 157 / 255.0f, 51 / 255.0f, 1}},
        {"#ED9D33", {237 / 255.0f, 157 / 255.0f, 51 / 255.0f, 1}},
        // Upper-case F alone in a pair, where white's "FF" would hide its loss.
        {"#0F1F2F", {15 / 255.0f, 31 / 255.0f, 47 / 255.0f, 1}},
        {"#000000", {0, 0, 0, 1}},
        {"#ffffff", {1, 1, 1, 1}},
        {"#abc", white},
        {"", white},
        {"#", white},
        {"#######", white},
        {"#ed9d334", white},
        {"#zz9d33", {1, 157 / 255.0f, 51 / 255.0f, 1}},
        // A leading plus is a sign: "+a" is 10; elsewhere it is not a digit.
        {"#+a9d33", {10 / 255.0f, 157 / 255.0f, 51 / 255.0f, 1}},
        {"#a+9d33", {1, 157 / 255.0f, 51 / 255.0f, 1}},
        {"#++9d33", {1, 157 / 255.0f, 51 / 255.0f, 1}},
        {"#+09d33", {0, 157 / 255.0f, 51 / 255.0f, 1}},
        {"#-a9d33", {1, 157 / 255.0f, 51 / 255.0f, 1}},
        {"# a9d33", {1, 157 / 255.0f, 51 / 255.0f, 1}},
        // Hostile bytes: NULs, high bytes, multi-byte UTF-8 that is six bytes long.
        {"\0\0\0\0\0\0"sv, {1, 1, 1, 1}},
        {"#12\0\0ab"sv, {18 / 255.0f, 1, 171 / 255.0f, 1}},
        {"\xff\xfe\xfd\xfc\xfb\xfa", {1, 1, 1, 1}},
        {"#\xc3\xa9\xc3\xa9"
         "00",
         {1, 1, 0, 1}},
        {"#\xe2\x82\xac\xe2\x82\xac", {1, 1, 1, 1}},
        {"#12#456", {18 / 255.0f, 1, 86 / 255.0f, 1}},
    };
    for (const HexCase& c : cases) {
        const Color got = hex_to_color(c.text);
        const std::string shown(c.text);
        EXPECT_EQ(got.r, c.expected.r) << shown;
        EXPECT_EQ(got.g, c.expected.g) << shown;
        EXPECT_EQ(got.b, c.expected.b) << shown;
        EXPECT_EQ(got.a, 1.0f) << shown;
    }
}

TEST(HexToColor, ReadsOnlyInsideTheGivenBytes)
{
    // The view covers "#12" of a longer buffer: six bytes must not be read
    // past its end.
    const char buffer[] = "#123456";
    // Only two digits lie inside the view, so the answer is white; reading on would give red 18 /
    // 255.
    const Color got = hex_to_color(std::string_view(buffer, 3));
    EXPECT_EQ(got.r, 1.0f);
    EXPECT_EQ(got.g, 1.0f);
    EXPECT_EQ(got.b, 1.0f);
}

TEST(BallTable, Invariants)
{
    ASSERT_EQ(ball_table.size(), 65u);
    std::set<std::string_view> colours;
    float min_x = 1e9f;
    float max_x = -1e9f;
    float min_y = 1e9f;
    float max_y = -1e9f;
    for (std::size_t i = 0; i < ball_table.size(); ++i) {
        const BallSpec& row = ball_table[i];
        const std::size_t number = i + 1;
        // Rows count from 1: 12 of size 9, 23 of size 8, 25 of size 6 and 5 of size 5 make 65.
        const float expected_size = number <= 12 ? 9.0f : number <= 35 ? 8.0f : number <= 60 ? 6.0f : 5.0f;
        EXPECT_EQ(row.size, expected_size) << "row " << number;
        EXPECT_EQ(row.z, 0.0f) << "row " << number;
        // Must end the test on failure, because indexing an empty string_view below is undefined.
        ASSERT_EQ(row.colour.size(), 7u) << "row " << number;
        EXPECT_EQ(row.colour[0], '#');
        EXPECT_EQ(row.colour.find_first_not_of("0123456789abcdef", 1), std::string_view::npos) << row.colour;
        colours.insert(row.colour);
        min_x = std::min(min_x, row.x);
        max_x = std::max(max_x, row.x);
        min_y = std::min(min_y, row.y);
        max_y = std::max(max_y, row.y);
    }
    // The set compares text, so the lower-case rule above keeps two spellings of one colour from
    // passing as distinct.
    EXPECT_EQ(colours.size(), 65u);
    EXPECT_EQ(min_x, 6.0f);
    EXPECT_EQ(max_x, 353.0f);
    EXPECT_EQ(min_y, 4.0f);
    EXPECT_EQ(max_y, 120.0f);
    EXPECT_EQ(ball_table.front().colour, "#ed9d33");
    EXPECT_EQ(ball_table.back().colour, "#4b78f1");
}

TEST(LogoOffset, CentresTheLogoBox)
{
    struct Case {
        float w, h, x, y;
    };
    // The box is 360 x 130: 800 x 600 gives (800 - 360) / 2 = 220 and (600 - 130) / 2 = 235.
    // Smaller windows give negative offsets, and odd sizes keep their half pixel.
    for (const Case& c : {Case{800, 600, 220, 235}, Case{360, 130, 0, 0}, Case{1000, 700, 320, 285},
                          Case{1, 1, -179.5f, -64.5f}, Case{801, 601, 220.5f, 235.5f}}) {
        const LogoOffset offset = logo_offset(c.w, c.h);
        EXPECT_EQ(offset.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(offset.y, c.y) << c.w << "x" << c.h;
    }
}

TEST(CreateZintarBalls, EveryBallStartsAtHomeWithScaleZero)
{
    const PointCollection scene = create_zintar_balls(800, 600);
    ASSERT_EQ(scene.points.size(), 65u);
    EXPECT_EQ(scene.mouse_pos.x, 0.0f);
    EXPECT_EQ(scene.mouse_pos.y, 0.0f);
    EXPECT_EQ(scene.mouse_pos.z, 0.0f);
    // Literal values, 202 + 220 and 78 + 235, so that this check does not lean on the table as the
    // loop does.
    EXPECT_EQ(scene.points[0].home_pos.x, 422.0f);
    EXPECT_EQ(scene.points[0].home_pos.y, 313.0f);
    for (std::size_t i = 0; i < scene.points.size(); ++i) {
        const Point& ball = scene.points[i];
        const BallSpec& row = ball_table[i];
        EXPECT_EQ(ball.home_pos.x, row.x + 220.0f) << i;
        EXPECT_EQ(ball.home_pos.y, row.y + 235.0f) << i;
        // z holds the scale: the target scale starts at 0 too, until the first update sets it.
        for (const Vector3& v : {ball.current_pos, ball.target_pos}) {
            EXPECT_EQ(v.x, ball.home_pos.x) << i;
            EXPECT_EQ(v.y, ball.home_pos.y) << i;
            EXPECT_EQ(v.z, 0.0f) << i;
        }
        EXPECT_EQ(ball.home_pos.z, 0.0f);
        EXPECT_EQ(ball.velocity.x, 0.0f);
        EXPECT_EQ(ball.velocity.y, 0.0f);
        EXPECT_EQ(ball.velocity.z, 0.0f);
        EXPECT_EQ(ball.radius, row.size);
        EXPECT_EQ(ball.size, row.size);
        EXPECT_EQ(ball.friction, 0.8f);
        EXPECT_EQ(ball.spring_strength, 0.1f);
        const Color c = hex_to_color(row.colour);
        EXPECT_EQ(ball.color.r, c.r);
        EXPECT_EQ(ball.color.g, c.g);
        EXPECT_EQ(ball.color.b, c.b);
        EXPECT_EQ(ball.color.a, 1.0f);
    }
}

TEST(CreateZintarBalls, LogoBoxAreaPutsBallsAtTableCoordinates)
{
    PointCollection scene = create_zintar_balls(360, 130);
    for (std::size_t i = 0; i < scene.points.size(); ++i) {
        EXPECT_EQ(scene.points[i].home_pos.x, ball_table[i].x);
        EXPECT_EQ(scene.points[i].home_pos.y, ball_table[i].y);
    }
    scene.mouse_pos = {-1000, -1000, 0};
    scene.update();
    for (const Point& ball : scene.points) {
        // One step brings the scale to 0.08; even size 9 then gives only 0.72, which is raised to
        // the minimum of 1.
        EXPECT_EQ(ball.radius, 1.0f);
    }
}
