// The kit's own parts against a real server and real processes: the window
// lookup under a reparenting frame, the screenshot's colour conversion at
// 24 and 16 bits, and spawn's exit, environment, output and timeout.

#include <gtest/gtest.h>
// clang-format off
#include "harness/xvfb.hpp"
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/artifacts.hpp"
#include "harness/process.hpp"
#include "kit/clock.hpp"
#include "kit/screenshot.hpp"
#include "kit/window_lookup.hpp"
#include "named_cases.hpp"

namespace e2e {
namespace {

// Owns a server and one connection to it. The constructor does not report a failed open, so each
// test checks display() for null before it uses it.
class OnServer {
  public:
    explicit OnServer(XvfbOptions options = {}) : server_(options)
    {
        // Opened in the body because the name comes from server_, which is already constructed by
        // then.
        display_ = XOpenDisplay(server_.display().c_str());
    }
    // A copy would close the same connection a second time.
    OnServer(const OnServer&) = delete;
    OnServer& operator=(const OnServer&) = delete;
    ~OnServer()
    {
        // A failed open leaves null here, which XCloseDisplay does not accept. This body runs
        // before server_ is destroyed, so the connection closes while the server object still
        // exists.
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Display* display() const { return display_; }
    // The window comes back unmapped, and a test that draws in it must map it first. Width and
    // height must be above zero: the casts would turn a negative into a huge size, and X refuses a
    // zero one.
    Window window(Window parent, int width, int height, unsigned long background = 0) const
    {
        return XCreateSimpleWindow(display_, parent, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, background);
    }

  private:
    Xvfb server_;
    Display* display_ = nullptr;
};

void set_name(Display* display, Window window, const char* property, const char* type,
              const std::string& name)
{
    // With format 8 an element is one byte, so size() is the length and no terminating null is
    // stored.
    XChangeProperty(display, window, XInternAtom(display, property, False), XInternAtom(display, type, False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                    static_cast<int>(name.size()));
}

// Takes a copy so that it can sort in place. Sorting both sides makes a comparison ignore the
// order of the lookup's result, while a window reported twice still fails it.
std::vector<Window> sorted(std::vector<Window> windows)
{
    std::sort(windows.begin(), windows.end());
    return windows;
}

TEST(KitWindowLookup, FindsClientsInsideFramesByEitherNameAndNothingElse)
{
    OnServer x;
    ASSERT_NE(x.display(), nullptr);
    Display* dpy = x.display();
    const Window root = DefaultRootWindow(dpy);
    // A reparenting manager's frame, unnamed, around the client.
    const Window frame = x.window(root, 300, 200);
    // A grandchild of the root: a lookup that stopped at the root's own children would miss it.
    const Window client = x.window(frame, 280, 180);
    set_name(dpy, client, "WM_NAME", "STRING", "Zintar Balls");
    // Named like the client inside it: the client is the window, not this.
    set_name(dpy, x.window(client, 10, 10), "WM_NAME", "STRING", "Zintar Balls");
    // Has no WM_NAME at all, so only a lookup that also reads _NET_WM_NAME finds it.
    const Window utf8_only = x.window(root, 100, 100);
    set_name(dpy, utf8_only, "_NET_WM_NAME", "UTF8_STRING", "Zintar Balls");
    // Two near misses, one title longer and one a letter shorter, so that a prefix match in either
    // direction fails the test.
    set_name(dpy, x.window(root, 100, 100), "WM_NAME", "STRING", "Zintar Balls 2");
    set_name(dpy, x.window(root, 100, 100), "WM_NAME", "STRING", "Zintar Ball");
    XSync(dpy, False);

    EXPECT_EQ(sorted(windows_titled(dpy, "Zintar Balls")), sorted({client, utf8_only}));
    EXPECT_TRUE(windows_titled(dpy, "Nothing so named").empty());
}

struct DepthCase {
    const char* name;
    int depth;
};
ZB_PRINT_CASE_AS_ITS_NAME(DepthCase)

class KitScreenshot : public testing::TestWithParam<DepthCase> {};

// Every channel at full intensity must come out 255 whatever bits the
// visual gives it: white, magenta and black, side by side.
TEST_P(KitScreenshot, ScalesEachChannelOfTheVisualToEightBits)
{
    XvfbOptions options;
    // The depth has to be chosen before the server starts, since the default visual read below
    // comes from its screen.
    options.depth = GetParam().depth;
    OnServer x(options);
    ASSERT_NE(x.display(), nullptr);
    Display* dpy = x.display();
    const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    // All the mask bits together are the pixel with each channel at its maximum. In a channel of
    // five bits that is 31, which a plain shift by three would turn into 248, not 255.
    const unsigned long white = visual->red_mask | visual->green_mask | visual->blue_mask;
    const Window w = x.window(DefaultRootWindow(dpy), 30, 10, white);
    // Mapping comes before the drawing: the server paints the white background then, and what is
    // drawn into an unmapped window is lost.
    XMapWindow(dpy, w);
    XSync(dpy, False);
    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    XSetForeground(dpy, gc, visual->red_mask | visual->blue_mask);
    // Columns 10 to 19 turn magenta and 20 to 29 black below; 0 to 9 keep the white background.
    XFillRectangle(dpy, w, gc, 10, 0, 10, 10);
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, w, gc, 20, 0, 10, 10);
    XFreeGC(dpy, gc);
    XSync(dpy, False);

    const std::optional<RgbaImage> image = screenshot(dpy, w);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 30);
    ASSERT_EQ(image->height, 10);
    // Reads four bytes from row 5, halfway down. For x_at 15 the offset is (5 * 30 + 15) * 4 =
    // 660. The size assertions above keep it inside the image, and ints make a failure print
    // numbers instead of characters.
    const auto pixel = [&](int x_at) {
        const std::size_t at = static_cast<std::size_t>(5 * image->width + x_at) * 4;
        return std::vector<int>(image->rgba.begin() + static_cast<long>(at),
                                image->rgba.begin() + static_cast<long>(at) + 4);
    };
    EXPECT_EQ(pixel(5), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(15), (std::vector<int>{255, 0, 255, 255}));
    // Black is pixel value 0, yet its alpha must still be 255.
    EXPECT_EQ(pixel(25), (std::vector<int>{0, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Depths, KitScreenshot,
                         testing::Values(DepthCase{"depth_24", 24}, DepthCase{"depth_16", 16}), by_case_name);

TEST(KitScreenshot, NoImageOfAWindowThatIsGone)
{
    OnServer x;
    ASSERT_NE(x.display(), nullptr);
    // Xlib's default handler ends the process on an error, and asking for a destroyed window
    // raises one. Ignoring it lets screenshot() return its empty result.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    const Window w = x.window(DefaultRootWindow(x.display()), 10, 10);
    XDestroyWindow(x.display(), w);
    XSync(x.display(), False);
    EXPECT_FALSE(screenshot(x.display(), w));
}

struct ExitCase {
    const char* name;
    const char* script;
    // Decides how status is read: an exit code when true, a signal number when false.
    bool exited;
    int status;
};
ZB_PRINT_CASE_AS_ITS_NAME(ExitCase)

class KitSpawnExit : public testing::TestWithParam<ExitCase> {};

TEST_P(KitSpawnExit, ReportsHowTheChildEnded)
{
    // Taken before the start, so that the exec's instant must lie between this reading and the one
    // after the start.
    const std::int64_t before = monotonic_ns();
    Process child = Process::start({"sh", "-c", GetParam().script});
    EXPECT_GE(child.exec_ns(), before) << "no instant of the exec";
    EXPECT_LE(child.exec_ns(), monotonic_ns());
    const auto exit = child.wait_for_exit(std::chrono::seconds(30));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exited, GetParam().exited) << exit->describe();
    EXPECT_EQ(exit->status, GetParam().status) << exit->describe();
}

// In "signalled" the shell sends the signal to itself, as $$ is its own pid. In "not_found" the
// shell does start, fails to exec the path and exits with 127, so that counts as an ordinary exit.
INSTANTIATE_TEST_SUITE_P(Endings, KitSpawnExit,
                         testing::Values(ExitCase{"status_zero", "exit 0", true, 0},
                                         ExitCase{"status_three", "exit 3", true, 3},
                                         ExitCase{"signalled", "kill -TERM $$", false, SIGTERM},
                                         ExitCase{"not_found", "exec /nonexistent/program", true, 127}),
                         by_case_name);

TEST(KitSpawn, ChangesTheEnvironmentAndCapturesTheOutput)
{
    const std::filesystem::path out = artifact_path("spawn-stdout.txt");
    const std::filesystem::path err = artifact_path("spawn-stderr.txt");
    ::setenv("ZB_KIT_TEST_REMOVED", "still here", 1);
    // The variable is set in this process first, so "unset" can only appear if start() took it out
    // for the child. The form ${NAME-unset} substitutes only when the name is absent; an empty
    // value would print nothing after the bar.
    Process child = Process::start(
        {"sh", "-c", "echo \"${ZB_KIT_TEST_SET}|${ZB_KIT_TEST_REMOVED-unset}\"; echo to-stderr >&2"},
        {{"ZB_KIT_TEST_SET", "set"}, {"ZB_KIT_TEST_REMOVED", std::nullopt}}, out, err);
    // The files are read only after the child has ended, when its output is complete.
    ASSERT_TRUE(child.wait_for_exit(std::chrono::seconds(30)));
    ::unsetenv("ZB_KIT_TEST_REMOVED");
    EXPECT_EQ(read_file(out), "set|unset\n");
    EXPECT_EQ(read_file(err), "to-stderr\n");
}

TEST(KitSpawn, WaitGivesUpAtItsTimeoutAndKillEndsTheChild)
{
    Process child = Process::start({"sleep", "60"});
    EXPECT_FALSE(child.wait_for_exit(std::chrono::milliseconds(100)));
    child.kill();
    // Polls without waiting, so kill() must already have collected the child's end for this to
    // return it.
    const auto exit = child.poll();
    ASSERT_TRUE(exit) << "the child's end is not kept after kill";
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->status, SIGKILL);
}

} // namespace
} // namespace e2e
