#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kit/rgba_image.hpp"

// Writes an 8-bit RGBA PNG. On failure returns false and sets error.
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);

// Decodes any PNG to 8-bit RGBA. On failure returns nothing and sets error.
std::optional<RgbaImage> read_png(const std::string& path, std::string& error);

// Each pixel becomes a factor x factor block (nearest neighbour), so small
// icons can be looked at without blurring.
RgbaImage enlarge_nearest(int width, int height, std::span<const std::uint8_t> rgba, int factor);
