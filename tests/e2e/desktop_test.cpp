// What a desktop reads from the program's window and the answers it gets:
// identity and hints before the first mapping, pings, startup notification
// and synchronised resizing, read back from a real server. Where a window
// manager's part is needed, the test plays it.

#include "program_support.hpp"

#include "harness/sync_watch.hpp"
#include "harness/wait.hpp"
#include "harness/window_manager.hpp"
#include "named_cases.hpp"
#include "startup_message.hpp"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

const char* const title = "Zintar Balls";

std::string host_name()
{
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

bool lists(const Property& p, long item)
{
    return std::find(p.items.begin(), p.items.end(), item) != p.items.end();
}

// A window manager's view of the root window, from a connection of its own:
// the client messages sent to it (ping answers, startup notification).
class RootListener {
  public:
    explicit RootListener(const std::string& display) : conn_(display)
    {
        XSelectInput(conn_, conn_.root(), SubstructureNotifyMask | PropertyChangeMask);
        XSync(conn_, False);
    }
    Display* display() const { return conn_.get(); }
    // Reads what has come, after a round trip.
    const std::vector<XClientMessageEvent>& messages()
    {
        XSync(conn_, False);
        XEvent e;
        while (XPending(conn_) > 0) {
            XNextEvent(conn_, &e);
            if (e.type == ClientMessage) {
                messages_.push_back(e.xclient);
            }
        }
        return messages_;
    }
    // Waits for a message that found satisfies; false on timeout.
    template <class Found> bool wait_for(Found&& found, std::chrono::milliseconds timeout)
    {
        return poll_until(
            [&] {
                const auto& all = messages();
                return std::any_of(all.begin(), all.end(), found);
            },
            timeout);
    }

  private:
    XConnection conn_;
    std::vector<XClientMessageEvent> messages_;
};

// The startup notification messages among a root window's client messages,
// put together from their pieces as receivers do: per identifying window, a
// _NET_STARTUP_INFO_BEGIN piece starts one, _NET_STARTUP_INFO pieces carry
// on, a NUL ends it.
std::vector<std::string> startup_messages(Display* dpy, const std::vector<XClientMessageEvent>& all)
{
    const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
    std::map<Window, std::string> open;
    std::vector<std::string> done;
    for (const XClientMessageEvent& m : all) {
        if ((m.message_type != begin && m.message_type != more) || m.format != 8) {
            continue;
        }
        if (m.message_type == begin) {
            open[m.window].clear();
        } else if (open.count(m.window) == 0) {
            continue; // no beginning seen: not a message to read
        }
        std::string& text = open[m.window];
        const std::string piece(m.data.b, sizeof m.data.b);
        const std::size_t end = piece.find('\0');
        text += piece.substr(0, end);
        if (end != std::string::npos) {
            done.push_back(text);
            open.erase(m.window);
        }
    }
    return done;
}

// Starts the program with the test standing in for the window manager, so
// that its window stays unmapped until the test maps it. env: as Launch.
struct UnmappedStart {
    explicit UnmappedStart(EnvChanges env = {}, XvfbOptions screen = {})
        : session([&] {
              Launch launch;
              launch.screen = screen;
              launch.env = std::move(env);
              launch.before_program = [this](XConnection& x, const std::string& display) {
                  redirect_map_requests(x);
                  listener.emplace(display);
              };
              return launch;
          }())
    {
    }
    UnmappedStart(const UnmappedStart&) = delete;
    UnmappedStart& operator=(const UnmappedStart&) = delete;
    // The listener's connection goes before the session's server does.
    ~UnmappedStart() { listener.reset(); }
    // The program's window once it asked to be mapped; None (and a failure)
    // when it does not.
    Window window_asking_to_be_mapped()
    {
        const Window w = session.created_window();
        if (w != None && !wait_for_map_request(session.x(), w, time_for_frames(1))) {
            ADD_FAILURE() << "the program never asked to map its window; stderr: " << session.stderr_text();
            return None;
        }
        return w;
    }
    void map(Window w)
    {
        XMapWindow(session.x(), w);
        XSync(session.x(), False);
    }

    std::optional<RootListener> listener;
    Session session;
};

void close_and_expect_status_0(Session& session, Window w)
{
    const auto closed = monotonic_now();
    send_delete_window(session.x(), w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(10s), "WM_DELETE_WINDOW"}));
}

