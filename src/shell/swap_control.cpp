/*
 * Picks the GLX extension for setting the swap interval by looking for whole names in the driver's
 * list, in order of preference.
 */
#include "shell/swap_control.hpp"

bool has_extension(std::string_view extensions, std::string_view extension)
{
    // An empty name is found without at moving forward, so the loop below might never end.
    if (extension.empty()) {
        return false;
    }
    std::size_t at = 0;
    while ((at = extensions.find(extension, at)) != std::string_view::npos) {
        const std::size_t after = at + extension.size();
        const bool starts_token = at == 0 || extensions[at - 1] == ' ';
        const bool ends_token = after == extensions.size() || extensions[after] == ' ';
        if (starts_token && ends_token) {
            return true;
        }
        // The hit was part of a longer name; a later one may still stand alone.
        at = after;
    }
    return false;
}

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
