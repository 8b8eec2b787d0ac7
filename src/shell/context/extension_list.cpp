/*
 * Searches a space-separated list for a whole token, skipping matches inside longer names.
 */
#include "shell/context/extension_list.hpp"

bool has_extension(std::string_view extensions, std::string_view extension)
{
    // find matches an empty name without advancing at, so the loop might not end.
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
        at = after;
    }
    return false;
}