TEST(Desktop, WhatTheDesktopReadsIsOnTheWindowBeforeItIsFirstMapped)
{
    UnmappedStart start({{"DESKTOP_STARTUP_ID", std::nullopt}});
    Session& session = start.session;
    const Window w = start.window_asking_to_be_mapped();
    ASSERT_NE(w, None);
    XConnection& x = session.x();

    const auto pid = get_property(x, w, x.atom("_NET_WM_PID"));
    ASSERT_TRUE(pid) << "no _NET_WM_PID";
    EXPECT_EQ(pid->type, XA_CARDINAL);
    EXPECT_EQ(pid->items, std::vector<long>{session.program().pid()});
    const auto machine = get_property(x, w, XA_WM_CLIENT_MACHINE);
    ASSERT_TRUE(machine) << "_NET_WM_PID without WM_CLIENT_MACHINE";
    EXPECT_EQ(machine->type, XA_STRING);
    EXPECT_EQ(text_of(*machine), host_name());

    XWMHints* hints = XGetWMHints(x, w);
    ASSERT_NE(hints, nullptr) << "no WM_HINTS";
    EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == True) << "WM_HINTS: no input true";
    EXPECT_TRUE((hints->flags & StateHint) != 0 && hints->initial_state == NormalState)
        << "WM_HINTS: initial state not normal";
    XFree(hints);

    const auto icon_name = get_property(x, w, XA_WM_ICON_NAME);
    ASSERT_TRUE(icon_name) << "no WM_ICON_NAME";
    EXPECT_EQ(icon_name->type, XA_STRING);
    EXPECT_EQ(text_of(*icon_name), title);
    const auto net_icon_name = get_property(x, w, x.atom("_NET_WM_ICON_NAME"));
    ASSERT_TRUE(net_icon_name) << "no _NET_WM_ICON_NAME";
    EXPECT_EQ(net_icon_name->type, x.atom("UTF8_STRING"));
    EXPECT_EQ(net_icon_name->format, 8);
    EXPECT_EQ(text_of(*net_icon_name), title);

    const auto type = get_property(x, w, x.atom("_NET_WM_WINDOW_TYPE"));
    ASSERT_TRUE(type) << "no _NET_WM_WINDOW_TYPE";
    EXPECT_EQ(type->type, XA_ATOM);
    EXPECT_EQ(type->items, std::vector<long>{static_cast<long>(x.atom("_NET_WM_WINDOW_TYPE_NORMAL"))});

    // The server has XSync and the library is there: resizing is offered
    // synchronised, with a counter that exists and starts at 0.
    const auto protocols = get_property(x, w, x.atom("WM_PROTOCOLS"));
    ASSERT_TRUE(protocols) << "no WM_PROTOCOLS";
    for (const char* protocol : {"WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_SYNC_REQUEST"}) {
        EXPECT_TRUE(lists(*protocols, static_cast<long>(x.atom(protocol))))
            << "WM_PROTOCOLS lacks " << protocol;
    }
    const auto counter = get_property(x, w, x.atom("_NET_WM_SYNC_REQUEST_COUNTER"));
    ASSERT_TRUE(counter) << "no _NET_WM_SYNC_REQUEST_COUNTER";
    EXPECT_EQ(counter->type, XA_CARDINAL);
    ASSERT_EQ(counter->items.size(), 1u);
    SyncWatch watch(session.server().display(), w, static_cast<XSyncCounter>(counter->items[0]), 1, 0);
    EXPECT_EQ(watch.counter_value(), 0u);

    // Unchanged by all this: name and class.
    const auto name = get_property(x, w, XA_WM_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(text_of(*name), title);
    XClassHint class_hint{};
    ASSERT_NE(XGetClassHint(x, w, &class_hint), 0) << "no WM_CLASS";
    EXPECT_STREQ(class_hint.res_name, "zintar-balls");
    EXPECT_STREQ(class_hint.res_class, "zintar-balls");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);
    EXPECT_FALSE(get_property(x, w, x.atom("_NET_STARTUP_ID"))) << "_NET_STARTUP_ID without a launch ID";

    start.map(w);
    ASSERT_TRUE(session.frames().wait_until_frame(2, time_for_frames(2)));
    close_and_expect_status_0(session, w);
}

