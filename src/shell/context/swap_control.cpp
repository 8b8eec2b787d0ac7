/*
 * Tests the extensions in order of preference and returns at the first match, so a driver that
 * lists several gets the earliest.
 */
#include "shell/context/swap_control.hpp"

SwapControl choose_swap_control(std::string_view glx_extensions)
{
    if (has_extension(glx_extensions, "GLX_EXT_swap_control")) {
        return SwapControl::ext;
    }
    if (has_extension(glx_extensions, "GLX_MESA_swap_control")) {
        return SwapControl::mesa;
    }
    if (has_extension(glx_extensions, "GLX_SGI_swap_control")) {
        return SwapControl::sgi;
    }
    return SwapControl::none;
}
