#pragma once

#include <cstdint>
#include <vector>

// An 8-bit RGBA picture, rows top to bottom, no padding.
struct RgbaImage {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;
};
