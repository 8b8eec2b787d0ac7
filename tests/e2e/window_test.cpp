// The window the program opens, and how it goes away.

#include "program_support.hpp"

#include "named_cases.hpp"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

const char* const title = "Zintar Balls";

TEST(Window, OneTitledResizableWindowAt800x600WithTheDeleteProtocol)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    Display* dpy = session.x();
    // The window is up; it has drawn at least once, so nothing of its
    // setup is still pending.
    ASSERT_TRUE(session.frames().wait_until_frame(1, time_for_frames(1)));

    const auto wm_name = get_property(dpy, w, XA_WM_NAME);
    ASSERT_TRUE(wm_name) << "no WM_NAME";
    EXPECT_EQ(wm_name->type, XA_STRING);
    EXPECT_EQ(text_of(*wm_name), title);

    const auto net_wm_name = get_property(dpy, w, session.x().atom("_NET_WM_NAME"));
    ASSERT_TRUE(net_wm_name) << "no _NET_WM_NAME";
    EXPECT_EQ(net_wm_name->type, session.x().atom("UTF8_STRING"));
    EXPECT_EQ(net_wm_name->format, 8);
    EXPECT_EQ(text_of(*net_wm_name), title);

    const WindowGeometry g = geometry(dpy, w);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);

    const auto protocols = get_property(dpy, w, session.x().atom("WM_PROTOCOLS"));
    ASSERT_TRUE(protocols) << "no WM_PROTOCOLS";
    EXPECT_EQ(protocols->type, XA_ATOM);
    const long delete_window = static_cast<long>(session.x().atom("WM_DELETE_WINDOW"));
    EXPECT_NE(std::find(protocols->items.begin(), protocols->items.end(), delete_window),
              protocols->items.end())
        << "WM_PROTOCOLS lacks WM_DELETE_WINDOW";

    // Resizable: size hints, if any, must not pin the size.
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(dpy, w, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0 &&
        (hints.flags & PMaxSize) != 0) {
        EXPECT_FALSE(hints.min_width == hints.max_width && hints.min_height == hints.max_height)
            << "WM_NORMAL_HINTS fix the size at " << hints.min_width << "x" << hints.min_height;
    }

    // One top-level window: nothing else of the program's is mapped.
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(dpy, session.x().root(), &root_return, &parent, &children, &count), 0);
    int viewable = 0;
    for (unsigned int i = 0; i < count; ++i) {
        viewable += geometry(dpy, children[i]).viewable ? 1 : 0;
    }
    XFree(children);
    EXPECT_EQ(viewable, 1);
}

TEST(Window, DeleteWindowMessageEndsTheProgramWithStatusZero)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));

    // Sent with the server grabbed right after a frame, so the frame count
    // at the moment of sending is exact.
    const auto closed = monotonic_now();
    const auto sent = next_frame(session, [&](Display* dpy) { send_delete_window(dpy, w); });
    ASSERT_TRUE(sent);
    // Scaled like the waits for frames: an emulated program tears its GL
    // down slower too.
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(5s), "WM_DELETE_WINDOW"}));

    EXPECT_LE(session.frames().sync_frames() - sent->number, 1) << "frames drawn after WM_DELETE_WINDOW";
    EXPECT_TRUE(windows_named(session.x(), title).empty()) << "the window outlives the program";
}

// Any client may make the window as large as X allows, 32767 x 32767, far
// beyond what the GL promises to draw (GL_MAX_VIEWPORT_DIMS; a driver may
// crash on it). The program then draws nothing and waits, as while
// unmapped; once the window fits again it shows the logo at rest at once.
TEST(Window, TooLargeToDrawItWaitsThenDrawsTheLogoOnceItFitsAgain)
{
    Session session;
    SettledOpening opening;
    ASSERT_TRUE(open_settled(session, opening, "before growing"));
    const Window w = opening.window;
    Display* dpy = session.x();
    // A frame after the one captured under a server grab: the GL driver
    // looks the window's size up itself once per frame, and one held up by
    // the grab would look it up after the resize below, before the program
    // could see it (docs/behaviour.md).
    ASSERT_TRUE(session.frames().wait_until_frame(opening.settled->number + 1, time_for_frames(1)));

    resize_window(dpy, w, 32767, 32767);
    let_the_program_see_it();
    EXPECT_TRUE(waits_without_drawing(session, "at 32767 x 32767"));

    // Shrinking can itself count as one drawing; the program's frames
    // follow it.
    const int frames_before = session.frames().sync_frames();
    resize_window(dpy, w, start_width, start_height);
    const auto shown = frame_at_least(session, frames_before + 2);
    ASSERT_TRUE(shown) << "no frames once the window fits again; stderr: " << session.stderr_text();
    EXPECT_TRUE(is_home_logo(*shown, opening.tracker.view(), "fits again"));

    const auto closed = monotonic_now();
    send_delete_window(dpy, w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(5s), "WM_DELETE_WINDOW"}));
}

