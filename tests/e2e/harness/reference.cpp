#include "harness/reference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int segments = 20;
constexpr std::int64_t fixed_one = 256;

struct Rim {
    std::array<float, segments + 1> c;
    std::array<float, segments + 1> s;
};

// Angles exact in double, rounded once to float.
const Rim rim = [] {
    Rim r{};
    for (int i = 0; i <= segments; ++i) {
        const double angle = i * 2.0 * std::numbers::pi / segments;
        r.c[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(angle));
        r.s[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(angle));
    }
    return r;
}();

struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

// Round half to even, as the SSE conversion llvmpipe uses.
std::int64_t snap(float v)
{
    return static_cast<std::int64_t>(std::nearbyint(v * static_cast<float>(fixed_one)));
}

struct Transform {
    float ux; // the program's 2 / logical width, in float
    float uy;
    float half_w;
    float half_h;
    RasterRules rules;

    // Window position in y-down pixel units with the half-pixel offset
    // taken off, snapped: the sample points are then the integer corners.
    Fixed to_window(float x, float y) const
    {
        const float ndc_x = rules.fused_shader ? std::fma(x, ux, -1.0f) : x * ux - 1.0f;
        const float ndc_y = rules.fused_shader ? std::fma(-y, uy, 1.0f) : 1.0f - y * uy;
        // Gallium draws window-system buffers with y down, so the viewport
        // flips y: scale -h/2, translate h/2.
        const float wx = rules.fused_viewport ? std::fma(ndc_x, half_w, half_w) : ndc_x * half_w + half_w;
        const float wy = rules.fused_viewport ? std::fma(ndc_y, -half_h, half_h) : ndc_y * -half_h + half_h;
        return {snap(wx - 0.5f), snap(wy - 0.5f)};
    }
};

