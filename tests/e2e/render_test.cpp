// What the program draws, pixel for pixel, against the reference render of
// the scene stepped in the test (harness/reference.cpp, itself held against
// Mesa by reference_calibration_test.cpp).

#include "program_support.hpp"

#include "named_cases.hpp"

#include <algorithm>
#include <string>

namespace e2e {
namespace {

// Every frame from the first on is captured (the server is grabbed after
// each, so the program cannot run ahead) and must be the reference frame.
TEST(Render, LogoPopsInFromTinyBallsAndOvershootsItsSize)
{
    Session session;
    // Captures start the moment the window exists, so the first swap is
    // caught before the program can draw a second one, provided the test
    // answers the first report within a frame: on a busy machine only a
    // raised priority promises that. Raised after the start, so that the
    // server and the program keep the priority they were given.
    (void)raise_priority();
    ASSERT_NE(session.created_window(), None);
    Tracker tracker = tracker_from_start();
    std::vector<DamageProbe::Frame> frames;
    while (frames.empty() || frames.back().number < 30) {
        auto frame = next_frame(session);
        ASSERT_TRUE(frame) << "no frame within the time allowed";
        frames.push_back(std::move(*frame));
    }
    ASSERT_NE(session.window(), None);
    ASSERT_EQ(frames.front().number, 1) << "the first frame was missed";
    for (const auto& frame : frames) {
        EXPECT_TRUE(tracker.matches(frame, "pop-in"));
    }

    const std::size_t at_rest = coloured_pixels(home_logo(tracker.view()));
    // Frame 1: every ball at radius 1, four pixels each.
    EXPECT_GT(coloured_pixels(frames.front().image), 0u);
    EXPECT_LE(coloured_pixels(frames.front().image), 4u * ball_count);
    // Around frame 11 the balls overshoot their final size.
    int around_eleven = 0;
    for (const auto& frame : frames) {
        if (frame.number >= 9 && frame.number <= 13) {
            ++around_eleven;
            EXPECT_GT(coloured_pixels(frame.image), at_rest + at_rest / 4)
                << "frame " << frame.number << " is not well above the " << at_rest
                << " pixels of the logo at rest";
        }
    }
    EXPECT_GT(around_eleven, 0) << "no frame between 9 and 13 was captured";
}

struct LogoCase {
    const char* name;
    bool glx;            // false: Xvfb without GLX, the program must use EGL
    const char* xft_dpi; // "" for no resource
    ResourceVia via;
    float scale; // what the program must derive: Xft.dpi / 96
    // A library the program must find unloadable; "" for none.
    const char* hidden_library = "";
    // EGL_PLATFORM in the program's environment; nullptr leaves it unset.
    const char* egl_platform = nullptr;
};

// Test names and failure messages show the case's name, not its bytes.
ZB_PRINT_CASE_AS_ITS_NAME(LogoCase)

// The logo pops in and comes to rest exactly as the reference does: same
// positions, radii, 8-bit colours and white background, at the display
// scale given. launch.screen must leave room beside the window for the
// pointer to leave it.
void expect_settled_logo(const Launch& launch, float scale)
{
    Session session(launch);
    ASSERT_NE(session.window(), None);
    Tracker tracker(800, 600, scale);

    for (int n = 0; n < 30;) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        n = frame->number;
        ASSERT_TRUE(tracker.matches(*frame, "pop-in"));
    }

    // At a large scale the pointer's starting place, the window's corner,
    // is within reach of the logo, which then never comes to rest. Move onto
    // the logo (the push must follow the pointer in logical pixels), press,
    // drag far outside the window and let go there.
    const View view = tracker.view();
    if (nearest_home(view, 0.0f, 0.0f) < pointer_reach) {
        // Ball 0's home, or the nearest place to it inside the window: the
        // program sees the pointer only there.
        const PointCollection logo = create_zintar_balls(view.logical_width, view.logical_height);
        const int px =
            std::clamp(static_cast<int>(logo.points[0].home_pos.x * scale), 0, view.physical_width - 1);
        const int py =
            std::clamp(static_cast<int>(logo.points[0].home_pos.y * scale), 0, view.physical_height - 1);
        const auto moved = next_frame(session, [&](Display* dpy) { move_pointer(dpy, px, py); });
        ASSERT_TRUE(moved);
        ASSERT_TRUE(tracker.matches(*moved, "before the move"));
        tracker.pointer_after(moved->number, static_cast<float>(px), static_cast<float>(py));
        for (int i = 0; i < 6; ++i) {
            const auto frame = next_frame(session);
            ASSERT_TRUE(frame);
            ASSERT_TRUE(tracker.matches(*frame, "pushed"));
        }
        const auto pressed = next_frame(session, [&](Display* dpy) { press_button(dpy, 1); });
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(tracker.matches(*pressed, "pressed"));
        for (int i = 0; i < 4; ++i) {
            const auto frame = next_frame(session);
            ASSERT_TRUE(frame);
            ASSERT_TRUE(tracker.matches(*frame, "pushed"));
        }
        const int far_x = launch.screen.width - 100;
        const int far_y = launch.screen.height - 100;
        ASSERT_GE(nearest_home(view, static_cast<float>(far_x) / scale, static_cast<float>(far_y) / scale),
                  pointer_reach);
        const auto released = next_frame(session, [&](Display* dpy) {
            move_pointer(dpy, far_x, far_y);
            release_button(dpy, 1);
        });
        ASSERT_TRUE(released);
        ASSERT_TRUE(tracker.matches(*released, "dragged"));
        tracker.pointer_after(released->number, static_cast<float>(far_x), static_cast<float>(far_y));
        for (int i = 0; i < 4; ++i) {
            const auto frame = next_frame(session);
            ASSERT_TRUE(frame);
            ASSERT_TRUE(tracker.matches(*frame, "released"));
        }
    }

