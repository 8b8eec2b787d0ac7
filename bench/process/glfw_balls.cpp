// zb_glfw_balls: a comparator of the whole-process benchmark. The toy as a
// user writes it on GLFW: the program's scene, window settings and pacing,
// drawn in plain OpenGL 2.1 (comparator_balls.cpp).

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <string>

#include "comparator_balls.hpp"
#include "frame_loop.hpp"
#include "program_window.hpp"

namespace {

// What the callbacks have told us; callbacks rather than queries, which
// would cost a round trip to the X server each frame.
struct Input {
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    int width = 0;
    int height = 0;
};

void on_cursor(GLFWwindow* window, double x, double y)
{
    auto* input = static_cast<Input*>(glfwGetWindowUserPointer(window));
    input->pointer_x = static_cast<float>(x);
    input->pointer_y = static_cast<float>(y);
}

void on_size(GLFWwindow* window, int width, int height)
{
    auto* input = static_cast<Input*>(glfwGetWindowUserPointer(window));
    input->width = width;
    input->height = height;
}

} // namespace

int main()
{
    ask_for_punctual_wake_ups(); // as the program does
    const WindowConfig config = program_window_config();
    if (!glfwInit()) {
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* window =
        glfwCreateWindow(config.width, config.height, std::string(config.title).c_str(), nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    Input input;
    glfwGetFramebufferSize(window, &input.width, &input.height);
    glfwSetWindowUserPointer(window, &input);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetFramebufferSizeCallback(window, on_size);

    Balls balls;
    start_balls(balls, input.width, input.height, read_display_scale(glfwGetX11Display()));
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        if (input.width != balls.width || input.height != balls.height) {
            resize_balls(balls, input.width, input.height);
        }
        draw_balls(balls, input.pointer_x, input.pointer_y);
        glfwSwapBuffers(window);
        pace_balls(balls);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
