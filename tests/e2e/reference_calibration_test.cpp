// Holds the test's reference rasteriser against real Mesa: a small GLX
// client of the test's own draws the same fans (same vertex arithmetic,
// same shader expression, same index order) under Xvfb, and every pixel of
// the result must match. When the program's pixel tests fail, this tells
// whether the reference or the program is off.

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "named_cases.hpp"
// clang-format off
#include <GL/gl.h>
#include <GL/glx.h>
// clang-format on

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "harness/image.hpp"
#include "harness/reference.hpp"
#include "harness/x_client.hpp"
#include "harness/xvfb.hpp"
#include "scene/ball_table.hpp"
#include "scene/hex_color.hpp"

namespace {

using namespace e2e;

// GL 2.0 entry points, fetched through glXGetProcAddress.
struct Gl2 {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;

    // F is deduced from the member passed in, so the cast gives each pointer its own signature. A
    // null address throws here rather than crashing at the first call.
    template <class F> static void load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
        if (f == nullptr) {
            throw std::runtime_error(std::string("missing GL function ") + name);
        }
    }

    Gl2()
    {
        load(CreateShader, "glCreateShader");
        load(ShaderSource, "glShaderSource");
        load(CompileShader, "glCompileShader");
        load(GetShaderiv, "glGetShaderiv");
        load(CreateProgram, "glCreateProgram");
        load(AttachShader, "glAttachShader");
        load(BindAttribLocation, "glBindAttribLocation");
        load(LinkProgram, "glLinkProgram");
        load(GetProgramiv, "glGetProgramiv");
        load(UseProgram, "glUseProgram");
        load(GetUniformLocation, "glGetUniformLocation");
        load(Uniform2f, "glUniform2f");
        load(GenBuffers, "glGenBuffers");
        load(BindBuffer, "glBindBuffer");
        load(BufferData, "glBufferData");
        load(EnableVertexAttribArray, "glEnableVertexAttribArray");
        load(VertexAttribPointer, "glVertexAttribPointer");
    }
};

// The vertex format and shader expression the program is described with.
struct Vertex {
    float x;
    float y;
    // Follows the two floats, at byte 8 of 12. build_program describes this layout to GL with
    // offsetof and sizeof, so a changed field type or count needs a change there too.
    std::array<std::uint8_t, 4> rgba;
};

// Positions arrive in logical pixels with y pointing down. With a logical width of 800 the factor
// is 2 / 800, so x = 400 lands on 0, the middle, and y = 0 lands on 1, the top. Rearranging the
// expression could round differently and move pixels along an edge. The #version line must stay
// first in the string.
constexpr const char* vertex_shader = R"(#version 120
attribute vec2 position;
attribute vec4 color;
uniform vec2 pixel_to_clip;
varying vec4 fill;
void main()
{
    fill = color;
    gl_Position = vec4(position.x * pixel_to_clip.x - 1.0, 1.0 - position.y * pixel_to_clip.y, 0.0, 1.0);
}
)";

// The vertices of a ball share one colour, so the interpolated fill is constant across it.
constexpr const char* fragment_shader = R"(#version 120
varying vec4 fill;
void main()
{
    gl_FragColor = fill;
}
)";

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. The clamp comes first because
// converting a float outside the byte's range is undefined.
std::uint8_t channel_byte(float c)
{
    return static_cast<std::uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f));
}

