#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "color.hpp"
#include "shell/context/gl_context.hpp"
#include "shell/render/circle_mesh.hpp"

// Draws a frame's filled circles with one buffer upload and one draw call.
// Works on OpenGL 2.1 and OpenGL ES 2.0 alike.

// What the renderer keeps between calls: its GL objects and the circles
// queued for the next draw. The GL names are GLint and GLuint, spelt out so
// that this header leaves GL's headers to the renderer's own files.
struct Renderer {
    int pixel_to_clip = -1;
    unsigned int vertex_buffer = 0;
    unsigned int index_buffer = 0;
    std::size_t index_capacity_circles = 0;
    CircleBatch batch;
    std::vector<std::uint16_t> indices;
    Color clear_color{-1, -1, -1, -1};
    // GL_MAX_VIEWPORT_DIMS: the largest frame the GL promises to draw.
    int max_width = 0;
    int max_height = 0;
};

// Loads the GL functions through get_proc_address on context and builds the
// shader for flavor; the context must be current. A failure is reported with
// the messages of the API that made the context.
bool renderer_init(Renderer& renderer, GlFlavor flavor, const ContextApiMessages& messages,
                   const ContextBackend& context, GlProcAddress get_proc_address, StartFailure& failure);

// Whether a frame of this size (physical pixels) is within what the GL
// promises to draw. Beyond it a driver may do anything, crash included.
bool renderer_can_draw(const Renderer& renderer, int physical_width, int physical_height);

// Physical pixels for the viewport; logical pixels for the projection.
void renderer_resize(Renderer& renderer, int physical_width, int physical_height, float logical_width,
                     float logical_height);

// HACK: Mesa's llvmpipe compiles its drawing code at the first draw, which
// would otherwise delay the first frame. Draws one circle of radius 0,
// whose triangles have no area and cover no pixel, so that the driver
// compiles now.
void renderer_warm_up(Renderer& renderer);

// Fills the whole frame; also drops circles queued before it, which the
// fill would cover anyway.
void renderer_clear(Renderer& renderer, const Color& color);

void renderer_queue_circle(Renderer& renderer, float x, float y, float radius, const Color& color);

// Draws the queued circles in the order they were queued.
void renderer_flush(Renderer& renderer);
