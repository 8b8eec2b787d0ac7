#include "icon_render.hpp"

#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    double r;
    double g;
    double b;
};

// Positions and radii are fractions of the icon's side; y grows downwards.
struct Sphere {
    double center_x;
    double center_y;
    double radius;
    Rgb albedo;
};

// A soft elliptical shadow lying on the ground.
struct GroundShadow {
    double center_x;
    double center_y;
    double radius_x;
    double radius_y;
    double darkness; // 0 leaves the ground white, 1 makes the centre black
};

struct Vec3 {
    double x;
    double y;
    double z;
};

constexpr Rgb ground_color{1.0, 1.0, 1.0};

// Painter's order: back to front.
constexpr std::array<Sphere, 4> spheres{{
    {0.50, 0.27, 0.21, {0.86, 0.10, 0.09}}, // red, behind, top middle
    {0.19, 0.45, 0.15, {0.16, 0.72, 0.16}}, // green, small, left
    {0.36, 0.66, 0.18, {0.98, 0.80, 0.05}}, // yellow, in front of the green
    {0.66, 0.59, 0.27, {0.12, 0.32, 0.90}}, // blue, largest, front right
}};

// Under the blue sphere, pushed to the right because the light comes from
// the upper left.
constexpr GroundShadow blue_shadow{0.70, 0.89, 0.25, 0.08, 0.6};

// How the spheres are drawn at one icon size. At 16 px a sphere is a few
// pixels across: a dark contour keeps neighbours apart and a tighter
// highlight leaves more of each sphere's colour.
struct Style {
    double rim_darkening; // 0 none, 1 black at the very edge
    int shininess;        // larger is a smaller highlight
};

Style style_for_size(int size)
{
    return size <= 16 ? Style{0.85, 70} : Style{0.0, 40};
}

// Samples per pixel along each axis; 16 x 16 keeps edges smooth at 16 px.
constexpr int samples_per_axis = 16;

Vec3 normalized(const Vec3& v) noexcept
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// x right, y down, z towards the viewer: light from the upper left, in front.
const Vec3 light_direction = normalized({-0.55, -0.65, 0.55});
// Blinn half vector between the light and the viewer (0, 0, 1).
const Vec3 half_vector = normalized({light_direction.x, light_direction.y, light_direction.z + 1.0});

// Repeated multiplication rather than std::pow, whose rounding differs
// between C libraries.
double power(double base, int exponent)
{
    double result = 1.0;
    for (int i = 0; i < exponent; ++i) {
        result *= base;
    }
    return result;
}

double smoothstep01(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

Rgb ground_at(double x, double y)
{
    const double dx = (x - blue_shadow.center_x) / blue_shadow.radius_x;
    const double dy = (y - blue_shadow.center_y) / blue_shadow.radius_y;
    const double distance_squared = dx * dx + dy * dy;
    if (distance_squared >= 1.0) {
        return ground_color;
    }
    const double shade = 1.0 - blue_shadow.darkness * smoothstep01(1.0 - distance_squared);
    return {ground_color.r * shade, ground_color.g * shade, ground_color.b * shade};
}

// Diffuse with an ambient floor, light bounced up from the white ground,
// and a white specular highlight.
Rgb shade_sphere(const Sphere& sphere, const Vec3& normal, const Style& style)
{
    constexpr double ambient = 0.26;
    constexpr double diffuse_weight = 0.82;
    constexpr double bounce_weight = 0.14;
    constexpr double specular_weight = 0.9;
    const double diffuse = std::max(0.0, dot(normal, light_direction));
    const double bounce = std::max(0.0, normal.y) * std::max(0.0, normal.y);
    const double specular = specular_weight * power(std::max(0.0, dot(normal, half_vector)), style.shininess);
    constexpr double rim_width = 0.45;
    const double rim = normal.z < rim_width ? 1.0 - smoothstep01(normal.z / rim_width) : 0.0;
    const double lit =
        (ambient + diffuse_weight * diffuse + bounce_weight * bounce) * (1.0 - style.rim_darkening * rim);
    return {sphere.albedo.r * lit + specular, sphere.albedo.g * lit + specular,
            sphere.albedo.b * lit + specular};
}

Rgb sample_picture(double x, double y, const Style& style)
{
    Rgb color = ground_at(x, y);
    for (const Sphere& sphere : spheres) {
        const double nx = (x - sphere.center_x) / sphere.radius;
        const double ny = (y - sphere.center_y) / sphere.radius;
        const double rest = 1.0 - nx * nx - ny * ny;
        if (rest > 0.0) {
            color = shade_sphere(sphere, {nx, ny, std::sqrt(rest)}, style);
        }
    }
    return color;
}

std::uint8_t to_byte(double value)
{
    const double scaled = value * 255.0 + 0.5;
    if (scaled <= 0.0) {
        return 0;
    }
    if (scaled >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(scaled);
}

} // namespace

std::vector<std::uint8_t> render_icon(int size)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    constexpr double samples_per_pixel = samples_per_axis * samples_per_axis;
    const Style style = style_for_size(size);
    std::size_t out = 0;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            Rgb sum{0.0, 0.0, 0.0};
            for (int sy = 0; sy < samples_per_axis; ++sy) {
                const double y = (row + (sy + 0.5) / samples_per_axis) / size;
                for (int sx = 0; sx < samples_per_axis; ++sx) {
                    const double x = (column + (sx + 0.5) / samples_per_axis) / size;
                    const Rgb sample = sample_picture(x, y, style);
                    sum.r += std::min(1.0, sample.r);
                    sum.g += std::min(1.0, sample.g);
                    sum.b += std::min(1.0, sample.b);
                }
            }
            rgba[out++] = to_byte(sum.r / samples_per_pixel);
            rgba[out++] = to_byte(sum.g / samples_per_pixel);
            rgba[out++] = to_byte(sum.b / samples_per_pixel);
            rgba[out++] = 255;
        }
    }
    return rgba;
}