// A GLX window drawing balls the way the program does.
class GlFans {
  public:
    // The steps depend on each other: the visual decides the window and the context, the context
    // must be current before any GL call, and the entry points must be loaded before build_program
    // uses them. The display is borrowed and must outlive this object.
    GlFans(Display* dpy, int width, int height) : dpy_(dpy), width_(width), height_(height)
    {
        // The first two entries are flags without a value, the rest are pairs, and None ends the
        // list.
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                            None};
        XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
        if (vi == nullptr) {
            throw std::runtime_error("no GLX visual");
        }
        XSetWindowAttributes swa{};
        // The chosen visual may differ from the root's, and a window cannot inherit a colormap
        // made for another visual.
        swa.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), vi->visual, AllocNone);
        swa.background_pixel = 0;
        window_ = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, vi->depth, InputOutput, vi->visual,
                                CWColormap | CWBackPixel, &swa);
        XMapWindow(dpy, window_);
        context_ = glXCreateContext(dpy, vi, nullptr, True);
        XFree(vi);
        if (context_ == nullptr || !glXMakeCurrent(dpy, window_, context_)) {
            throw std::runtime_error("cannot make a GLX context current");
        }
        XSync(dpy, False);
        gl_ = std::make_unique<Gl2>();
        build_program();
    }

    ~GlFans()
    {
        // Released first, because GLX puts off destroying a context while it is current.
        glXMakeCurrent(dpy_, None, nullptr);
        glXDestroyContext(dpy_, context_);
        XDestroyWindow(dpy_, window_);
        XSync(dpy_, False);
    }

    // Draws the balls in the order given. Blending and depth testing stay off, as GL starts, so a
    // later ball overwrites an earlier one and the order is part of the picture.
    Image draw(std::span<const Point> balls, const View& view)
    {
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        glViewport(0, 0, view.physical_width, view.physical_height);
        // The viewport is in physical pixels and this factor in logical ones; the display scale
        // takes effect between the two. It is set on the program that build_program left in use.
        gl_->Uniform2f(pixel_to_clip_, 2.0f / view.logical_width, 2.0f / view.logical_height);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        constexpr int segments = 20;
        for (const Point& ball : balls) {
            // The index of this ball's centre within the current batch; it starts again at 0 after
            // a flush.
            const auto first = static_cast<std::uint16_t>(vertices.size());
            const std::array<std::uint8_t, 4> rgba = {channel_byte(ball.color.r), channel_byte(ball.color.g),
                                                      channel_byte(ball.color.b), channel_byte(ball.color.a)};
            vertices.push_back({ball.current_pos.x, ball.current_pos.y, rgba});
            // Makes 21 rim vertices for 20 segments. The last repeats the first at a full turn, so
            // the closing triangle needs no wrapped index.
            for (int i = 0; i <= segments; ++i) {
                // The angle is worked out in double and only the sine and cosine are narrowed.
                // Doing it all in float could shift a vertex and with it edge pixels.
                const double angle = i * 2.0 * std::numbers::pi / segments;
                const auto c = static_cast<float>(std::cos(angle));
                const auto s = static_cast<float>(std::sin(angle));
                vertices.push_back(
                    {ball.current_pos.x + ball.radius * c, ball.current_pos.y + ball.radius * s, rgba});
            }
            for (int i = 0; i < segments; ++i) {
                // Each triangle is the centre and two neighbouring rim vertices: first, first + 1,
                // first + 2 to begin with, and first, first + 20, first + 21 at the end.
                indices.push_back(first);
                indices.push_back(static_cast<std::uint16_t>(first + 1 + i));
                indices.push_back(static_cast<std::uint16_t>(first + 2 + i));
            }
            // 16-bit indices: flush before they run out.
            if (vertices.size() > 60000) {
                // A ball adds 22 vertices and the check follows each whole ball, so a batch holds
                // at most 2728 balls or 60016 vertices. The highest index is then 60015, under the
                // 65535 that 16 bits can hold.
                flush(vertices, indices);
            }
        }
        // Draws what is left over since the last full batch.
        flush(vertices, indices);
        // The picture is in the back buffer until the swap, so the drawing is finished, swapped
        // and synced before the window is read.
        glFinish();
        glXSwapBuffers(dpy_, window_);
        XSync(dpy_, False);
        return screenshot(dpy_, window_);
    }

  private:
    void flush(std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices)
    {
        // Reached with nothing to draw when there are no balls or the last one has just filled a
        // batch.
        if (indices.empty()) {
            return;
        }
        gl_->BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                        vertices.data(), GL_STREAM_DRAW);
        gl_->BufferData(GL_ELEMENT_ARRAY_BUFFER,
                        static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                        GL_STREAM_DRAW);
        // With an element buffer bound, the null pointer means offset 0 in that buffer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        // Both are emptied together: the indices count from the start of this batch's vertices, so
        // keeping either one would pair it with the wrong data.
        vertices.clear();
        indices.clear();
    }

    GLuint compile(GLenum kind, const char* source)
    {
        const GLuint shader = gl_->CreateShader(kind);
        // The null lengths argument tells GL that the source ends at its terminating null.
        gl_->ShaderSource(shader, 1, &source, nullptr);
        gl_->CompileShader(shader);
        GLint ok = 0;
        gl_->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            throw std::runtime_error("shader compile failed");
        }
        return shader;
    }

    // Runs once and leaves the program in use, both buffers bound and the attributes enabled. draw
    // and flush set none of this again, so they depend on that state staying untouched.
    void build_program()
    {
        const GLuint program = gl_->CreateProgram();
        gl_->AttachShader(program, compile(GL_VERTEX_SHADER, vertex_shader));
        gl_->AttachShader(program, compile(GL_FRAGMENT_SHADER, fragment_shader));
        // Attribute locations take effect at the link, so they are bound before it. They must
        // agree with the 0 and 1 given to VertexAttribPointer below.
        gl_->BindAttribLocation(program, 0, "position");
        gl_->BindAttribLocation(program, 1, "color");
        gl_->LinkProgram(program);
        GLint ok = 0;
        gl_->GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            throw std::runtime_error("program link failed");
        }
        gl_->UseProgram(program);
        // Locations are settled by the link, so this can only be asked afterwards.
        pixel_to_clip_ = gl_->GetUniformLocation(program, "pixel_to_clip");
        GLuint buffers[2];
        gl_->GenBuffers(2, buffers);
        // VertexAttribPointer records the buffer bound at the time of the call, so this binding
        // has to come first. flush later replaces the contents of the same buffer, and the
        // recorded pointers stay good.
        gl_->BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl_->EnableVertexAttribArray(0);
        gl_->EnableVertexAttribArray(1);
        gl_->VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
        // GL_TRUE maps the bytes from 0 to 255 onto 0 to 1 for the shader, so 127 arrives as 127 /
        // 255.
        gl_->VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                 reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
    }

    Display* dpy_;
    int width_;
    int height_;
    Window window_ = 0;
    GLXContext context_ = nullptr;
    // Held by pointer so that it can be built in the constructor's body, once the context is
    // current.
    std::unique_ptr<Gl2> gl_;
    GLint pixel_to_clip_ = -1;
};

