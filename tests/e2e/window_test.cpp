// The window the program opens, and how it goes away.

#include "program_support.hpp"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

#include <signal.h>

#include <algorithm>
#include <string>

namespace e2e {
namespace {

const char* const title = "Zintar Balls";

std::string as_text(const Property& p)
{
    return std::string(p.data.begin(), p.data.end());
}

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
    EXPECT_EQ(as_text(*wm_name), title);

    const auto net_wm_name = get_property(dpy, w, session.x().atom("_NET_WM_NAME"));
    ASSERT_TRUE(net_wm_name) << "no _NET_WM_NAME";
    EXPECT_EQ(net_wm_name->type, session.x().atom("UTF8_STRING"));
    EXPECT_EQ(net_wm_name->format, 8);
    EXPECT_EQ(as_text(*net_wm_name), title);

    const WindowGeometry g = geometry(dpy, w);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);

    const auto protocols = get_property(dpy, w, session.x().atom("WM_PROTOCOLS"));
    ASSERT_TRUE(protocols) << "no WM_PROTOCOLS";
    EXPECT_EQ(protocols->type, XA_ATOM);
    const long delete_window = static_cast<long>(session.x().atom("WM_DELETE_WINDOW"));
    EXPECT_NE(std::find(protocols->items.begin(), protocols->items.end(), delete_window), protocols->items.end())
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
    const auto sent = next_frame(session, [&](Display* dpy) { send_delete_window(dpy, w); });
    ASSERT_TRUE(sent);
    const auto exit = session.program().wait_for_exit(5s);
    ASSERT_TRUE(exit) << "still running 5 s after WM_DELETE_WINDOW";
    EXPECT_TRUE(exit->exited && exit->status == 0) << exit->describe() << "; stderr: " << session.stderr_text();

    EXPECT_LE(session.frames().sync_frames() - sent->number, 1) << "frames drawn after WM_DELETE_WINDOW";
    EXPECT_TRUE(windows_named(session.x(), title).empty()) << "the window outlives the program";
}

TEST(Window, LosingTheXServerEndsTheProgramWithAMessage)
{
    Session session;
    ASSERT_NE(session.window(), None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));

    session.close_connections();
    session.server().process().kill();
    const auto exit = session.program().wait_for_exit(5s);
    ASSERT_TRUE(exit) << "the program hangs after its X server died";
    EXPECT_FALSE(exit->exited && exit->status == 0) << exit->describe();
    EXPECT_FALSE(session.stderr_text().empty()) << "no message on stderr";
}

} // namespace
} // namespace e2e
