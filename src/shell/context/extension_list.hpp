#pragma once

#include <string_view>

// True when extension appears as a whole token of the space-separated list
// (so "GLX_EXT_swap_control" does not match "GLX_EXT_swap_control_tear").
bool has_extension(std::string_view extensions, std::string_view extension);