// Scenes that exercise what the program shows: the settled logo, the
// pop-in (fractional radii), a pushed logo (fractional centres), and random
// fans from sub-pixel to large, partly off the edges.
struct Scene {
    std::string name;
    std::vector<Point> balls;
};

// Gives 41 scenes: 30 of the pop-in, one at rest and 10 of the push, which keeps every fourth of
// its 40 frames.
std::vector<Scene> logo_scenes(const View& view)
{
    std::vector<Scene> scenes;
    PointCollection pop = create_zintar_balls(view.logical_width, view.logical_height);
    for (int frame = 1; frame <= 30; ++frame) {
        pop.update();
        // Stores a copy of the points, so the next update leaves this scene as it was.
        scenes.push_back({"pop-in frame " + std::to_string(frame), pop.points});
    }
    PointCollection settled = create_zintar_balls(view.logical_width, view.logical_height);
    // Out of every ball's reach: in a small view the corner is not.
    settled.mouse_pos = {-1000.0f, -1000.0f, 0.0f};
    settle(settled);
    scenes.push_back({"settled", settled.points});
    // The push has to start from the settled logo, so the pointer moves to the middle only now.
    settled.mouse_pos = {view.logical_width * 0.5f, view.logical_height * 0.5f, 0.0f};
    for (int frame = 1; frame <= 40; ++frame) {
        settled.update();
        if (frame % 4 == 0) {
            scenes.push_back({"pushed frame " + std::to_string(frame), settled.points});
        }
    }
    return scenes;
}

