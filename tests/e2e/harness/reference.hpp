#pragma once

#include <span>

#include "harness/image.hpp"
#include "scene/point_collection.hpp"

namespace e2e {

// The drawing area: logical size (what the scene and projection use) and
// physical size (the window's pixels).
struct View {
    float logical_width;
    float logical_height;
    int physical_width;
    int physical_height;
};

// A view of width x height physical pixels at display scale s, with the
// logical size computed as the program does (physical / s in float).
View view_at_scale(int physical_width, int physical_height, float scale);

// How Mesa's llvmpipe turns a fan vertex into a window position, as pinned
// by reference_calibration_test.cpp: the shader's x * (2/w) - 1 and
// 1 - y * (2/h) are a multiply and an add, each rounded to float (fusing
// them gives mismatches); the viewport transform is one fused multiply-add
// (two roundings give mismatches); then the half-pixel offset and the snap
// to 1/256 pixel, rounding to even. Kept as knobs so that a new Mesa can be
// re-calibrated quickly.
struct RasterRules {
    bool fused_shader = false;
    bool fused_viewport = true;
    // A sample exactly on an edge belongs to a left edge and, of horizontal
    // edges, to the one at the bottom of the triangle as seen on screen
    // (Gallium rasterises window-system buffers y-down with its bottom edge
    // rule). Fans never share a horizontal outer edge, so no picture drawn
    // here tells this apart; it follows llvmpipe's rule.
    bool own_bottom_edges = true;
};

// The frame the program draws for these balls: white background, each ball
// a fan of 20 triangles, later balls over earlier ones, exact 8-bit colours,
// rasterised with GL's rules at pixel centres on a 1/256 pixel grid.
Image render_reference(std::span<const Point> balls, const View& view, const RasterRules& rules = {});

// Steps scene until a step changes nothing drawn (beyond values below the
// smallest normal float, which some balls cycle among for ever); returns the
// number of steps.
int settle(PointCollection& scene, int max_steps = 100000);

} // namespace e2e
