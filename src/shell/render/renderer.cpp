/*
 * Draws filled circles by collecting them in a CPU batch and sending the batch to GL with one
 * indexed draw call per flush. renderer_init comes first, with the context current;
 * renderer_resize then sets the viewport and the pixel scale. A frame runs renderer_clear, any
 * number of renderer_queue_circle calls and a final renderer_flush. The program and both buffers
 * stay bound between calls, so other GL code that changes those bindings would break the next
 * flush.
 */
#include "shell/render/renderer.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "shell/render/circle_mesh.hpp"
#include "shell/render/gl_api.hpp"
#include "shell/render/shader_program.hpp"

namespace {

constexpr std::size_t initial_circle_capacity = 128;

// Rebuilds the whole index buffer for this many circles. The pattern depends only on a circle's
// place in the batch, so it is reused from frame to frame. The count must not exceed
// max_circles_per_draw (65536 / 22 = 2978), or the 16-bit vertex numbers would wrap. 128 circles
// take 7680 indices, or 15360 bytes.
void reserve_indices(Renderer& renderer, std::size_t circles)
{
    renderer.indices.resize(circles * circle_index_count);
    for (std::size_t c = 0; c < circles; ++c) {
        write_circle_indices(static_cast<std::uint16_t>(c * circle_vertex_count),
                             std::span<std::uint16_t, circle_index_count>(
                                 renderer.indices.data() + c * circle_index_count, circle_index_count));
    }
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                    static_cast<GLsizeiptr>(renderer.indices.size() * sizeof(std::uint16_t)),
                    renderer.indices.data(), GL_STATIC_DRAW);
    renderer.index_capacity_circles = circles;
}

} // namespace

bool renderer_init(Renderer& renderer, GlFlavor flavor, const ContextApiMessages& messages,
                   const ContextBackend& context, GlProcAddress get_proc_address, StartFailure& failure)
{
    const bool desktop = flavor == GlFlavor::desktop_gl_2_1;
    const auto find = [&](const char* name) { return get_proc_address(context, name); };
    const char* missing = gl.load(find);
    if (missing == nullptr && desktop) {
        missing = desktop_gl.load(find);
    }
    // The name of the unresolved function becomes the failure's detail; the caller's messages say
    // which context API was in use.
    if (missing != nullptr) {
        failure = {messages.missing_function, missing, {}};
        return false;
    }
    ShaderFailure shader;
    const GLuint program = build_circle_program(flavor, shader);
    if (program == 0) {
        failure = {messages.shader, shader.detail, shader.log};
        return false;
    }
    // The program, buffers and attribute layout never change afterwards, so
    // they are bound once here and not touched per frame.
    gl.glUseProgram(program);
    if (desktop) {
        desktop_gl.glShadeModel(GL_FLAT); // see the shaders in shader_program.cpp
    }
    renderer.pixel_to_clip = gl.glGetUniformLocation(program, "pixel_to_clip");
    gl.glGenBuffers(1, &renderer.vertex_buffer);
    gl.glGenBuffers(1, &renderer.index_buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, renderer.vertex_buffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, renderer.index_buffer);
    gl.glEnableVertexAttribArray(position_location);
    gl.glEnableVertexAttribArray(color_location);
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset into it, and
    // the attribute remembers that buffer. The bind above must therefore come first.
    gl.glVertexAttribPointer(position_location, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                             reinterpret_cast<const void*>(offsetof(ColoredVertex, x)));
    // GL_TRUE normalizes the bytes, so 255 reaches the shader as 1.0.
    gl.glVertexAttribPointer(color_location, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColoredVertex),
                             reinterpret_cast<const void*>(offsetof(ColoredVertex, rgba)));
    reserve_circles(renderer.batch, initial_circle_capacity);
    reserve_indices(renderer, initial_circle_capacity);
    GLint max_viewport[2] = {0, 0};
    gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
    renderer.max_width = max_viewport[0];
    renderer.max_height = max_viewport[1];
    return true;
}

// GL silently clamps a viewport beyond these limits, which would leave part of a larger window
// undrawn. Needs the limits read in renderer_init.
bool renderer_can_draw(const Renderer& renderer, int physical_width, int physical_height)
{
    return physical_width <= renderer.max_width && physical_height <= renderer.max_height;
}

void renderer_resize(Renderer& renderer, int physical_width, int physical_height, float logical_width,
                     float logical_height)
{
    gl.glViewport(0, 0, physical_width, physical_height);
    // Scales logical pixels to the clip-space span of 2: a width of 800 gives 0.0025 per pixel.
    // Both logical sizes must be non-zero. The uniform is set on the program in use, which
    // renderer_init selected.
    gl.glUniform2f(renderer.pixel_to_clip, 2.0f / logical_width, 2.0f / logical_height);
}

void renderer_clear(Renderer& renderer, const Color& color)
{
    // Circles queued but not yet flushed are dropped here, so clearing belongs before queuing.
    clear_circles(renderer.batch);
    if (color.r != renderer.clear_color.r || color.g != renderer.clear_color.g ||
        color.b != renderer.clear_color.b || color.a != renderer.clear_color.a) {
        gl.glClearColor(color.r, color.g, color.b, color.a);
        renderer.clear_color = color;
    }
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

void renderer_warm_up(Renderer& renderer)
{
    // A circle of radius 0 has only zero-area triangles, so no pixel changes, yet it takes the
    // full upload and draw path. Anything already queued is drawn with it.
    add_circle(renderer.batch, 0.0f, 0.0f, 0.0f, Color{0.0f, 0.0f, 0.0f, 0.0f});
    renderer_flush(renderer);
}

void renderer_queue_circle(Renderer& renderer, float x, float y, float radius, const Color& color)
{
    // Circle 2979 would need vertex numbers up to 65537, past the 16-bit range. Flushing first
    // keeps the drawing order, as the earlier circles are drawn before the new one.
    if (circle_count(renderer.batch) == max_circles_per_draw) {
        renderer_flush(renderer);
    }
    add_circle(renderer.batch, x, y, radius, color);
}

void renderer_flush(Renderer& renderer)
{
    const std::size_t circles = circle_count(renderer.batch);
    if (circles == 0) {
        return;
    }
    // Doubles until the batch fits: 300 circles on a capacity of 128 give 512. From 2048 the next
    // step is capped at 2978, which suffices because renderer_queue_circle flushes at that count.
    // The capacity must already be above zero, or the loop would not end.
    if (circles > renderer.index_capacity_circles) {
        std::size_t grown = renderer.index_capacity_circles * 2;
        while (grown < circles) {
            grown *= 2;
        }
        reserve_indices(renderer, grown < max_circles_per_draw ? grown : max_circles_per_draw);
    }
    const std::span<const ColoredVertex> vertices = batch_vertices(renderer.batch);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(),
                    GL_STREAM_DRAW);
    // The null pointer means offset 0 in the bound index buffer. Only the first 60 indices per
    // circle are read, so spare capacity does no harm.
    gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(circles * circle_index_count), GL_UNSIGNED_SHORT,
                      nullptr);
    clear_circles(renderer.batch);
#ifndef NDEBUG
    // Debug builds name every GL error; the end-to-end tests look for them.
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError()) {
        report_message(Message::gl_error, gl_error_detail(error));
    }
#endif
}
