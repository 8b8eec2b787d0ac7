#pragma once

#include <vector>

#include "color.hpp"

// Plain float32 records shared by the whole program. Positions are logical
// pixels: origin top-left of the drawing area, x right, y down.

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One ball. current_pos.z is the ball's scale, a multiplier on size.
struct Point {
    Color color;
    Vector3 current_pos;
    float friction = 0.0f;
    Vector3 home_pos;
    float radius = 0.0f;
    float size = 0.0f;
    float spring_strength = 0.0f;
    Vector3 target_pos;
    Vector3 velocity;
};

struct PointCollection {
    std::vector<Point> points;
    Vector3 mouse_pos;

    // Advances every ball one physics step toward its target, fleeing
    // mouse_pos when it is near. Allocates nothing.
    void update();
};
