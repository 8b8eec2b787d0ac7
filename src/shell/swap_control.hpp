#pragma once

#include <string_view>

// How a GLX driver lets us set the swap interval, best first. SGI goes last
// because some drivers reject it where MESA works.
enum class SwapControl { ext, mesa, sgi, none };

// True when extension appears as a whole token of the space-separated list
// (so "GLX_EXT_swap_control" does not match "GLX_EXT_swap_control_tear").
bool has_extension(std::string_view extensions, std::string_view extension);

SwapControl choose_swap_control(std::string_view glx_extensions);
