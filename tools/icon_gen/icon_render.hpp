#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The pixel sizes of the program icon, in the order of program_icon.
inline constexpr std::array<int, 3> icon_sizes{16, 32, 64};

// Renders the icon picture at size x size pixels: RGBA bytes, rows top to
// bottom, every alpha 255. Uses only + - * / and sqrt on doubles, which IEEE
// rounds exactly, so the bytes are the same on every machine and build type.
std::vector<std::uint8_t> render_icon(int size);
