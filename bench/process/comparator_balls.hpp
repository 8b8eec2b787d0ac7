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
#include <X11/Xlib.h>

#include "scene/point_collection.hpp"

struct BallVertex {
    GLfloat x;
    GLfloat y;
    GLubyte rgba[4];
};

struct Balls {
    PointCollection scene;
    int width = 0;      // physical pixels
    int height = 0;     // physical pixels
    float scale = 1.0f; // physical pixels per logical pixel
    std::vector<BallVertex> vertices;
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    std::chrono::steady_clock::time_point frame_mark;
};

// The display scale as the program reads it: "Xft.dpi" / 96 from the root
// window's resources, 1 without. Neither window library scales a window's
// drawing by it, so the comparators draw in logical pixels as the program
// does: the same picture on the same display.
float read_display_scale(Display* display);

// With the context current: the scene centred in width x height physical
// pixels at the display scale, the buffers and the projection.
void start_balls(Balls& balls, int width, int height, float scale);

// The window's new size in physical pixels: viewport, projection, the logo
// centred again.
void resize_balls(Balls& balls, int width, int height);

// One physics step with the pointer at (x, y) physical pixels, then clears
// and draws every ball; the caller swaps.
void draw_balls(Balls& balls, float pointer_x, float pointer_y);

// Sleeps out the rest of the frame interval since the last call.
void pace_balls(Balls& balls);
