#pragma once

#include <optional>
#include <string_view>

// Smallest and largest display scale we accept (Xft.dpi 48 to 384). Outside
// that range a value is a typo or hostile, and honouring it would push the
// logo out of any window or shrink it to nothing.
inline constexpr float min_display_scale = 0.5f;
inline constexpr float max_display_scale = 4.0f;

// The display scale for the text of the "Xft.dpi" resource: dpi / 96,
// clamped to the range above. Text that is not one finite positive number
// (surrounding blanks allowed) counts as absent: nullopt, and the caller
// uses 1. Independent of the C locale.
std::optional<float> display_scale_from_xft_dpi(std::string_view text);
