#pragma once

// What the two comparators (glfw_balls.cpp, sdl_balls.cpp) share: the toy
// drawn the plain way in OpenGL 2.1 (fixed function, one vertex buffer) and
// paced as the program paces, written once so that the comparators differ
// only in their window library. Each comparator adds its library's window,
// context and events. Not part of the program: the benchmark measures these
// beside it.

#include <chrono>
#include <vector>

#include <GL/gl.h>

#include "scene/point_collection.hpp"

struct BallVertex {
    GLfloat x;
    GLfloat y;
    GLubyte rgba[4];
};

struct Balls {
    PointCollection scene;
    int width = 0;
    int height = 0;
    std::vector<BallVertex> vertices;
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    std::chrono::steady_clock::time_point frame_mark;
};

// With the context current: the scene centred in width x height pixels, the
// buffers and the projection.
void start_balls(Balls& balls, int width, int height);

// The window's new size: viewport, projection, the logo centred again.
void resize_balls(Balls& balls, int width, int height);

// One physics step with the pointer at (x, y), then clears and draws every
// ball; the caller swaps.
void draw_balls(Balls& balls, float pointer_x, float pointer_y);

// Sleeps out the rest of the frame interval since the last call.
void pace_balls(Balls& balls);