std::uint32_t colour_of(const Color& c)
{
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v * 255.0f, 0.0f, 255.0f)));
    };
    return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Whether a sample exactly on edge a->b (y-down space, interior where the
// edge function is positive) belongs to the triangle.
bool owns_edge(const Fixed& a, const Fixed& b, bool own_bottom_edges)
{
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    // An edge walking up the screen has the interior to its right: a left
    // edge.
    if (dy != 0) {
        return dy < 0;
    }
    // Horizontal: dx > 0 has the interior below it (a top edge), dx < 0
    // above it (a bottom edge).
    return own_bottom_edges ? dx < 0 : dx > 0;
}

void fill_triangle(Image& image, Fixed v0, Fixed v1, Fixed v2, std::uint32_t colour, bool own_bottom_edges)
{
    // Twice the signed area, positive when v0 -> v1 -> v2 turns so that
    // the edge functions below are positive inside.
    std::int64_t area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (area == 0) {
        return;
    }
    if (area < 0) {
        std::swap(v1, v2);
    }
    const std::array<Fixed, 3> v = {v0, v1, v2};
    const std::int64_t min_x = std::min({v0.x, v1.x, v2.x});
    const std::int64_t max_x = std::max({v0.x, v1.x, v2.x});
    const std::int64_t min_y = std::min({v0.y, v1.y, v2.y});
    const std::int64_t max_y = std::max({v0.y, v1.y, v2.y});
    auto ceil_div = [](std::int64_t a) {
        return a >= 0 ? (a + fixed_one - 1) / fixed_one : -((-a) / fixed_one);
    };
    auto floor_div = [](std::int64_t a) {
        return a >= 0 ? a / fixed_one : -((-a + fixed_one - 1) / fixed_one);
    };
    const std::int64_t x0 = std::max<std::int64_t>(ceil_div(min_x), 0);
    const std::int64_t x1 = std::min<std::int64_t>(floor_div(max_x), image.width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(ceil_div(min_y), 0);
    const std::int64_t y1 = std::min<std::int64_t>(floor_div(max_y), image.height - 1);
    std::array<bool, 3> owns{};
    for (std::size_t i = 0; i < 3; ++i) {
        owns[i] = owns_edge(v[i], v[(i + 1) % 3], own_bottom_edges);
    }
    for (std::int64_t py = y0; py <= y1; ++py) {
        for (std::int64_t px = x0; px <= x1; ++px) {
            const std::int64_t sx = px * fixed_one;
            const std::int64_t sy = py * fixed_one;
            bool inside = true;
            for (std::size_t i = 0; i < 3 && inside; ++i) {
                const Fixed& a = v[i];
                const Fixed& b = v[(i + 1) % 3];
                const std::int64_t e = (b.x - a.x) * (sy - a.y) - (b.y - a.y) * (sx - a.x);
                inside = e > 0 || (e == 0 && owns[i]);
            }
            if (inside) {
                image.at(static_cast<int>(px), static_cast<int>(py)) = colour;
            }
        }
    }
}

Transform make_transform(const View& view, const RasterRules& rules)
{
    return {2.0f / view.logical_width, 2.0f / view.logical_height,
            static_cast<float>(view.physical_width) * 0.5f, static_cast<float>(view.physical_height) * 0.5f,
            rules};
}

void draw_with(Image& image, const Point& ball, const Transform& t)
{
    const float x = ball.current_pos.x;
    const float y = ball.current_pos.y;
    const float r = ball.radius;
    const std::uint32_t colour = colour_of(ball.color);
    const Fixed centre = t.to_window(x, y);
    std::array<Fixed, segments + 1> ring{};
    for (std::size_t i = 0; i <= segments; ++i) {
        ring[i] = t.to_window(x + r * rim.c[i], y + r * rim.s[i]);
    }
    for (std::size_t i = 0; i < segments; ++i) {
        fill_triangle(image, centre, ring[i], ring[i + 1], colour, t.rules.own_bottom_edges);
    }
}

} // namespace

View view_at_scale(int physical_width, int physical_height, float scale)
{
    return {static_cast<float>(physical_width) / scale, static_cast<float>(physical_height) / scale,
            physical_width, physical_height};
}

Image render_reference(std::span<const Point> balls, const View& view, const RasterRules& rules)
{
    Image image(view.physical_width, view.physical_height, white);
    const Transform t = make_transform(view, rules);
    for (const Point& ball : balls) {
        draw_with(image, ball, t);
    }
    return image;
}

namespace {

// Equal, or both below the smallest normal float: a ball whose home has a
// coordinate of exactly 0 can keep cycling among subnormal positions and
// velocities there for ever, which moves nothing drawn.
bool same_when_drawn(float a, float b)
{
    constexpr float smallest_normal = std::numeric_limits<float>::min();
    return a == b || (std::fabs(a) < smallest_normal && std::fabs(b) < smallest_normal);
}

bool same_when_drawn(const Vector3& a, const Vector3& b)
{
    return same_when_drawn(a.x, b.x) && same_when_drawn(a.y, b.y) && same_when_drawn(a.z, b.z);
}

// update() changes only these fields.
bool step_changed_nothing(std::span<const Point> before, std::span<const Point> after)
{
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Point& a = before[i];
        const Point& b = after[i];
        if (!same_when_drawn(a.current_pos, b.current_pos) || !same_when_drawn(a.target_pos, b.target_pos) ||
            !same_when_drawn(a.velocity, b.velocity) || !same_when_drawn(a.radius, b.radius)) {
            return false;
        }
    }
    return true;
}

} // namespace

int settle(PointCollection& scene, int max_steps)
{
    for (int step = 0; step < max_steps; ++step) {
        const std::vector<Point> before = scene.points;
        scene.update();
        if (step_changed_nothing(before, scene.points)) {
            return step;
        }
    }
    throw std::runtime_error("the scene did not settle within " + std::to_string(max_steps) + " steps");
}

} // namespace e2e
