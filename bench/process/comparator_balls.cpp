/*
 * Simulates the balls and draws them in fixed-function OpenGL from a vertex buffer rewritten each
 * frame and an index buffer filled once. The start call, made with the context current, sets the
 * scale, builds the scene and leaves both buffers bound, which the later draws rely on. Window
 * sizes and pointer positions arrive in physical pixels and are divided by the scale, so the scene
 * and projection work in logical ones. Each draw steps the physics, rebuilds the vertices and
 * submits them; swapping and pacing are separate steps for the caller.
 */
#define GL_GLEXT_PROTOTYPES
#include "comparator_balls.hpp"

#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <thread>

#include "frame_loop.hpp"
#include "scene/ball_table.hpp"
#include "shell/x11/xft_dpi_resource.hpp"

namespace {

// Each ball is a fan of 20 triangles around its centre: the centre and 21
// rim vertices, the last on the first.
constexpr int segments = 20;
constexpr int vertices_per_ball = segments + 2;

struct UnitCircle {
    // One entry more than there are segments, so the closing rim point needs no wrap-around: entry
    // 20 is a full turn, back at entry 0.
    float cos[segments + 1];
    float sin[segments + 1];
};

UnitCircle make_unit_circle() noexcept
{
    UnitCircle circle{};
    for (int i = 0; i <= segments; ++i) {
        const double angle = i * 2.0 * std::numbers::pi / segments;
        circle.cos[i] = static_cast<float>(std::cos(angle));
        circle.sin[i] = static_cast<float>(std::sin(angle));
    }
    return circle;
}

const UnitCircle unit_circle = make_unit_circle();

GLubyte to_byte(float channel)
{
    // Truncates, so 0.5 gives 127 and 1.0 gives 255; channels must lie in 0..1 to fit the byte.
    return static_cast<GLubyte>(channel * 255.0f);
}

// Xlib's resource functions as linked, under the names read_xft_dpi_scale
// looks for.
struct LinkedXrm {
    decltype(&::XrmInitialize) XrmInitialize = ::XrmInitialize;
    decltype(&::XResourceManagerString) XResourceManagerString = ::XResourceManagerString;
    decltype(&::XrmGetStringDatabase) XrmGetStringDatabase = ::XrmGetStringDatabase;
    decltype(&::XrmGetResource) XrmGetResource = ::XrmGetResource;
    decltype(&::XrmDestroyDatabase) XrmDestroyDatabase = ::XrmDestroyDatabase;
};

float logical(const Balls& balls, int physical)
{
    // At a scale of 1.5, 1200 physical pixels are 800 logical ones. The scale must be set and
    // nonzero before this is called.
    return static_cast<float>(physical) / balls.scale;
}

void set_projection(const Balls& balls)
{
    glViewport(0, 0, balls.width, balls.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Logical pixels, y down: the top edge is y = 0.
    const double right = logical(balls, balls.width);
    const double bottom = logical(balls, balls.height);
    glOrtho(0.0, right, bottom, 0.0, -1.0, 1.0);
}

// Out of line so that the driver-work benchmark counts the upload and the
// draw call apart, as it does the program's.
[[gnu::noinline]] void submit_balls(const Balls& balls)
{
    // Respecifying the whole store each frame lets the driver hand out fresh memory instead of
    // waiting for a draw still reading the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(balls.vertices.size() * sizeof(BallVertex)),
                 balls.vertices.data(), GL_STREAM_DRAW);
    // The null pointer is offset 0 in the bound index buffer; 65 balls make 3900 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(balls.scene.points.size() * segments * 3),
                   GL_UNSIGNED_SHORT, nullptr);
}

} // namespace

float read_display_scale(Display* display)
{
    return read_xft_dpi_scale(LinkedXrm{}, display);
}

void start_balls(Balls& balls, int width, int height, float scale)
{
    balls.width = width;
    balls.height = height;
    balls.scale = scale;
    balls.scene = create_zintar_balls(logical(balls, width), logical(balls, height));
    balls.vertices.resize(balls.scene.points.size() * vertices_per_ball);

    // The fans' triangles never change: one index buffer for the whole run.
    std::vector<GLushort> indices;
    for (std::size_t ball = 0; ball < balls.scene.points.size(); ++ball) {
        // Ball 1 has its centre at 22 and triangles from 22, 23, 24 to 22, 42, 43. Sixteen-bit
        // indices hold for up to 2978 balls.
        const auto centre = static_cast<GLushort>(ball * vertices_per_ball);
        for (int i = 0; i < segments; ++i) {
            indices.insert(indices.end(), {centre, static_cast<GLushort>(centre + 1 + i),
                                           static_cast<GLushort>(centre + 2 + i)});
        }
    }
    glGenBuffers(1, &balls.index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, balls.index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);

    glGenBuffers(1, &balls.vertex_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, balls.vertex_buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The pointer calls capture the buffer bound at that moment, so the binding must come first;
    // their last argument is then a byte offset.
    glVertexPointer(2, GL_FLOAT, sizeof(BallVertex), reinterpret_cast<const void*>(offsetof(BallVertex, x)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BallVertex),
                   reinterpret_cast<const void*>(offsetof(BallVertex, rgba)));
    glClearColor(background.r, background.g, background.b, background.a);
    set_projection(balls);
    balls.frame_mark = std::chrono::steady_clock::now();
}

void resize_balls(Balls& balls, int width, int height)
{
    // Needs the old size as well as the new, so it runs before the fields are overwritten.
    recentre(balls.scene, logical(balls, balls.width), logical(balls, balls.height), logical(balls, width),
             logical(balls, height));
    balls.width = width;
    balls.height = height;
    set_projection(balls);
}

void draw_balls(Balls& balls, float pointer_x, float pointer_y)
{
    balls.scene.mouse_pos = {pointer_x / balls.scale, pointer_y / balls.scale, 0.0f};
    balls.scene.update();

    // Writes unchecked into storage sized at the start: the number of points must not grow
    // afterwards.
    BallVertex* out = balls.vertices.data();
    for (const Point& ball : balls.scene.points) {
        const GLubyte r = to_byte(ball.color.r);
        const GLubyte g = to_byte(ball.color.g);
        const GLubyte b = to_byte(ball.color.b);
        const GLubyte a = to_byte(ball.color.a);
        *out++ = {ball.current_pos.x, ball.current_pos.y, {r, g, b, a}};
        for (int i = 0; i <= segments; ++i) {
            *out++ = {ball.current_pos.x + ball.radius * unit_circle.cos[i],
                      ball.current_pos.y + ball.radius * unit_circle.sin[i],
                      {r, g, b, a}};
        }
    }

    glClear(GL_COLOR_BUFFER_BIT);
    submit_balls(balls);
}

void pace_balls(Balls& balls)
{
    // The program's pacing: sleep until a frame interval after the last
    // frame mark, then mark.
    const std::chrono::nanoseconds rest =
        pacing_sleep(std::chrono::steady_clock::now() - balls.frame_mark, frame_target);
    if (rest > std::chrono::nanoseconds::zero()) {
        std::this_thread::sleep_for(rest);
    }
    // Read afresh after the sleep, so an overshoot is not carried into the next interval.
    balls.frame_mark = std::chrono::steady_clock::now();
}