// --- _NET_WM_PING ---------------------------------------------------------

void send_ping(Display* dpy, Window w, long timestamp)
{
    const long ping = static_cast<long>(XInternAtom(dpy, "_NET_WM_PING", False));
    // l[3] and l[4]: not what a window manager sends, but what the answer
    // must keep.
    XEvent e =
        client_message(dpy, w, "WM_PROTOCOLS", {ping, timestamp, static_cast<long>(w), 0x1234, 0x5678});
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

// The answer to the ping of timestamp: the same message, on the root.
auto answer_to(Display* dpy, Window w, long timestamp)
{
    const Window root = DefaultRootWindow(dpy);
    const long ping = static_cast<long>(XInternAtom(dpy, "_NET_WM_PING", False));
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    return [=](const XClientMessageEvent& m) {
        return m.window == root && m.message_type == protocols && m.format == 32 && m.data.l[0] == ping &&
               m.data.l[1] == timestamp && m.data.l[2] == static_cast<long>(w) && m.data.l[3] == 0x1234 &&
               m.data.l[4] == 0x5678;
    };
}

TEST(Desktop, APingIsAnsweredWhileRunningAndUnmappedNotWhileStoppedAndAgainAfterContinuing)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    RootListener wm(session.server().display());
    Display* dpy = wm.display();
    const auto answer_time = time_for_frames(2);

    send_ping(dpy, w, 1001);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 1001), answer_time)) << "no answer while running";

    Process& program = session.program();
    program.signal_group(SIGSTOP);
    ASSERT_TRUE(poll_until([&] { return process_state(program.pid()) == 'T'; }, 10s))
        << "the program did not stop";
    send_ping(dpy, w, 1002);
    const auto quiet = scaled(2s);
    EXPECT_FALSE(wm.wait_for(answer_to(dpy, w, 1002), quiet)) << "answered while stopped";

    program.signal_group(SIGCONT);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 1002), answer_time))
        << "the ping sent while stopped went unanswered";
    send_ping(dpy, w, 1003);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 1003), answer_time)) << "no answer after continuing";

    // Iconified, the program draws nothing but still answers.
    XUnmapWindow(session.x(), w);
    XSync(session.x(), False);
    send_ping(dpy, w, 1004);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 1004), answer_time)) << "no answer while unmapped";

    close_and_expect_status_0(session, w);
}

// --- startup notification --------------------------------------------------

struct StartupCase {
    const char* name;
    std::optional<std::string> variable;  // DESKTOP_STARTUP_ID; unset when none
    std::optional<std::string> launch_id; // what the window and message carry
};

ZB_PRINT_CASE_AS_ITS_NAME(StartupCase)

class StartupNotification : public testing::TestWithParam<StartupCase> {};

