#pragma once

#include <string_view>

#include "color.hpp"

// Parses "#rrggbb" (any number of leading '#'). Never fails: text that is
// not six bytes gives opaque white, a pair that is not hex gives 255.
// Safe for any byte string.
Color hex_to_color(std::string_view text);
