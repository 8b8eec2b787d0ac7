#include "shell/gl_renderer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/circle_mesh.hpp"
#include "shell/gl_api.hpp"

GlApi gl;

namespace {

constexpr GLuint position_location = 0;
constexpr GLuint color_location = 1;
constexpr std::size_t initial_circle_capacity = 128;

// One body for GLSL 1.20 and GLSL ES 1.00; the #version line is chosen by
// the context actually created. Every vertex of a circle has its circle's
// colour, so the colour is the same at every pixel either way; desktop GL
// passes it in the built-in colour varying under the flat shade model,
// which spares a software rasteriser setting up and interpolating it for
// each of the 1,300 triangles. ES 2.0 has no flat shading.
constexpr const char* vertex_shader_body = R"(
attribute vec2 position;
attribute vec4 color;
uniform vec2 pixel_to_clip;
#ifdef GL_ES
varying vec4 fill;
#endif
void main()
{
#ifdef GL_ES
    fill = color;
#else
    gl_FrontColor = color;
#endif
    gl_Position = vec4(position.x * pixel_to_clip.x - 1.0, 1.0 - position.y * pixel_to_clip.y, 0.0, 1.0);
}
)";

constexpr const char* fragment_shader_body = R"(
#ifdef GL_ES
precision mediump float;
varying vec4 fill;
#endif
void main()
{
#ifdef GL_ES
    gl_FragColor = fill;
#else
    gl_FragColor = gl_Color;
#endif
}
)";

struct RendererState {
    GLint pixel_to_clip = -1;
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    std::size_t index_capacity_circles = 0;
    CircleBatch batch;
    std::vector<std::uint16_t> indices;
    Color clear_color{-1, -1, -1, -1};
};

RendererState state;

struct ShaderFailure {
    std::string detail;
    std::string log;
};

// An info log as the driver wrote it: the text before its terminating NUL,
// which the buffer of the reported length also holds.
std::string text_before_nul(std::string log)
{
    log.resize(std::min(log.find('\0'), log.size()));
    return log;
}

std::string shader_log(GLuint shader)
{
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
    return text_before_nul(std::move(log));
}

// The context's own account of itself, for a failure's detail; quoted, as
// a context that cannot compile may well report an empty one.
std::string gl_version()
{
    const auto* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    return version != nullptr ? "GL_VERSION \"" + std::string(version) + '"' : "no GL_VERSION";
}

GLuint compile_shader(GLenum kind, const char* version, const char* body, ShaderFailure& failure)
{
    const GLuint shader = gl.glCreateShader(kind);
    const char* sources[] = {version, body};
    gl.glShaderSource(shader, 2, sources, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // The #version line without its newline: the detail is one line.
        const std::string_view directive(version, std::string_view(version).find('\n'));
        failure.detail = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader (" +
                         std::string(directive) + ") did not compile; " + gl_version();
        failure.log = shader_log(shader);
        return 0;
    }
    return shader;
}

bool build_program(GlFlavor flavor, ShaderFailure& failure)
{
    const char* version = flavor == GlFlavor::gles_2_0 ? "#version 100\n" : "#version 120\n";
    const GLuint vertex = compile_shader(GL_VERTEX_SHADER, version, vertex_shader_body, failure);
    const GLuint fragment =
        vertex != 0 ? compile_shader(GL_FRAGMENT_SHADER, version, fragment_shader_body, failure) : 0;
    if (fragment == 0) {
        return false;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glBindAttribLocation(program, position_location, "position");
    gl.glBindAttribLocation(program, color_location, "color");
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        failure.detail = "the program did not link; " + gl_version();
        failure.log = text_before_nul(std::move(log));
        return false;
    }
    // The program, buffers and attribute layout never change afterwards, so
    // they are bound once here and not touched per frame.
    gl.glUseProgram(program);
    if (flavor == GlFlavor::desktop_gl_2_1) {
        gl.glShadeModel(GL_FLAT);
    }
    state.pixel_to_clip = gl.glGetUniformLocation(program, "pixel_to_clip");
    return true;
}

void reserve_indices(std::size_t circles)
{
    state.indices.resize(circles * circle_index_count);
    for (std::size_t c = 0; c < circles; ++c) {
        write_circle_indices(static_cast<std::uint16_t>(c * circle_vertex_count),
                             std::span<std::uint16_t, circle_index_count>(
                                 state.indices.data() + c * circle_index_count, circle_index_count));
    }
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.indices.size() * sizeof(std::uint16_t)),
                    state.indices.data(), GL_STATIC_DRAW);
    state.index_capacity_circles = circles;
}

} // namespace