// With a launch ID the window carries it before it is mapped, and once it
// is first mapped (not before, and not again) the program ends the launch
// with a "remove" message; without one, or with a value no launch could
// have, nothing.
TEST_P(StartupNotification, TheWindowCarriesTheIdAndItsLaunchIsRemovedOnceMapped)
{
    const StartupCase c = GetParam();
    UnmappedStart start({{"DESKTOP_STARTUP_ID", c.variable}});
    Session& session = start.session;
    const Window w = start.window_asking_to_be_mapped();
    ASSERT_NE(w, None);
    XConnection& x = session.x();

    const auto property = get_property(x, w, x.atom("_NET_STARTUP_ID"));
    if (c.launch_id) {
        ASSERT_TRUE(property) << "no _NET_STARTUP_ID before mapping";
        EXPECT_EQ(property->type, x.atom("UTF8_STRING"));
        EXPECT_EQ(property->format, 8);
        EXPECT_EQ(text_of(*property), *c.launch_id);
    } else {
        EXPECT_FALSE(property) << "_NET_STARTUP_ID is " << text_of(*property);
    }
    RootListener& listener = *start.listener;
    Display* dpy = listener.display();
    EXPECT_TRUE(startup_messages(dpy, listener.messages()).empty()) << "a startup message before mapping";

    start.map(w);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));
    if (c.launch_id) {
        const bool sent = poll_until([&] { return !startup_messages(dpy, listener.messages()).empty(); },
                                     time_for_frames(1));
        ASSERT_TRUE(sent) << "no startup message after mapping";
    } else {
        // It would have gone with the first frames' events.
        std::this_thread::sleep_for(scaled(500ms));
    }
    // Iconified and shown again: the launch ended at the first mapping, and
    // a second "remove" would end it twice.
    XUnmapWindow(x, w);
    XSync(x, False);
    start.map(w);
    const int remapped_at = session.frames().sync_frames();
    ASSERT_TRUE(session.frames().wait_until_frame(remapped_at + 3, time_for_frames(3)))
        << "no frames after mapping again; stderr: " << session.stderr_text();
    const std::vector<std::string> messages = startup_messages(dpy, listener.messages());
    if (c.launch_id) {
        ASSERT_EQ(messages.size(), 1u);
        const StartupMessage message = parse_startup_message(messages[0]);
        EXPECT_EQ(message.type, "remove") << message.text;
        EXPECT_EQ(message.value("ID"), *c.launch_id) << message.text;
    } else {
        EXPECT_TRUE(messages.empty()) << "sent: " << messages[0];
    }
    close_and_expect_status_0(session, w);
}

INSTANTIATE_TEST_SUITE_P(Launches, StartupNotification,
                         testing::Values(StartupCase{"launcher_id",
                                                     "zintar-launcher-4242-host-zintar_balls-0_TIME123456",
                                                     "zintar-launcher-4242-host-zintar_balls-0_TIME123456"},
                                         StartupCase{"id_with_spaces_quotes_and_backslashes",
                                                     "a \"b\" c\\d e=f_TIME7", "a \"b\" c\\d e=f_TIME7"},
                                         StartupCase{"id_of_more_than_20_bytes_in_utf8",
                                                     "l\xc3\xa4ngere-ID-\xe2\x82\xac-\xf0\x9d\x84\x9e_TIME9",
                                                     "l\xc3\xa4ngere-ID-\xe2\x82\xac-\xf0\x9d\x84\x9e_TIME9"},
                                         StartupCase{"unset", std::nullopt, std::nullopt},
                                         StartupCase{"empty", "", std::nullopt},
                                         StartupCase{"too_long", std::string(1025, 'x'), std::nullopt},
                                         StartupCase{"not_utf8", "launch-\xff\xfe_TIME1", std::nullopt}),
                         by_case_name);

// --- _NET_WM_SYNC_REQUEST, the test as the window manager ------------------

struct SyncCase {
    const char* name;
    int width; // the window's new size; 800 x 600 is no change
    int height;
    std::uint64_t value;
    // Frames the program draws after the request, before the configure: a
    // window manager's configure may come that much later.
    int frames_between = 0;
    // A second request, sent right after the configure (0: none): its own
    // configure has not come, so no frame is due for it, and the counter
    // must not reach it.
    std::uint64_t second_value = 0;
};

ZB_PRINT_CASE_AS_ITS_NAME(SyncCase)

class SyncRequest : public testing::TestWithParam<SyncCase> {};

XSyncCounter sync_counter_of(XConnection& x, Window w)
{
    const auto counter = get_property(x, w, x.atom("_NET_WM_SYNC_REQUEST_COUNTER"));
    return counter && counter->items.size() == 1 ? static_cast<XSyncCounter>(counter->items[0]) : None;
}

