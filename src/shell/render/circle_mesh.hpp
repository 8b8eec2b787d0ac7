#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "color.hpp"

// A filled circle is a regular 20-gon drawn as a fan of 20 triangles around
// its centre. Rim vertex i (0..20) lies at angle i * 2pi / 20 from +x, so the
// first and last rim vertices sit at (x + radius, y).
inline constexpr int circle_segments = 20;
inline constexpr int circle_vertex_count = circle_segments + 2; // centre + rim 0..20
inline constexpr int circle_index_count = circle_segments * 3;

// What the GPU receives per vertex: a logical-pixel position and a colour as
// four normalized bytes.
struct ColoredVertex {
    float x;
    float y;
    std::array<std::uint8_t, 4> rgba;
};

// channel * 255, clamped to 0..255, fraction dropped; computed in float so
// that the byte equals the colour table's hex digits.
std::uint8_t color_channel_byte(float channel);
std::array<std::uint8_t, 4> color_bytes(const Color& color);

// Writes the circle's centre followed by its 21 rim vertices.
void write_circle_vertices(float x, float y, float radius, const Color& color,
                           std::span<ColoredVertex, circle_vertex_count> out);

// Triangle indices of the fan for the circle whose vertices start at first.
void write_circle_indices(std::uint16_t first, std::span<std::uint16_t, circle_index_count> out);

// A frame's circles as one vertex array in drawing order: the renderer
// uploads it whole and draws it with one call. Kept free of GL so that the
// per-frame work can be measured and tested without a context.
struct CircleBatch {
    // Room for vertices. It grows but never shrinks, and is not cleared
    // between frames (each vertex is written before it is used), so a frame
    // allocates nothing once the batch has held as many circles.
    std::vector<ColoredVertex> storage;
    std::size_t vertex_count = 0; // the frame's vertices start the storage
};

// 16-bit indices (all ES 2.0 guarantees) address this many circles per draw.
inline constexpr std::size_t max_circles_per_draw = 65536 / circle_vertex_count;

// Makes room for at least this many circles in all.
void reserve_circles(CircleBatch& batch, std::size_t circles);

// Empties the batch, keeping its room.
void clear_circles(CircleBatch& batch);

std::size_t circle_count(const CircleBatch& batch);

std::span<const ColoredVertex> batch_vertices(const CircleBatch& batch);

// Appends one circle after the others, growing the room when it is full;
// the caller empties a batch of max_circles_per_draw first.
void add_circle(CircleBatch& batch, float x, float y, float radius, const Color& color);
