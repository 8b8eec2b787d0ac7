/*
 * Checks that choose_swap_control finds the best swap control extension in a space-separated list,
 * and that has_extension never finds an empty name. Both work on strings alone.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "shell/context/swap_control.hpp"

TEST(SwapControl, ChoosesBestOfferedByWholeToken)
{
    struct Case {
        std::string_view extensions;
        SwapControl expected;
    };
    // The order of preference is EXT, MESA, SGI, wherever they stand in the list. Spaces at either
    // end do no harm, but two names run together match neither.
    const Case cases[] = {
        {"", SwapControl::none},
        {"GLX_ARB_multisample GLX_EXT_visual_info", SwapControl::none},
        {"GLX_EXT_swap_control", SwapControl::ext},
        {"GLX_SGI_swap_control GLX_MESA_swap_control GLX_EXT_swap_control", SwapControl::ext},
        {"GLX_SGI_swap_control GLX_MESA_swap_control", SwapControl::mesa},
        {"GLX_SGI_swap_control", SwapControl::sgi},
        // A longer name that starts with ours is another extension.
        {"GLX_EXT_swap_control_tear", SwapControl::none},
        {"GLX_EXT_swap_control_tear GLX_SGI_swap_control", SwapControl::sgi},
        {"XGLX_EXT_swap_control GLX_MESA_swap_control", SwapControl::mesa},
        {"GLX_EXT_swap_control_tear GLX_EXT_swap_control ", SwapControl::ext},
        {" GLX_MESA_swap_control", SwapControl::mesa},
        {"GLX_MESA_swap_controlGLX_SGI_swap_control", SwapControl::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_swap_control(c.extensions), c.expected) << '"' << c.extensions << '"';
    }
}

TEST(SwapControl, EmptyNameIsNeverPresent)
{
    // The double space leaves an empty stretch between two names, which must not match the empty
    // name.
    EXPECT_FALSE(has_extension("GLX_A  GLX_B", ""));
}
