#pragma once

#include <string_view>

#include "shell/context/extension_list.hpp"

// How a GLX driver lets us set the swap interval, best first. SGI goes last
// because some drivers reject it where MESA works.
enum class SwapControl { ext, mesa, sgi, none };

SwapControl choose_swap_control(std::string_view glx_extensions);
