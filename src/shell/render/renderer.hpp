#pragma once

#include "color.hpp"
#include "shell/context/gl_context.hpp"

// Draws a frame's filled circles with one buffer upload and one draw call.
// Works on OpenGL 2.1 and OpenGL ES 2.0 alike.

// Loads the GL functions through get_proc_address on context and builds the
// shader for flavor; the context must be current. A failure is reported with
// the messages of the API that made the context.
bool renderer_init(GlFlavor flavor, const ContextApiMessages& messages, const ContextBackend& context,
                   GlProcAddress get_proc_address, StartFailure& failure);

// Physical pixels for the viewport; logical pixels for the projection.
void renderer_resize(int physical_width, int physical_height, float logical_width, float logical_height);

// HACK: Mesa's llvmpipe compiles its drawing code at the first draw, which
// would otherwise delay the first frame. Draws one circle of radius 0,
// whose triangles have no area and cover no pixel, so that the driver
// compiles now.
void renderer_warm_up();

// Fills the whole frame; also drops circles queued before it, which the
// fill would cover anyway.
void renderer_clear(const Color& color);

void renderer_queue_circle(float x, float y, float radius, const Color& color);

// Draws the queued circles in the order they were queued.
void renderer_flush();
