// The shell's X error watcher in its set-up phase against a real server:
// requests the server refuses, caught by traps without Xlib's default
// handler (which would end this process), nested traps, and the handler
// found before the watch put back at its end.

#include <gtest/gtest.h>
// clang-format off
#include "harness/xvfb.hpp"
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <string>

#include "shell/x11/error_watch.hpp"
#include "shell/x11/xlib_api.hpp"

namespace e2e {
namespace {

// Resource ids no client owns: requests on them fail.
constexpr Window no_window = 0x1fffff0;
constexpr Colormap no_colormap = 0x1fffff1;

int untouched_handler(Display*, XErrorEvent*)
{
    return 0;
}

class XErrorTrapTest : public testing::Test {
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(load_x11_libraries(error)) << error;
        display_ = xlib.XOpenDisplay(server_.display().c_str());
        ASSERT_NE(display_, nullptr);
        xlib.XSetErrorHandler(untouched_handler);
        begin_x_error_watch();
        watching_ = true;
    }
    void TearDown() override
    {
        if (display_ != nullptr) {
            xlib.XCloseDisplay(display_);
        }
        end_watch();
    }
    void end_watch()
    {
        if (watching_) {
            end_x_error_watch();
            watching_ = false;
        }
    }

    Xvfb server_;
    Display* display_ = nullptr;
    bool watching_ = false;
};

TEST_F(XErrorTrapTest, CatchesTheFirstRefusedRequestAndTheWatchRestoresTheHandler)
{
    const XErrorTrap trap = begin_x_error_trap(display_);
    xlib.XDestroyWindow(display_, no_window);
    xlib.XFreeColormap(display_, no_colormap);
    const XErrorRecord error = end_x_error_trap(display_, trap);
    EXPECT_TRUE(error.seen);
    EXPECT_EQ(error.error_code, BadWindow);
    EXPECT_EQ(error.request_code, X_DestroyWindow);
    EXPECT_EQ(describe_x_error(display_, error).rfind("BadWindow", 0), 0u)
        << describe_x_error(display_, error);
    end_watch();
    EXPECT_EQ(xlib.XSetErrorHandler(nullptr), &untouched_handler);
}

TEST_F(XErrorTrapTest, SeesNothingWhenEveryRequestSucceeds)
{
    const XErrorTrap trap = begin_x_error_trap(display_);
    const Window root = xlib.XRootWindow(display_, xlib.XDefaultScreen(display_));
    xlib.XChangeProperty(display_, root, xlib.XInternAtom(display_, "ZB_TRAP_TEST", False), XA_STRING, 8,
                         PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
    EXPECT_FALSE(end_x_error_trap(display_, trap).seen);
}

TEST_F(XErrorTrapTest, NestedTrapsEachKeepTheirOwnErrors)
{
    const XErrorTrap outer = begin_x_error_trap(display_);
    xlib.XFreeColormap(display_, no_colormap); // before the inner trap: the outer one's
    const XErrorTrap inner = begin_x_error_trap(display_);
    xlib.XDestroyWindow(display_, no_window);
    const XErrorRecord inner_error = end_x_error_trap(display_, inner);
    const XErrorRecord outer_error = end_x_error_trap(display_, outer);
    EXPECT_TRUE(inner_error.seen);
    EXPECT_EQ(inner_error.error_code, BadWindow);
    EXPECT_TRUE(outer_error.seen);
    EXPECT_EQ(outer_error.error_code, BadColor);
    EXPECT_EQ(outer_error.request_code, X_FreeColormap);
}

} // namespace
} // namespace e2e
