#pragma once

#include <array>

#include "window_config.hpp"

// The program's own window icon: one picture at 16, 32 and 64 px.
extern const std::array<IconImage, 3> program_icon;
