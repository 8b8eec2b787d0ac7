/*
 * Turns circles into vertices and triangle indices on the CPU, without calling GL. add_circle
 * scales and shifts a precomputed unit rim into the batch's storage, while write_circle_indices
 * produces the fan pattern separately, so both must agree on the layout: centre first, rim after
 * it. vertex_count marks how much of the storage is in use.
 */
#include "shell/render/circle_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// cos and sin side by side: each rim vertex reads one pair.
struct RimPoint {
    float cos;
    float sin;
};
using UnitRim = std::array<RimPoint, circle_segments + 1>;

// The angles are exact in double and rounded once to float, so every build
// and architecture draws the same rim.
UnitRim make_unit_rim() noexcept
{
    UnitRim rim{};
    for (std::size_t i = 0; i < rim.size(); ++i) {
        const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / circle_segments;
        rim[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    return rim;
}

const UnitRim unit_rim = make_unit_rim();

} // namespace

std::uint8_t color_channel_byte(float channel)
{
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. 0.5 gives 127.5 and so 127; 1.5 gives 382.5 and so 255.
    const float scaled = std::clamp(channel * 255.0f, 0.0f, 255.0f);
    // NaN compares false with everything and would survive the clamp.
    return scaled == scaled ? static_cast<std::uint8_t>(scaled) : 0;
}

std::array<std::uint8_t, 4> color_bytes(const Color& color)
{
    return {color_channel_byte(color.r), color_channel_byte(color.g), color_channel_byte(color.b),
            color_channel_byte(color.a)};
}

void write_circle_vertices(float x, float y, float radius, const Color& color,
                           std::span<ColoredVertex, circle_vertex_count> out)
{
    const std::array<std::uint8_t, 4> rgba = color_bytes(color);
    out[0] = {x, y, rgba};
    // Runs to 20 inclusive: the repeated rim point closes the fan, so the last triangle needs no
    // wrap-around index.
    for (std::size_t i = 0; i <= circle_segments; ++i) {
        out[i + 1] = {x + radius * unit_rim[i].cos, y + radius * unit_rim[i].sin, rgba};
    }
}

void write_circle_indices(std::uint16_t first, std::span<std::uint16_t, circle_index_count> out)
{
    for (int i = 0; i < circle_segments; ++i) {
        const auto t = static_cast<std::size_t>(i) * 3;
        out[t] = first;
        // With first = 22 the triangles run from 22, 23, 24 to 22, 42, 43.
        out[t + 1] = static_cast<std::uint16_t>(first + 1 + i);
        out[t + 2] = static_cast<std::uint16_t>(first + 2 + i);
    }
}

void reserve_circles(CircleBatch& batch, std::size_t circles)
{
    if (batch.storage.size() < circles * circle_vertex_count) {
        batch.storage.resize(circles * circle_vertex_count);
    }
}

void clear_circles(CircleBatch& batch)
{
    batch.vertex_count = 0;
}

std::size_t circle_count(const CircleBatch& batch)
{
    return batch.vertex_count / circle_vertex_count;
}

std::span<const ColoredVertex> batch_vertices(const CircleBatch& batch)
{
    return {batch.storage.data(), batch.vertex_count};
}

void add_circle(CircleBatch& batch, float x, float y, float radius, const Color& color)
{
    // A batch full at 128 circles grows to 256; the floor of 1 lets one without storage start.
    // Growing may move the storage, which invalidates spans obtained earlier from batch_vertices.
    if (batch.vertex_count + circle_vertex_count > batch.storage.size()) {
        reserve_circles(batch, std::max<std::size_t>(1, 2 * circle_count(batch)));
    }
    write_circle_vertices(x, y, radius, color,
                          std::span<ColoredVertex, circle_vertex_count>(
                              batch.storage.data() + batch.vertex_count, circle_vertex_count));
    batch.vertex_count += circle_vertex_count;
}