// The same seed gives the same scenes on each run, so a mismatch can be repeated. The values come
// from one generator in sequence: adding, dropping or reordering a draw changes everything after
// it.
std::vector<Scene> random_scenes(const View& view, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-20.0f, view.logical_width + 20.0f);
    std::uniform_real_distribution<float> y(-20.0f, view.logical_height + 20.0f);
    std::uniform_real_distribution<float> small(0.2f, 4.0f);
    std::uniform_real_distribution<float> large(4.0f, 60.0f);
    // The distribution includes both ends, hence the minus one.
    std::uniform_int_distribution<int> row(0, static_cast<int>(ball_table.size()) - 1);
    std::vector<Scene> scenes;
    for (int s = 0; s < 6; ++s) {
        Scene scene{"random " + std::to_string(s), {}};
        // 400 balls make 8800 vertices, so a random scene is drawn in a single batch.
        for (int i = 0; i < 400; ++i) {
            Point p;
            p.current_pos = {x(rng), y(rng), 1.0f};
            // Every third ball is large, 134 of the 400, so large and small ones cover each other
            // in turn.
            p.radius = (i % 3 == 0) ? large(rng) : small(rng);
            p.color = hex_to_color(ball_table[static_cast<std::size_t>(row(rng))].colour);
            scene.balls.push_back(p);
        }
        scenes.push_back(scene);
    }
    return scenes;
}

struct CalibrationCase {
    const char* name;
    int width;
    int height;
    float scale;
};

ZB_PRINT_CASE_AS_ITS_NAME(CalibrationCase)

class ReferenceCalibration : public testing::TestWithParam<CalibrationCase> {};

TEST_P(ReferenceCalibration, MesaDrawsTheReferencePixels)
{
    const CalibrationCase c = GetParam();
    // The screen is 64 pixels larger than the window each way, so that the whole window lies on
    // it. The server, the connection and the GL client are declared in this order so that they are
    // destroyed in reverse.
    Xvfb server({c.width + 64, c.height + 64, true});
    XConnection x(server.display());
    GlFans gl(x, c.width, c.height);
    const View view = view_at_scale(c.width, c.height, c.scale);

    std::vector<Scene> scenes = logo_scenes(view);
    // The seed follows the width: 800 gives 2034 and 501 gives 1735. The three views 800 wide
    // share a seed.
    for (Scene& s : random_scenes(view, 1234u + static_cast<unsigned>(c.width))) {
        scenes.push_back(std::move(s));
    }
    std::size_t total = 0;
    for (const Scene& scene : scenes) {
        const Image mesa = gl.draw(scene.balls, view);
        const Image ref = render_reference(scene.balls, view);
        const ImageDiff d = compare(ref, mesa);
        total += d.pixels;
        // A mismatch does not stop the loop, so one run reports each scene that differs and saves
        // both its images.
        if (d.pixels != 0) {
            std::string label = scene.name;
            for (char& ch : label) {
                // Turns "pushed frame 4" into "pushed-frame-4" for the saved images' label.
                ch = ch == ' ' ? '-' : ch;
            }
            ADD_FAILURE() << scene.name << ": " << d.describe() << "\n" << save_mismatch(label, ref, mesa);
        }
    }
    EXPECT_EQ(total, 0u) << "pixels where Mesa and the reference disagree over " << scenes.size()
                         << " scenes";
}

// Three cases keep the window's size and vary only the scale. The odd size 501 x 301 puts the
// middle of the view on a half pixel, at 250.5 and 150.5.
INSTANTIATE_TEST_SUITE_P(Views, ReferenceCalibration,
                         testing::Values(CalibrationCase{"s1_800x600", 800, 600, 1.0f},
                                         CalibrationCase{"s2_800x600", 800, 600, 2.0f},
                                         CalibrationCase{"s05_800x600", 800, 600, 0.5f},
                                         CalibrationCase{"s1_1000x700", 1000, 700, 1.0f},
                                         CalibrationCase{"s1_501x301", 501, 301, 1.0f}),
                         by_case_name);

} // namespace
