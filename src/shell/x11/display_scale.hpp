#pragma once

#include <optional>
#include <string_view>

// The longest side an X window can have, and the largest pointer coordinate
// magnitude, in physical pixels (X sizes are 16-bit).
inline constexpr float largest_x_extent = 65535.0f;

// The display scale for the text of the "Xft.dpi" resource: dpi / 96 as a
// float, exactly, however large or small. Text that is not one finite
// positive number (surrounding blanks allowed) counts as absent: nullopt,
// and the caller uses 1. So does a scale the program could not draw with:
// one where largest_x_extent / scale (a drawing-area side or pointer
// position in logical pixels) or largest_x_extent * scale (a logical
// position projected onto a one-pixel drawing area) is not a finite float.
// Independent of the C locale.
std::optional<float> display_scale_from_xft_dpi(std::string_view text);
