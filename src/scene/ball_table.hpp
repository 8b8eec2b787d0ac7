#pragma once

#include <array>
#include <string_view>

#include "scene/point_collection.hpp"

// One row of the logo: centre in logo coordinates (pixels, y down),
// starting scale, nominal radius and "#rrggbb" fill colour.
struct BallSpec {
    float x;
    float y;
    float z;
    float size;
    std::string_view colour;
};

inline constexpr std::size_t ball_count = 65;

// The logo, in drawing order: a later row is drawn over an earlier one.
extern const std::array<BallSpec, ball_count> ball_table;

// Where the logo's 360 x 130 px box sits so that it is centred in a
// drawing area of width x height logical pixels.
struct LogoOffset {
    float x;
    float y;
};
LogoOffset logo_offset(float width, float height);

// The scene for a drawing area of width x height logical pixels: every ball
// at home, scale 0, logo centred, pointer at (0, 0, 0).
PointCollection create_zintar_balls(float width, float height);