    const int settled = tracker.settled_frame();
    const auto frame = frame_at_least(session, settled + 2);
    ASSERT_TRUE(frame) << "frame " << settled + 2 << " did not come";
    EXPECT_TRUE(tracker.matches(*frame, "settled"));
    EXPECT_TRUE(is_home_logo(*frame, view, "settled"));
    // The fall-back to EGL is silent, and a healthy run has nothing to say.
    EXPECT_EQ(session.stderr_text(), "");
}

class SettledLogo : public testing::TestWithParam<LogoCase> {};

// At the display scale taken from Xft.dpi, through GLX or, without it, EGL.
TEST_P(SettledLogo, MatchesTheReferencePixelForPixel)
{
    const LogoCase c = GetParam();
    Launch launch;
    // Room beside the window for the pointer to leave it.
    launch.screen = {1600, 1200, c.glx};
    if (*c.xft_dpi != '\0') {
        launch.resources = std::string("Xft.dpi:\t") + c.xft_dpi + "\n";
    }
    launch.resource_via = c.via;
    if (c.egl_platform != nullptr) {
        launch.env["EGL_PLATFORM"] = c.egl_platform;
    }
    if (*c.hidden_library != '\0') {
        if (const auto why = cannot_hide_libraries()) {
            GTEST_SKIP() << "cannot make " << c.hidden_library << " unloadable: " << *why;
        }
        launch.hidden_libraries = {std::string(library_dir) + c.hidden_library};
        ASSERT_TRUE(std::filesystem::exists(launch.hidden_libraries[0]))
            << launch.hidden_libraries[0] << " is not installed";
    }
    expect_settled_logo(launch, c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, SettledLogo,
    testing::Values(
        LogoCase{"glx_no_dpi_resource", true, "", ResourceVia::xrdb, 1.0f},
        LogoCase{"egl_when_the_server_lacks_glx", false, "", ResourceVia::xrdb, 1.0f},
        LogoCase{"xft_dpi_192_by_xrdb", true, "192", ResourceVia::xrdb, 2.0f},
        LogoCase{"xft_dpi_192_on_the_root_window", true, "192", ResourceVia::root_property, 2.0f},
        LogoCase{"xft_dpi_48_by_xrdb", true, "48", ResourceVia::xrdb, 0.5f},
        // GLX needs libGL.so.1; without it the program falls back
        // to EGL as silently as without the server's GLX.
        LogoCase{"egl_when_libGL_is_unloadable", true, "", ResourceVia::xrdb, 1.0f, "libGL.so.1"},
        // EGL is only the fall-back: its absence goes unnoticed.
        LogoCase{"glx_when_libEGL_is_unloadable", true, "", ResourceVia::xrdb, 1.0f, "libEGL.so.1"},
        // The X11 platform is named explicitly: what EGL_PLATFORM
        // would have the EGL library guess makes no difference.
        LogoCase{"egl_with_EGL_PLATFORM_surfaceless", false, "", ResourceVia::xrdb, 1.0f, "", "surfaceless"},
        LogoCase{"egl_with_EGL_PLATFORM_wayland", false, "", ResourceVia::xrdb, 1.0f, "", "wayland"},
        LogoCase{"egl_with_EGL_PLATFORM_gbm", false, "", ResourceVia::xrdb, 1.0f, "", "gbm"}),
    by_case_name);

struct DpiCase {
    const char* name;
    const char* xft_dpi; // the resource's value as written
    float scale;         // what the program must derive
    // The screen: room beside the window for the pointer to be taken out of
    // the logo's reach, in physical pixels, which grows with the scale.
    int screen_width = 1600;
    int screen_height = 1200;
    // false: the whole screen is within the pointer's reach of the logo, so
    // the balls near the pointer never come to rest.
    bool settles = true;
};

ZB_PRINT_CASE_AS_ITS_NAME(DpiCase)

// Frames from the first on, each pixel for pixel the reference one, with
// the pointer left where the program starts it, (0, 0).
void expect_frames_follow_reference(const Launch& launch, float scale, int frames)
{
    Session session(launch);
    ASSERT_NE(session.created_window(), None);
    Tracker tracker(800, 600, scale);
    for (int n = 0; n < frames;) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame) << "no frame within the time allowed";
        n = frame->number;
        ASSERT_TRUE(tracker.matches(*frame, "unsettled"));
    }
    EXPECT_EQ(session.stderr_text(), "");
}

