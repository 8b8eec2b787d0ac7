#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// One square window-icon image: width x height pixels, 4 bytes each in the
// order red, green, blue, alpha, rows top to bottom, no padding.
struct IconImage {
    int width;
    int height;
    std::span<const std::uint8_t> rgba;
};

// Window settings handed to the shell at start.
struct WindowConfig {
    std::string_view title;
    std::int32_t width;  // physical pixels
    std::int32_t height; // physical pixels
    bool high_dpi;       // no effect on X11
    bool fullscreen;
    std::int32_t sample_count;
    bool resizable;
    std::span<const IconImage> icon;
};
