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

// Window settings handed to the shell at start. Each one takes effect but
// high_dpi, which X11 has no use for; it is kept so that the settings are
// the program's full set under their known names.
struct WindowConfig {
    std::string_view title;
    std::string_view class_name; // WM_CLASS: both its instance name and its class
    std::int32_t width;          // of the drawing area at start, physical pixels
    std::int32_t height;         // of the drawing area at start, physical pixels
    // Never read on X11: the window is made at width x height physical
    // pixels, and the display scale comes from the display's "Xft.dpi".
    bool high_dpi;
    // Asks the window manager for the fullscreen state (_NET_WM_STATE) from
    // the first mapping on; false opens an ordinary window.
    bool fullscreen;
    // Samples per pixel of the framebuffer config: more than 1 wants exactly
    // that many, 1 wants no multisampling.
    std::int32_t sample_count;
    // false fixes the size through the size hints (minimum = maximum).
    bool resizable;
    std::span<const IconImage> icon; // _NET_WM_ICON; none when empty
};