TEST(Window, LosingTheXServerEndsTheProgramWithAMessage)
{
    Session session;
    ASSERT_NE(session.window(), None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));

    const std::string display = session.server().display();
    session.close_connections();
    const auto killed = monotonic_now();
    session.server().process().kill();
    EXPECT_TRUE(run_ends(session, {1, {"Lost the connection to the X server " + display + "; exiting."}},
                         {killed, scaled(5s), "its X server was killed"}));
}

// The program's lines for the failures below (the table in
// src/shell/base/messages.cpp), as this test expects them.
const char* const text_window_destroyed = "X11: the window was destroyed by another client; exiting.";
const char* const text_request_failed = "X11: a request failed: ";

struct DestroyCase {
    const char* name;
    // Unmapped first, as a window manager does when it iconifies: the
    // program then waits for events alone and draws nothing.
    bool unmapped;
    bool glx = true; // false: the server lacks GLX, the program draws through EGL
};

ZB_PRINT_CASE_AS_ITS_NAME(DestroyCase)

class WindowDestroyed : public testing::TestWithParam<DestroyCase> {};

// Any client may destroy any window, as a buggy panel or tool does. The
// next present meets it gone, or its DestroyNotify comes first; either way
// the program decides to end within a few frames, with its own line and
// status 1, and Xlib's default handler never speaks. The GL library may say
// something in its own words before that line, as it may at a start
// failure.
TEST_P(WindowDestroyed, EndsTheProgramWithItsOwnLineAndStatus1)
{
    const DestroyCase c = GetParam();
    Launch launch;
    launch.screen.glx = c.glx;
    Session session(launch);
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    if (c.unmapped) {
        unmap(session.x(), w);
        ASSERT_FALSE(session.program().poll()) << "ended when unmapped; stderr: " << session.stderr_text();
    }

    const auto destroyed = monotonic_now();
    XDestroyWindow(session.x(), w);
    XSync(session.x(), False);
    std::chrono::milliseconds took{};
    EXPECT_TRUE(run_ends(session, {1, {text_window_destroyed}, true},
                         {destroyed, time_to_end_a_run(), "its window was destroyed"}, &took));
    const std::string err = session.stderr_text();
    EXPECT_EQ(err.find("X Error of failed request"), std::string::npos) << "Xlib's own text:\n" << err;
    std::cout << "[ measured ] line " << took.count()
              << " ms after the window was destroyed; stderr: " << err;
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowDestroyed,
                         testing::Values(DestroyCase{"while_drawing", false},
                                         DestroyCase{"while_unmapped", true},
                                         DestroyCase{"while_drawing_through_egl", false, false}),
                         by_case_name);

// The user closes the window just as another client destroys it, both
// while it is unmapped and inside one server grab, so that the program
// learns of both at once. The close came first: the program tears down what
// is left, and its own teardown requests naming the window gone change
// nothing: status 0, silent.
TEST(Window, ClosedAndDestroyedAtOnceWhileUnmappedEndsWithStatus0)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    Display* dpy = session.x();
    unmap(dpy, w);
    ASSERT_FALSE(session.program().poll()) << "ended when unmapped; stderr: " << session.stderr_text();

    const auto closed = monotonic_now();
    XGrabServer(dpy);
    send_delete_window(dpy, w);
    XDestroyWindow(dpy, w);
    XUngrabServer(dpy);
    XSync(dpy, False);
    EXPECT_TRUE(
        run_ends(session, clean_end, {closed, scaled(5s), "WM_DELETE_WINDOW and the window destroyed"}));
}

// FreeGC by resource id: Xlib's XFreeGC takes only a GC of its own making.
void free_gc_by_id(Display* dpy, XID id)
{
    LockDisplay(dpy);
    xResourceReq* req = nullptr;
    GetResReq(FreeGC, id, req);
    UnlockDisplay(dpy);
    SyncHandle();
}

// Another client frees every graphics context among the program's first
// resource ids (any client may free any resource it can name), those the
// GL library presents frames with among them. The next present is refused,
// and the program decides to end within a few frames, with a line naming
// the error and status 1, rather than run on showing nothing.
TEST(Window, GraphicsContextsFreedByAnotherClientEndTheProgramWithALineNamingTheErrorAndStatus1)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    Display* dpy = session.x();
    // Every client's ids share the mask of the test's own connection.
    const XID base = w & ~dpy->resource_mask;
    constexpr XID ids_tried = 256;
    const XErrorHandler recording = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    XGrabServer(dpy);
    for (XID id = 1; id <= ids_tried; ++id) {
        free_gc_by_id(dpy, base + id); // BadGC for every id that is no GC
    }
    XUngrabServer(dpy);
    XSync(dpy, False);
    XSetErrorHandler(recording);
    const auto freed = monotonic_now();

    std::chrono::milliseconds took{};
    EXPECT_TRUE(run_ends(session, {1, {std::string(text_request_failed) + "BadGC (*; exiting."}},
                         {freed, time_to_end_a_run(), "its graphics contexts were freed"}, &took));
    std::cout << "[ measured ] line " << took.count()
              << " ms after the graphics contexts were freed; stderr: " << session.stderr_text();
}

