#include "shell/render/shader_program.hpp"

#include <algorithm>
#include <string_view>

#include "shell/base/messages.hpp"

namespace {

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

// A shader's or a program's info log as the driver wrote it: the text
// before its terminating NUL, which the buffer of the reported length also
// holds. get_parameter and get_log are the shader or the program calls.
template <typename GetParameter, typename GetLog>
std::string info_log(GLuint object, GetParameter get_parameter, GetLog get_log)
{
    GLint length = 0;
    get_parameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    get_log(object, length, nullptr, log.data());
    log.resize(std::min(log.find('\0'), log.size()));
    return log;
}

const char* gl_version()
{
    return reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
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
        failure.detail =
            shader_compile_detail(kind == GL_VERTEX_SHADER ? "vertex" : "fragment", directive, gl_version());
        failure.log = info_log(shader, gl.glGetShaderiv, gl.glGetShaderInfoLog);
        return 0;
    }
    return shader;
}

} // namespace

GLuint build_circle_program(GlFlavor flavor, ShaderFailure& failure)
{
    const char* version = flavor == GlFlavor::gles_2_0 ? "#version 100\n" : "#version 120\n";
    const GLuint vertex = compile_shader(GL_VERTEX_SHADER, version, vertex_shader_body, failure);
    const GLuint fragment =
        vertex != 0 ? compile_shader(GL_FRAGMENT_SHADER, version, fragment_shader_body, failure) : 0;
    if (fragment == 0) {
        return 0;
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
        failure.detail = program_link_detail(gl_version());
        failure.log = info_log(program, gl.glGetProgramiv, gl.glGetProgramInfoLog);
        return 0;
    }
    return program;
}
