/*
 * Checks how choose_egl_display_route picks one of three ways to get a display from what the EGL
 * client library offers. An offer is plain data, a version string, an extension list and two flags
 * for the functions found, so the test needs no EGL library. Every case is one offer and the route
 * it must lead to.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "shell/context/egl_display_route.hpp"

namespace {

// Lists both the KHR and the EXT name for X11, so in cases that use it the version and the flags
// decide the route.
constexpr std::string_view mesa_client_extensions =
    "EGL_EXT_client_extensions EGL_EXT_device_base EGL_EXT_device_enumeration EGL_EXT_device_query "
    "EGL_EXT_platform_base EGL_KHR_client_get_all_proc_addresses EGL_KHR_debug EGL_EXT_platform_device "
    "EGL_EXT_platform_wayland EGL_KHR_platform_wayland EGL_EXT_platform_x11 EGL_KHR_platform_x11 "
    "EGL_EXT_platform_xcb EGL_MESA_platform_gbm EGL_KHR_platform_gbm EGL_MESA_platform_surfaceless";

struct RouteCase {
    const char* name = "";
    // By position: version, client extensions, whether the functions of EGL 1.5 were found,
    // whether those of the EXT extension were.
    EglClientOffer offer{};
    EglDisplayRoute route = EglDisplayRoute::native;
};

} // namespace

TEST(EglDisplayRoute, NamesTheX11PlatformWhereverTheLibraryAllows)
{
    // The platform route needs version 1.5 or later, EGL_KHR_platform_x11 and the first flag.
    // Failing that, EGL_EXT_platform_x11 with the second flag gives platform_ext whatever the
    // version, even an empty one; otherwise it is native. Minor versions compare as numbers, so
    // "1.10" and "1.15" are above 1.5, and "2" without a minor does not count as a version.
    // Extension names must match as whole words.
    const RouteCase cases[] = {
        {"Mesa, EGL 1.5", {"1.5", mesa_client_extensions, true, true}, EglDisplayRoute::platform},
        {"vendor text after the version",
         {"1.5 Mesa", mesa_client_extensions, true, true},
         EglDisplayRoute::platform},
        {"a later version", {"1.10", mesa_client_extensions, true, true}, EglDisplayRoute::platform},
        {"2.0", {"2.0", mesa_client_extensions, true, true}, EglDisplayRoute::platform},
        {"1.4 with the EXT extension",
         {"1.4", mesa_client_extensions, true, true},
         EglDisplayRoute::platform_ext},
        {"1.5 without its functions",
         {"1.5", mesa_client_extensions, false, true},
         EglDisplayRoute::platform_ext},
        {"1.5 without KHR_platform_x11",
         {"1.5", "EGL_EXT_platform_base EGL_EXT_platform_x11", true, true},
         EglDisplayRoute::platform_ext},
        {"EXT extension last in the list",
         {"1.4", "EGL_EXT_platform_base EGL_EXT_platform_x11", false, true},
         EglDisplayRoute::platform_ext},
        {"EXT extension alone", {"", "EGL_EXT_platform_x11", false, true}, EglDisplayRoute::platform_ext},
        {"EXT extension without its functions",
         {"1.4", mesa_client_extensions, false, false},
         EglDisplayRoute::native},
        {"only a longer name listed",
         {"1.4", "EGL_EXT_platform_x11_foo EGL_KHR_platform_x11_bar", true, true},
         EglDisplayRoute::native},
        {"only a name it ends",
         {"1.5", "XEGL_KHR_platform_x11 XEGL_EXT_platform_x11", true, true},
         EglDisplayRoute::native},
        {"no client strings (before 1.5)", {"", "", false, false}, EglDisplayRoute::native},
        {"functions but no strings", {"", "", true, true}, EglDisplayRoute::native},
        {"1.4 without the extension",
         {"1.4", "EGL_EXT_platform_base EGL_EXT_platform_wayland", true, true},
         EglDisplayRoute::native},
        {"a version that is no number",
         {"one.five", "EGL_KHR_platform_x11", true, false},
         EglDisplayRoute::native},
        {"a version without a minor", {"2", "EGL_KHR_platform_x11", true, false}, EglDisplayRoute::native},
        {"minor 15 is above 5", {"1.15", "EGL_KHR_platform_x11", true, false}, EglDisplayRoute::platform},
    };
    for (const RouteCase& c : cases) {
        EXPECT_EQ(choose_egl_display_route(c.offer), c.route) << c.name;
    }
}
