#pragma once

#include <string>

#include "shell/context/gl_context.hpp"
#include "shell/render/gl_api.hpp"

// The shader program the renderer draws circles with: a position in logical
// pixels and a colour per vertex, projected by the uniform pixel_to_clip.

inline constexpr GLuint position_location = 0;
inline constexpr GLuint color_location = 1;

// Why the program could not be built: the message's detail and the
// driver's info log.
struct ShaderFailure {
    std::string detail;
    std::string log;
};

// Compiles and links the program with the #version line of flavor, its
// attributes bound to position_location and color_location; the context
// must be current. Returns 0 and says why when the driver refuses it.
GLuint build_circle_program(GlFlavor flavor, ShaderFailure& failure);
