#pragma once

// A colour as four float32 channels from 0 to 1. Its own header: the scene
// gives each ball one and the shell draws with it, and neither needs the
// other for that.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
