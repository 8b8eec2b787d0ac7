/*
 * Checks which source choose_egl_function_source asks first for GL functions, given the EGL
 * version and the two extension strings. Each case runs by itself, with no EGL library and no
 * state carried over.
 */
#include <gtest/gtest.h>

#include "shell/context/egl_function_source.hpp"

namespace {

struct SourceCase {
    const char* name = "";
    int major = 0;
    int minor = 0;
    const char* display_extensions = "";
    const char* client_extensions = "";
    EglFunctionSource source = EglFunctionSource::egl_first;
};

constexpr auto egl_first = EglFunctionSource::egl_first;
constexpr auto library_first = EglFunctionSource::gles_library_first;

} // namespace

TEST(EglFunctionSource, AsksEglForCoreNamesOnlyWhereItPromisesThem)
{
    // From 1.5 on the version alone is enough, whatever the lists hold. Below it, EGL comes first
    // only if the display list or the client list carries its own extension, matched as a whole
    // word. A version of 0.0 with empty lists falls to the library.
    const SourceCase cases[] = {
        {"1.5", 1, 5, "", "", egl_first},
        {"a later minor", 1, 15, "", "", egl_first},
        {"2.0", 2, 0, "", "", egl_first},
        {"1.4 with nothing offered", 1, 4, "EGL_KHR_image_base EGL_KHR_fence_sync", "", library_first},
        {"1.4, display extension", 1, 4, "EGL_KHR_image_base EGL_KHR_get_all_proc_addresses", "", egl_first},
        {"1.4, client extension", 1, 4, "", "EGL_EXT_client_extensions EGL_KHR_client_get_all_proc_addresses",
         egl_first},
        // Each name belongs to its own list.
        {"1.4, display name in the client list", 1, 4, "", "EGL_KHR_get_all_proc_addresses", library_first},
        {"1.4, client name in the display list", 1, 4, "EGL_KHR_client_get_all_proc_addresses", "",
         library_first},
        {"1.4, only a longer name", 1, 4, "EGL_KHR_get_all_proc_addresses_x", "", library_first},
        {"1.0", 1, 0, "", "", library_first},
        {"nothing reported", 0, 0, "", "", library_first},
    };
    for (const SourceCase& c : cases) {
        EXPECT_EQ(choose_egl_function_source(c.major, c.minor, c.display_extensions, c.client_extensions),
                  c.source)
            << c.name;
    }
}
