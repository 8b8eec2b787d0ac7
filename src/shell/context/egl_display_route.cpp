/*
 * Picks how the EGL display is opened from what the client library offers: EGL 1.5's platform
 * function, else its EXT form, else the native call, which has no condition. Functions that were
 * found count only together with their X11 extension string.
 */
#include "shell/context/egl_display_route.hpp"

#include "shell/context/extension_list.hpp"

namespace {

// "major.minor" at the start of an EGL version string, vendor text after.
bool version_at_least_1_5(std::string_view version)
{
    int major = 0;
    int minor = 0;
    std::size_t at = 0;
    const auto read_number = [&](int& number) {
        const std::size_t start = at;
        // Six digits at most keep number within int; a seventh in the major part then fails the
        // '.' test below.
        while (at < version.size() && version[at] >= '0' && version[at] <= '9' && at - start < 6) {
            number = number * 10 + (version[at] - '0');
            ++at;
        }
        return at > start;
    };
    if (!read_number(major) || at >= version.size() || version[at] != '.') {
        return false;
    }
    ++at;
    if (!read_number(minor)) {
        return false;
    }
    // Compared as numbers, not text: "1.4" gives false, "1.10" gives minor 10 and true.
    return major > 1 || (major == 1 && minor >= 5);
}

} // namespace

EglDisplayRoute choose_egl_display_route(const EglClientOffer& offer)
{
    if (offer.has_platform_functions && version_at_least_1_5(offer.version) &&
        has_extension(offer.extensions, "EGL_KHR_platform_x11")) {
        return EglDisplayRoute::platform;
    }
    if (offer.has_ext_functions && has_extension(offer.extensions, "EGL_EXT_platform_x11")) {
        return EglDisplayRoute::platform_ext;
    }
    return EglDisplayRoute::native;
}