bool renderer_init(GlFlavor flavor, GlProcAddress get_proc_address, StartFailure& failure)
{
    // Failures here come after the context API was found and are named by it.
    const bool egl = flavor == GlFlavor::gles_2_0;
    const char* missing = gl.load(get_proc_address);
    if (missing == nullptr && !egl) {
        missing = gl.load_desktop(get_proc_address);
    }
    if (missing != nullptr) {
        failure = {egl ? Message::egl_missing_function : Message::glx_missing_function, missing, {}};
        return false;
    }
    ShaderFailure shader;
    if (!build_program(flavor, shader)) {
        failure = {egl ? Message::egl_shader : Message::glx_shader, shader.detail, shader.log};
        return false;
    }
    gl.glGenBuffers(1, &state.vertex_buffer);
    gl.glGenBuffers(1, &state.index_buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, state.vertex_buffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.index_buffer);
    gl.glEnableVertexAttribArray(position_location);
    gl.glEnableVertexAttribArray(color_location);
    gl.glVertexAttribPointer(position_location, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                             reinterpret_cast<const void*>(offsetof(ColoredVertex, x)));
    gl.glVertexAttribPointer(color_location, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColoredVertex),
                             reinterpret_cast<const void*>(offsetof(ColoredVertex, rgba)));
    reserve_circles(state.batch, initial_circle_capacity);
    reserve_indices(initial_circle_capacity);
    return true;
}

void renderer_resize(int physical_width, int physical_height, float logical_width, float logical_height)
{
    gl.glViewport(0, 0, physical_width, physical_height);
    gl.glUniform2f(state.pixel_to_clip, 2.0f / logical_width, 2.0f / logical_height);
}

void renderer_clear(const Color& color)
{
    clear_circles(state.batch);
    if (color.r != state.clear_color.r || color.g != state.clear_color.g || color.b != state.clear_color.b ||
        color.a != state.clear_color.a) {
        gl.glClearColor(color.r, color.g, color.b, color.a);
        state.clear_color = color;
    }
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

void renderer_warm_up()
{
    add_circle(state.batch, 0.0f, 0.0f, 0.0f, Color{0.0f, 0.0f, 0.0f, 0.0f});
    renderer_flush();
}

void renderer_queue_circle(float x, float y, float radius, const Color& color)
{
    if (circle_count(state.batch) == max_circles_per_draw) {
        renderer_flush();
    }
    add_circle(state.batch, x, y, radius, color);
}

void renderer_flush()
{
    const std::size_t circles = circle_count(state.batch);
    if (circles == 0) {
        return;
    }
    if (circles > state.index_capacity_circles) {
        std::size_t grown = state.index_capacity_circles * 2;
        while (grown < circles) {
            grown *= 2;
        }
        reserve_indices(grown < max_circles_per_draw ? grown : max_circles_per_draw);
    }
    const std::span<const ColoredVertex> vertices = batch_vertices(state.batch);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(),
                    GL_STREAM_DRAW);
    gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(circles * circle_index_count), GL_UNSIGNED_SHORT,
                      nullptr);
    clear_circles(state.batch);
#ifndef NDEBUG
    // Debug builds name every GL error; the end-to-end tests look for them.
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError()) {
        char code[16];
        (void)std::snprintf(code, sizeof code, "%04x", error);
        report_message(Message::gl_error, code);
    }
#endif
}