// Another client frees the window's colormap (any client may free any
// colormap but a screen's default). Nothing drawn needs it, so the program
// runs on; but its own request on it, freeing it at exit, is refused, and
// that ends the program with a line naming the error and the request as
// Xlib's text would (code, major and minor opcode), and status 1.
TEST(Window, ARequestRefusedAfterSetUpEndsTheProgramWithALineNamingItAndStatus1)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(session.x(), w, &attributes), 0);
    ASSERT_NE(attributes.colormap, None);
    ASSERT_NE(attributes.colormap, DefaultColormap(session.x().get(), DefaultScreen(session.x().get())));
    XFreeColormap(session.x(), attributes.colormap);
    XSync(session.x(), False);

    const int freed_at = session.frames().sync_frames();
    EXPECT_TRUE(session.frames().wait_until_frame(freed_at + 3, time_for_frames(3)))
        << "no frames after the colormap was freed; stderr: " << session.stderr_text();
    EXPECT_FALSE(session.program().poll()) << "ended; stderr: " << session.stderr_text();

    const auto closed = monotonic_now();
    send_delete_window(session.x(), w);
    // Xlib's words for the error: BadColor (invalid Colormap parameter).
    const std::string line = std::string(text_request_failed) + "BadColor* (error code " +
                             std::to_string(BadColor) + "), request " + std::to_string(X_FreeColormap) +
                             ".0; exiting.";
    EXPECT_TRUE(run_ends(session, {1, {line}}, {closed, scaled(5s), "WM_DELETE_WINDOW"}));
    std::cout << "[ report   ] " << session.stderr_text();
}

enum class Activity { idle, pointer_moving, resizing };

// Feeds the server input for the program from a process of its own, as
// fast as the server takes it, so that the server can die in the middle of
// it; that process ends when its connection is lost, the test's own
// connections being closed by then.
class Agitator {
  public:
    Agitator(const std::string& display, Window w, bool resize)
    {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(0);
            }
            run(display, w, resize);
        }
    }
    Agitator(const Agitator&) = delete;
    Agitator& operator=(const Agitator&) = delete;
    ~Agitator()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    [[noreturn]] static void run(const std::string& display, Window w, bool resize)
    {
        XSetIOErrorHandler(+[](Display*) -> int { ::_exit(0); });
        XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
        Display* dpy = XOpenDisplay(display.c_str());
        if (dpy == nullptr) {
            ::_exit(1);
        }
        for (unsigned i = 0;; ++i) {
            XTestFakeMotionEvent(dpy, -1, static_cast<int>(i * 37 % 800), static_cast<int>(i * 53 % 600),
                                 CurrentTime);
            if (resize && i % 4 == 0) {
                XResizeWindow(dpy, w, 1 + i * 97 % 1200, 1 + i * 61 % 900);
            }
            XSync(dpy, False);
        }
    }

    pid_t pid_ = -1;
};

struct LossCase {
    const char* name;
    int signal; // sent to the X server
    Activity activity;
};

ZB_PRINT_CASE_AS_ITS_NAME(LossCase)

class ServerLoss : public testing::TestWithParam<LossCase> {};

// However the server goes and whatever the program is busy with, it says so
// in one line and exits with status 1 (README), neither hanging nor dying
// of a signal.
TEST_P(ServerLoss, ExitsWithStatus1AndTheDocumentedLine)
{
    const LossCase c = GetParam();
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    std::optional<Agitator> agitator;
    if (c.activity != Activity::idle) {
        agitator.emplace(session.server().display(), w, c.activity == Activity::resizing);
        // The program is drawing while the input streams in.
        const int now = session.frames().sync_frames();
        ASSERT_TRUE(session.frames().wait_until_frame(now + 10, time_for_frames(10)));
    }

    const std::string display = session.server().display();
    session.close_connections();
    const auto signalled = monotonic_now();
    session.server().process().signal_group(c.signal);
    EXPECT_TRUE(run_ends(session, {1, {"Lost the connection to the X server " + display + "; exiting."}},
                         {signalled, scaled(5s), "its X server got signal " + std::to_string(c.signal)}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ServerLoss,
    testing::Values(LossCase{"sigkill_idle", SIGKILL, Activity::idle},
                    LossCase{"sigterm_idle", SIGTERM, Activity::idle},
                    LossCase{"sigkill_pointer_moving", SIGKILL, Activity::pointer_moving},
                    LossCase{"sigterm_pointer_moving", SIGTERM, Activity::pointer_moving},
                    LossCase{"sigkill_while_resizing", SIGKILL, Activity::resizing},
                    LossCase{"sigterm_while_resizing", SIGTERM, Activity::resizing}),
    by_case_name);

} // namespace
} // namespace e2e