class XftDpi : public testing::TestWithParam<DpiCase> {};

// Xft.dpi text that is not one finite positive plain decimal counts as
// absent (scale 1), as does a value whose scale would make logical sizes or
// projected positions overflow a float; any other value is honoured exactly,
// dpi / 96 as a float, however large or small. The resource goes verbatim
// onto the root window, so even an empty value reaches the program; Xrm
// drops the blanks before a value, not after it.
TEST_P(XftDpi, GivesTheExactScaleOrOne)
{
    const DpiCase c = GetParam();
    Launch launch;
    launch.screen = {c.screen_width, c.screen_height, true};
    launch.resources = std::string("Xft.dpi:\t") + c.xft_dpi + "\n";
    launch.resource_via = ResourceVia::root_property;
    if (c.settles) {
        expect_settled_logo(launch, c.scale);
    } else {
        expect_frames_follow_reference(launch, c.scale, 60);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XftDpi,
    testing::Values(DpiCase{"zero", "0", 1.0f}, DpiCase{"negative", "-96", 1.0f},
                    DpiCase{"not_a_number", "abc", 1.0f}, DpiCase{"empty", "", 1.0f},
                    DpiCase{"beyond_double_1e400", "1e400", 1.0f},
                    // The scale is finite, but 65535 times it is not.
                    DpiCase{"beyond_drawable_1e39", "1e39", 1.0f},
                    // The scale rounds to 0 as a float.
                    DpiCase{"tiny_1e_minus_300", "1e-300", 1.0f},
                    DpiCase{"fractional_144_5", "144.5", 1.50520837f},
                    DpiCase{"padded_with_blanks_120", "  120  ", 1.25f},
                    // A 160 x 120 drawing area: the 360 x 130 logo spills
                    // out on every side but the bottom.
                    DpiCase{"large_480", "480", 5.0f, 2400, 1800},
                    // The logo shrinks into the window's top-left quarter.
                    DpiCase{"small_40", "40", 0.41666666f},
                    // A drawing area under a logical pixel wide, the logo's
                    // centre filling it.
                    DpiCase{"huge_100000", "100000", static_cast<float>(100000.0 / 96.0), 1600, 1200, false},
                    DpiCase{"huge_1e30", "1e30", static_cast<float>(1e30 / 96.0), 1600, 1200, false}),
    by_case_name);

struct ResizeCase {
    const char* name;
    int width; // from 800 x 600
    int height;
};

ZB_PRINT_CASE_AS_ITS_NAME(ResizeCase)

class Resize : public testing::TestWithParam<ResizeCase> {};

// A resize re-centres the logo: homes move by the change of the logo offset
// and the balls jump there, so the logo is at rest in its new place from the
// first frame drawn at the new size. One side changed alone is a change.
TEST_P(Resize, MovesTheLogoToTheNewCentreAtOnce)
{
    const ResizeCase c = GetParam();
    Launch launch;
    launch.screen = {1600, 900, true};
    Session session(launch);
    SettledOpening opening;
    ASSERT_TRUE(open_settled(session, opening, "before resize"));
    const Window w = opening.window;
    Tracker& tracker = opening.tracker;
    ASSERT_TRUE(tracker.matches(*opening.settled, "before resize"));

    const auto resized = next_frame(session, [&](Display* dpy) { resize_window(dpy, w, c.width, c.height); });
    ASSERT_TRUE(resized);
    tracker.resize_after(resized->number, c.width, c.height);
    // The frame right after the request may still be drawn at the old size.
    ASSERT_TRUE(session.frames().wait_until_frame(resized->number + 1, time_for_frames(1)));
    const View after = view_at_scale(c.width, c.height, 1.0f);
    for (int i = 0; i < 10; ++i) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(tracker.matches(*frame, "resized"));
        EXPECT_TRUE(is_home_logo(*frame, after, "resized"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         testing::Values(ResizeCase{"both_sides", 1000, 700},
                                         // Wide enough for the logo to reach past
                                         // the old width: within it, drawing still
                                         // sized for the old width (from the left
                                         // edge) would look the same.
                                         ResizeCase{"only_the_width", 1400, 600},
                                         ResizeCase{"only_the_height", 800, 700}),
                         by_case_name);

} // namespace
} // namespace e2e
