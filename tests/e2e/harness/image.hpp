#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/rgba_image.hpp"

namespace e2e {

// 0xRRGGBB pixels, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::uint32_t fill)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill)
    {
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

inline constexpr std::uint32_t white = 0xffffff;

struct ImageDiff {
    bool size_differs = false;
    std::size_t pixels = 0; // differing pixels
    // The first differing pixel in row order.
    int x = -1;
    int y = -1;
    std::uint32_t expected = 0;
    std::uint32_t actual = 0;
    std::string describe() const;
};

// The same pixels in the kit's RGBA layout (alpha opaque), and back
// (alpha dropped).
RgbaImage to_rgba(const Image& image);
Image from_rgba(const RgbaImage& image);

ImageDiff compare(const Image& expected, const Image& actual);

// Pixels that are not the white background.
std::size_t coloured_pixels(const Image& image);

void save_png(const Image& image, const std::filesystem::path& path);

// Saves expected, actual and a difference map (differing pixels red, equal
// ones faded) under the running test's artifact folder; returns a line
// naming the files, for a failure message.
std::string save_mismatch(const std::string& label, const Image& expected, const Image& actual);

} // namespace e2e