// The screen of the sync tests: room for the window to grow.
Launch screen_with_room()
{
    Launch launch;
    launch.screen = {1280, 1024, true};
    return launch;
}

// The opening of the sync tests: the program's window with its logo at
// rest, and the counter the window names.
testing::AssertionResult settled_with_counter(Session& session, Window& w, XSyncCounter& counter)
{
    w = session.window();
    if (w == None) {
        return testing::AssertionFailure() << "no window";
    }
    Tracker tracker = tracker_from_start();
    if (!settled_logo_frame(session, tracker)) {
        return testing::AssertionFailure() << "no frame of the settled logo";
    }
    counter = sync_counter_of(session.x(), w);
    if (counter == None) {
        return testing::AssertionFailure() << "no _NET_WM_SYNC_REQUEST_COUNTER";
    }
    return testing::AssertionSuccess();
}

// The configure a window manager sends when it leaves the size as it is.
void send_synthetic_configure(Display* dpy, Window w)
{
    const WindowGeometry g = geometry(dpy, w);
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = g.x;
    e.xconfigure.y = g.y;
    e.xconfigure.width = g.width;
    e.xconfigure.height = g.height;
    XSendEvent(dpy, w, False, StructureNotifyMask, &e);
}

// The request and the resize are made with the server grabbed, so what they
// cause on the server itself is read and set aside before the program can
// draw. From then on, the counter must not reach the value before a frame
// drawn over the whole window at its new size; nor before the configure,
// when that comes frames after the request. The new sizes are larger
// than the old: a frame still of the old size then covers less than the
// window, which is how it is told apart.
TEST_P(SyncRequest, TheCounterReachesTheValueOnlyAfterAFrameOfTheNewSize)
{
    const SyncCase c = GetParam();
    Session session(screen_with_room());
    Window w = None;
    XSyncCounter counter = None;
    ASSERT_TRUE(settled_with_counter(session, w, counter));

    SyncWatch watch(session.server().display(), w, counter, c.value, 0);
    Display* dpy = watch.display();
    XGrabServer(dpy);
    send_sync_request(dpy, w, c.value);
    if (c.frames_between > 0) {
        XUngrabServer(dpy);
        ASSERT_TRUE(watch.wait_for_drawings(c.frames_between, time_for_frames(c.frames_between)));
        XGrabServer(dpy);
    }
    if (c.width == 800 && c.height == 600) {
        send_synthetic_configure(dpy, w);
    } else {
        XResizeWindow(dpy, w, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
    }
    if (c.second_value != 0) {
        send_sync_request(dpy, w, c.second_value);
    }
    watch.read();
    const std::string before_the_configure = watch.describe();
    watch.forget();
    XUngrabServer(dpy);
    XFlush(dpy);

    ASSERT_TRUE(watch.wait_for_counter(c.value, time_for_frames(5)))
        << "the counter never reached " << c.value << "; seen:\n"
        << watch.describe();
    const std::vector<SyncWatch::Seen>& seen = watch.seen();
    const auto reached = std::find_if(seen.begin(), seen.end(), [](const SyncWatch::Seen& s) {
        return s.kind == SyncWatch::Seen::Kind::counter;
    });
    EXPECT_EQ(reached->value, c.value) << "the counter's first new value";
    const auto last_drawing =
        std::find_if(std::make_reverse_iterator(reached), seen.rend(),
                     [](const SyncWatch::Seen& s) { return s.kind == SyncWatch::Seen::Kind::drawing; });
    ASSERT_NE(last_drawing, seen.rend()) << "the counter moved before the program drew; seen:\n"
                                         << watch.describe() << "set aside, up to the configure:\n"
                                         << before_the_configure;
    EXPECT_TRUE(last_drawing->width == c.width && last_drawing->height == c.height &&
                last_drawing->area.x == 0 && last_drawing->area.y == 0 &&
                last_drawing->area.width == c.width && last_drawing->area.height == c.height)
        << "the frame before the counter moved is not a whole frame of " << c.width << "x" << c.height
        << "; seen:\n"
        << watch.describe() << "set aside, up to the configure:\n"
        << before_the_configure;
    EXPECT_EQ(watch.counter_value(), c.value);

    // And what the window manager then shows is the logo in the middle.
    const int now = session.frames().sync_frames();
    const auto frame = frame_at_least(session, now + 2);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(is_home_logo(*frame, view_at_scale(c.width, c.height, 1.0f), "after the sync request"));
    EXPECT_EQ(watch.counter_value(), c.value) << "frames later";
    close_and_expect_status_0(session, w);
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagerStandIn, SyncRequest,
    testing::Values(SyncCase{"larger", 1000, 700, 7},
                    SyncCase{"wider_with_a_value_past_32_bits", 1100, 600, (std::uint64_t{1} << 32) + 5},
                    SyncCase{"same_size", 800, 600, 11},
                    SyncCase{"configure_two_frames_after_the_request", 1000, 700, 13, 2},
                    SyncCase{"a_second_request_after_the_configure", 1000, 700, 15, 0, 16}),
    by_case_name);

// Any client may destroy the counter too. The program's next setting of it
// is refused; synchronised resizing is a courtesy, so the program stops
// offering it and runs on as it does where XSync is missing: it says
// nothing, draws at the new size, answers pings, leaves later requests
// alone and closes normally.
TEST(Desktop, ACounterDestroyedByAnotherClientIsNoLongerOfferedAndTheProgramRunsOn)
{
    Session session(screen_with_room());
    Window w = None;
    XSyncCounter counter = None;
    ASSERT_TRUE(settled_with_counter(session, w, counter));
    XConnection& x = session.x();

    RootListener wm(session.server().display());
    Display* dpy = wm.display();
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    ASSERT_TRUE(XSyncQueryExtension(dpy, &event_base, &error_base) && XSyncInitialize(dpy, &major, &minor));
    XSyncDestroyCounter(dpy, counter);
    send_sync_request(dpy, w, 21);
    XResizeWindow(dpy, w, 1000, 700);
    XSync(dpy, False);

    const long sync_protocol = static_cast<long>(x.atom("_NET_WM_SYNC_REQUEST"));
    const bool withdrawn = poll_until(
        [&] {
            const auto protocols = get_property(x, w, x.atom("WM_PROTOCOLS"));
            return protocols && !lists(*protocols, sync_protocol);
        },
        time_for_frames(5));
    ASSERT_TRUE(withdrawn) << "WM_PROTOCOLS still offers _NET_WM_SYNC_REQUEST; stderr: "
                           << session.stderr_text();
    const auto protocols = get_property(x, w, x.atom("WM_PROTOCOLS"));
    ASSERT_TRUE(protocols);
    for (const char* protocol : {"WM_DELETE_WINDOW", "_NET_WM_PING"}) {
        EXPECT_TRUE(lists(*protocols, static_cast<long>(x.atom(protocol))))
            << "WM_PROTOCOLS lost " << protocol;
    }
    EXPECT_FALSE(get_property(x, w, x.atom("_NET_WM_SYNC_REQUEST_COUNTER"))) << "the counter is still named";

    const auto frame = frame_at_least(session, session.frames().sync_frames() + 2);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(is_home_logo(*frame, view_at_scale(1000, 700, 1.0f), "after the counter was destroyed"));
    send_ping(dpy, w, 2001);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 2001), time_for_frames(2))) << "no answer to a ping";

    // A window manager that still sends requests is not answered and does
    // no harm: the window still resizes and draws.
    send_sync_request(dpy, w, 22);
    XResizeWindow(dpy, w, 900, 650);
    XSync(dpy, False);
    const auto later = frame_at_least(session, session.frames().sync_frames() + 2);
    ASSERT_TRUE(later);
    EXPECT_TRUE(is_home_logo(*later, view_at_scale(900, 650, 1.0f), "after a later sync request"));
    send_ping(dpy, w, 2002);
    EXPECT_TRUE(wm.wait_for(answer_to(dpy, w, 2002), time_for_frames(2))) << "no answer to a later ping";

    close_and_expect_status_0(session, w);
}

} // namespace
} // namespace e2e
