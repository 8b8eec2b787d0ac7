/*
 * Checks the geometry and colours of circles drawn as triangle fans. Colours are first turned into
 * bytes, then single circles are checked against the sine and cosine of each angle, and their
 * indices against the shape of a fan. The batch test then takes write_circle_vertices as its
 * reference and compares each batched circle with the same circle written alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "scene/ball_table.hpp"
#include "scene/hex_color.hpp"
#include "shell/render/circle_mesh.hpp"

TEST(CircleMesh, ColourBytesEqualTheTableHexDigits)
{
    for (const BallSpec& row : ball_table) {
        const std::array<std::uint8_t, 4> bytes = color_bytes(hex_to_color(row.colour));
        // Room for "#", six hex digits and the closing NUL.
        char text[8];
        (void)std::snprintf(text, sizeof text, "#%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
        EXPECT_EQ(std::string_view(text), row.colour);
        // The table's colours carry no alpha digits, so they must come out opaque.
        EXPECT_EQ(bytes[3], 255);
    }
}

TEST(CircleMesh, ChannelByteClampsAndTruncates)
{
    struct Case {
        float channel;
        std::uint8_t byte;
    };
    // The product with 255 is cut off, not rounded: 0.5 gives 127.5 and so 127, 0.999 gives 254.7
    // and so 254. Infinities clamp to the ends, and NaN must give 0.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {-0.5f, 0},
        {2.0f, 255},
        {0.5f, 127},
        {0.999f, 254},
        {1.0f / 255.0f, 1},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(color_channel_byte(c.channel), c.byte) << c.channel;
    }
}

TEST(CircleMesh, TwentySidedFanAroundTheCentre)
{
    // Vertex 0 is the centre and 1 to 21 are the rim, whose last point repeats the first to close
    // the fan.
    std::array<ColoredVertex, circle_vertex_count> v{};
    write_circle_vertices(100.0f, 50.0f, 10.0f, {1, 0, 0, 1}, v);
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 50.0f);
    // First and last rim vertices sit on +x; rim 5 points down (+y), 10 left.
    EXPECT_EQ(v[1].x, 110.0f);
    EXPECT_EQ(v[1].y, 50.0f);
    // Only near, since the sine and cosine of a full turn in floating point need not land exactly
    // on the starting point.
    EXPECT_NEAR(v[21].x, 110.0f, 1e-4f);
    EXPECT_NEAR(v[21].y, 50.0f, 1e-4f);
    EXPECT_NEAR(v[6].x, 100.0f, 1e-4f);
    EXPECT_EQ(v[6].y, 60.0f);
    EXPECT_EQ(v[11].x, 90.0f);
    for (int i = 0; i <= circle_segments; ++i) {
        const ColoredVertex& rim = v[static_cast<std::size_t>(i) + 1];
        const double angle = i * 2.0 * std::numbers::pi / circle_segments;
        EXPECT_NEAR(rim.x, 100.0 + 10.0 * std::cos(angle), 1e-4) << i;
        EXPECT_NEAR(rim.y, 50.0 + 10.0 * std::sin(angle), 1e-4) << i;
        EXPECT_EQ(rim.rgba, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    }
}

TEST(CircleMesh, IndicesFormTwentyTrianglesOfOneCircle)
{
    std::array<std::uint16_t, circle_index_count> indices{};
    // 44 is the circle's first vertex, so the centre is 44 and the rim runs from 45 to 65.
    write_circle_indices(44, indices);
    std::set<std::uint16_t> used;
    for (int t = 0; t < circle_segments; ++t) {
        const auto base = static_cast<std::size_t>(t) * 3;
        EXPECT_EQ(indices[base], 44) << t;
        // Each triangle takes two neighbouring rim points, so the last one ends on the repeated
        // point and needs no index that wraps round.
        EXPECT_EQ(indices[base + 2], indices[base + 1] + 1) << t;
        used.insert(indices[base + 1]);
        used.insert(indices[base + 2]);
    }
    // With the smallest and largest index below, 21 distinct values prove that every rim vertex is
    // used and none of another circle.
    EXPECT_EQ(used.size(), 21u);
    EXPECT_EQ(*used.begin(), 45);
    EXPECT_EQ(*used.rbegin(), 44 + circle_vertex_count - 1);
}

TEST(CircleMesh, BatchHoldsEachCircleInDrawingOrder)
{
    struct Circle {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
        Color color;
    };
    // Includes two circles with the same centre but different radii, a negative position and a
    // circle of radius 0, which must still take up its full share of vertices.
    const Circle circles[] = {
        {10.0f, 20.0f, 5.0f, {1, 0, 0, 1}},
        {-3.5f, 400.25f, 1.0f, {0, 0.5f, 1, 1}},
        {10.0f, 20.0f, 9.0f, {0.2f, 0.4f, 0.6f, 0.8f}},
        {700.0f, 0.0f, 30.0f, {1, 1, 1, 1}},
        {1.0f, 2.0f, 0.0f, {0, 0, 0, 0}},
    };
    const auto expect_batch_holds = [&](const CircleBatch& batch, std::size_t count) {
        // A failed ASSERT leaves only this lambda, not the test, but that is enough to keep the
        // loop below from indexing past the batch's vertices.
        ASSERT_EQ(circle_count(batch), count);
        ASSERT_EQ(batch_vertices(batch).size(), count * circle_vertex_count);
        for (std::size_t i = 0; i < count; ++i) {
            std::array<ColoredVertex, circle_vertex_count> alone{};
            write_circle_vertices(circles[i].x, circles[i].y, circles[i].radius, circles[i].color, alone);
            for (std::size_t v = 0; v < circle_vertex_count; ++v) {
                const ColoredVertex& got = batch_vertices(batch)[i * circle_vertex_count + v];
                EXPECT_EQ(got.x, alone[v].x) << i << ' ' << v;
                EXPECT_EQ(got.y, alone[v].y) << i << ' ' << v;
                EXPECT_EQ(got.rgba, alone[v].rgba) << i << ' ' << v;
            }
        }
    };

    // Within the reserved room: no reallocation.
    CircleBatch batch;
    reserve_circles(batch, 3);
    // Taken after the reserve, so a changed address later means the storage was moved.
    const ColoredVertex* storage = batch.storage.data();
    for (std::size_t i = 0; i < 3; ++i) {
        add_circle(batch, circles[i].x, circles[i].y, circles[i].radius, circles[i].color);
    }
    expect_batch_holds(batch, 3);
    EXPECT_EQ(batch.storage.data(), storage) << "grew inside its reserved room";

    // Beyond it the batch grows and keeps what it held.
    for (std::size_t i = 3; i < 5; ++i) {
        add_circle(batch, circles[i].x, circles[i].y, circles[i].radius, circles[i].color);
    }
    expect_batch_holds(batch, 5);

    // Emptied, it keeps its room and is filled again from the start.
    const std::size_t room = batch.storage.size();
    clear_circles(batch);
    expect_batch_holds(batch, 0);
    add_circle(batch, circles[0].x, circles[0].y, circles[0].radius, circles[0].color);
    expect_batch_holds(batch, 1);
    // The size of storage is the room, not the number of circles held; it must survive clearing,
    // while circle_count starts again from 0.
    EXPECT_EQ(batch.storage.size(), room);

    // A batch with no room at all grows on its first circle.
    CircleBatch empty;
    add_circle(empty, circles[0].x, circles[0].y, circles[0].radius, circles[0].color);
    expect_batch_holds(empty, 1);

    // 16-bit indices reach 65536 vertices. At 22 vertices a circle, 2978 circles take 65516 and
    // one more would take 65538, so the limit must be exactly the largest that fits.
    EXPECT_LE(max_circles_per_draw * circle_vertex_count, 65536u);
    EXPECT_GT((max_circles_per_draw + 1) * circle_vertex_count, 65536u);
}
