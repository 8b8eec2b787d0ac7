// GLX and EGL calls that fail, which a healthy Mesa never does, and XSync
// calls that fail as on a server without the extension: stand-in
// libGL.so.1 / libEGL.so.1 / libXext.so.6 (stand_in/) go first on the
// program's library path, fail the calls named in ZB_STAND_IN_FAIL and pass
// everything else to the real libraries. The program itself is the shipped
// one, unchanged.

#include "program_support.hpp"

#include "named_cases.hpp"

#include "harness/artifacts.hpp"
#include "harness/wait.hpp"
// clang-format off
#include <X11/Xproto.h>
// clang-format on

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifndef ZB_STAND_IN_DIR
#error "ZB_STAND_IN_DIR must name the folder of the stand-in libraries"
#endif

namespace e2e {
namespace {

// The program's messages (the table in src/shell/base/messages.cpp), as this
// test expects them.
const char* const text_glx_no_fbconfigs = "GLX: No GLXFBConfigs returned\n";
const char* const text_glx_create_context = "GLX: failed to create GL context\n";
const char* const text_egl_no_display = "EGL: NoDisplay\n";
const char* const text_egl_initialize = "EGL: InitializeFailed\n";
const char* const text_egl_create_context = "EGL: CreateContextFailed\n";
const char* const text_egl_swap_interval = "eglSwapInterval failed\n";
const char* const text_egl_missing_gl_get_string = "EGL: missing GL function glGetString\n";

struct InjectedCase {
    const char* name;
    bool server_glx;                    // false: Xvfb without GLX, so EGL is used
    std::vector<const char*> stand_ins; // "gl", "egl", "xext": first on the library path
    const char* fail;                   // ZB_STAND_IN_FAIL: the calls to fail
    const char* stderr_text;            // all of stderr
    bool runs;                          // start-up carries on; else 101 and no window
    // The stand-ins log each overridden call as "<name> injected|passed".
    std::vector<const char*> calls_made;     // each matches some logged line
    std::vector<const char*> calls_not_made; // none matches any logged line
    // More of the stand-ins' settings (an older EGL: egl_stand_in.cpp).
    std::vector<std::pair<const char*, const char*>> env{};
    const char* hidden_library = ""; // in library_dir, made unloadable
    // For a run: whether the window offers _NET_WM_SYNC_REQUEST, with its
    // counter; not looked at when unset.
    std::optional<bool> sync_offered{};
};

ZB_PRINT_CASE_AS_ITS_NAME(InjectedCase)

// Windows mapped as children of the root, read from the probe's connection:
// it has watched the root's substructure since before the program started,
// and when no window was attached to (a run that failed) nothing has read
// those events since.
int top_level_maps(DamageProbe& probe)
{
    Display* dpy = probe.display();
    XSync(dpy, False);
    int maps = 0;
    XEvent e;
    while (XPending(dpy) > 0) {
        XNextEvent(dpy, &e);
        maps += e.type == MapNotify && e.xmap.event == DefaultRootWindow(dpy) ? 1 : 0;
    }
    return maps;
}

// The logo pops in and comes to rest pixel for pixel, then the window
// closes on WM_DELETE_WINDOW as expected.
void expect_normal_run(Session& session, const ExpectedEnd& end)
{
    const Window w = session.window();
    ASSERT_NE(w, None);
    Tracker tracker = tracker_from_start();
    // The pointer rests at the window's corner, out of the logo's reach.
    ASSERT_GE(nearest_home(tracker.view(), 0.0f, 0.0f), pointer_reach);
    for (int n = 0; n < 30;) {
        const auto frame = next_frame(session);
        ASSERT_TRUE(frame) << "no frame; stderr: " << session.stderr_text();
        n = frame->number;
        ASSERT_TRUE(tracker.matches(*frame, "pop-in"));
    }
    const int settled = tracker.settled_frame();
    const auto frame = frame_at_least(session, settled + 2);
    ASSERT_TRUE(frame) << "frame " << settled + 2 << " did not come";
    EXPECT_TRUE(is_home_logo(*frame, tracker.view(), "settled"));

    const auto closed = monotonic_now();
    const auto sent = next_frame(session, [&](Display* dpy) { send_delete_window(dpy, w); });
    ASSERT_TRUE(sent);
    EXPECT_TRUE(run_ends(session, end, {closed, scaled(5s), "WM_DELETE_WINDOW"}));
}

void expect_start_failure(Session& session, const ExpectedEnd& end)
{
    EXPECT_TRUE(run_ends(session, end, {started(session), 30s, "it started"}));
    EXPECT_EQ(top_level_maps(session.frames()), 0) << "a window was mapped";
}

// Why the stand-ins cannot be used here, if they cannot.
std::optional<std::string> stand_ins_unusable()
{
    const char* launcher = std::getenv("ZB_E2E_PROGRAM_LAUNCHER");
    if (launcher == nullptr || *launcher == '\0') {
        return std::nullopt;
    }
    return std::string("the stand-in libraries are built for this machine, not for a program run under ") +
           launcher;
}

// The program with the stand-ins' folders first on its library path,
// failing the calls in fail and logging every overridden call to calls.
Launch stand_in_launch(const std::vector<const char*>& stand_ins, const char* fail,
                       const std::filesystem::path& calls)
{
    Launch launch;
    std::string path;
    for (const char* folder : stand_ins) {
        path += std::string(ZB_STAND_IN_DIR "/") + folder + ":";
    }
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    path += inherited != nullptr ? inherited : "";
    launch.env["LD_LIBRARY_PATH"] = path;
    launch.env["ZB_STAND_IN_FAIL"] = fail;
    std::filesystem::remove(calls);
    launch.env["ZB_STAND_IN_LOG"] = calls.string();
    return launch;
}

class InjectedFailure : public testing::TestWithParam<InjectedCase> {};

TEST_P(InjectedFailure, GivesTheStatusAndMessageExpected)
{
    const InjectedCase c = GetParam();
    if (const auto why = stand_ins_unusable()) {
        GTEST_SKIP() << *why;
    }
    const std::filesystem::path calls = artifact_path("stand-in-calls.txt");
    Launch launch = stand_in_launch(c.stand_ins, c.fail, calls);
    launch.screen.glx = c.server_glx;
    for (const auto& [name, value] : c.env) {
        launch.env[name] = value;
    }

    if (*c.hidden_library != '\0') {
        if (const auto why = cannot_hide_libraries()) {
            GTEST_SKIP() << "cannot make " << c.hidden_library << " unloadable: " << *why;
        }
        launch.hidden_libraries = {std::string(library_dir) + c.hidden_library};
    }

    Session session(launch);
    if (c.runs && c.sync_offered) {
        const Window w = session.window();
        ASSERT_NE(w, None);
        XConnection& x = session.x();
        const auto protocols = get_property(x, w, x.atom("WM_PROTOCOLS"));
        ASSERT_TRUE(protocols) << "no WM_PROTOCOLS";
        const long sync = static_cast<long>(x.atom("_NET_WM_SYNC_REQUEST"));
        EXPECT_EQ(std::count(protocols->items.begin(), protocols->items.end(), sync),
                  *c.sync_offered ? 1 : 0);
        EXPECT_EQ(get_property(x, w, x.atom("_NET_WM_SYNC_REQUEST_COUNTER")).has_value(), *c.sync_offered);
    }
    const ExpectedEnd end{c.runs ? 0 : start_failure_status, lines_of(c.stderr_text)};
    if (c.runs) {
        expect_normal_run(session, end);
    } else {
        expect_start_failure(session, end);
    }

    const std::vector<std::string> logged = lines_of(read_file(calls));
    const auto any_matches = [&](const char* pattern) {
        const std::regex re(pattern);
        return std::any_of(logged.begin(), logged.end(),
                           [&](const std::string& line) { return std::regex_match(line, re); });
    };
    for (const char* pattern : c.calls_made) {
        EXPECT_TRUE(any_matches(pattern)) << "no call logged as /" << pattern << "/; logged:\n"
                                          << read_file(calls);
    }
    for (const char* pattern : c.calls_not_made) {
        EXPECT_FALSE(any_matches(pattern)) << "a call logged as /" << pattern << "/; logged:\n"
                                           << read_file(calls);
    }
}

// An EGL 1.4 that promises eglGetProcAddress only for extensions.
const std::vector<std::pair<const char*, const char*>> egl_1_4 = {
    {"ZB_STAND_IN_EGL_VERSION", "1.4"},
    {"ZB_STAND_IN_EGL_HIDE", "EGL_KHR_get_all_proc_addresses,EGL_KHR_client_get_all_proc_addresses"}};

// The program may obtain its display from any of EGL's three ways.
const char* const all_get_display = "eglGetDisplay,eglGetPlatformDisplay,eglGetPlatformDisplayEXT";

INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedFailure,
    testing::Values(
        // The stand-ins alone change nothing: a failure below is the
        // injected call's doing.
        InjectedCase{"stand_ins_failing_nothing_glx",
                     true,
                     {"gl", "egl"},
                     "",
                     "",
                     true,
                     {"glXCreateNewContext passed"},
                     {"egl.*"}},
        InjectedCase{"glx_no_fbconfigs",
                     true,
                     {"gl"},
                     "glXGetFBConfigs,glXChooseFBConfig",
                     text_glx_no_fbconfigs,
                     false,
                     {"glX(GetFBConfigs|ChooseFBConfig) injected"},
                     {}},
        // A failure set-up names itself is the one reported, even when the
        // server refused a request meanwhile.
        InjectedCase{"glx_no_fbconfigs_after_a_refused_request",
                     true,
                     {"gl"},
                     "glXGetFBConfigs,glXChooseFBConfig",
                     text_glx_no_fbconfigs,
                     false,
                     {"glX(GetFBConfigs|ChooseFBConfig) injected"},
                     {},
                     {{"ZB_STAND_IN_REFUSE", "glXGetFBConfigs,glXChooseFBConfig"}}},
        InjectedCase{"glx_create_context_fails",
                     true,
                     {"gl"},
                     "glXCreateNewContext,glXCreateContextAttribsARB",
                     text_glx_create_context,
                     false,
                     {"glXCreate(NewContext|ContextAttribsARB) injected"},
                     {}},
        // A GLX that is present but fails is reported as such; EGL, healthy
        // and on the path, is never touched.
        InjectedCase{"glx_fails_with_a_healthy_egl_never_tries_egl",
                     true,
                     {"gl", "egl"},
                     "glXCreateNewContext,glXCreateContextAttribsARB",
                     text_glx_create_context,
                     false,
                     {"glXCreate(NewContext|ContextAttribsARB) injected"},
                     {"egl.*"}},
        // GLX older than 1.3 counts as missing: EGL, silently.
        InjectedCase{"glx_1_2_falls_back_to_egl",
                     true,
                     {"gl", "egl"},
                     "glXQueryVersion",
                     "",
                     true,
                     {"glXQueryVersion injected", "eglCreateContext passed"},
                     {"glX(GetFBConfigs|ChooseFBConfig|CreateNewContext|CreateContextAttribsARB) .*"}},
        // GLX 1.3 is all the program asks for.
        InjectedCase{"glx_1_3_is_used",
                     true,
                     {"gl", "egl"},
                     "",
                     "",
                     true,
                     {"glXQueryVersion reported 1\\.3", "glXCreateNewContext passed"},
                     {"egl.*"},
                     {{"ZB_STAND_IN_GLX_VERSION", "1.3"}}},
        InjectedCase{"egl_no_display",
                     false,
                     {"egl"},
                     all_get_display,
                     text_egl_no_display,
                     false,
                     {"egl(GetDisplay|GetPlatformDisplay|GetPlatformDisplayEXT) injected"},
                     {"eglInitialize .*"}},
        InjectedCase{"egl_initialize_fails",
                     false,
                     {"egl"},
                     "eglInitialize",
                     text_egl_initialize,
                     false,
                     {"eglInitialize injected"},
                     {"eglCreateContext .*"}},
        InjectedCase{"egl_create_context_fails",
                     false,
                     {"egl"},
                     "eglCreateContext",
                     text_egl_create_context,
                     false,
                     {"eglCreateContext injected"},
                     {}},
        // Only a warning: the program runs on without the swap interval.
        InjectedCase{"egl_swap_interval_fails",
                     false,
                     {"egl"},
                     "eglSwapInterval",
                     text_egl_swap_interval,
                     true,
                     {"eglSwapInterval injected"},
                     {}},
        // Where the GL functions come from. EGL 1.5 promises every name.
        InjectedCase{
            "egl_1_5_hands_out_core_names", false, {"egl"}, "", "", true, {"glDrawElements asked"}, {}},
        // EGL 1.4 whose eglGetProcAddress answers core names with pointers
        // that must not be called: they come from the ES library instead.
        InjectedCase{"egl_1_4_core_names_from_the_gles_library",
                     false,
                     {"egl"},
                     "",
                     "",
                     true,
                     {"eglInitialize passed"},
                     {"gl[A-Za-z0-9]+ (asked|bogus)"},
                     [] {
                         auto env = egl_1_4;
                         env.emplace_back("ZB_STAND_IN_EGL_BOGUS_CORE", "1");
                         return env;
                     }()},
        // EGL 1.4 offering EGL_KHR_get_all_proc_addresses promises them.
        InjectedCase{"egl_1_4_with_get_all_proc_addresses_hands_out_core_names",
                     false,
                     {"egl"},
                     "",
                     "",
                     true,
                     {"glDrawElements asked"},
                     {},
                     {{"ZB_STAND_IN_EGL_VERSION", "1.4"}}},
        // Such an EGL without the ES library: the functions are missing,
        // never taken from its eglGetProcAddress (where Mesa's would run).
        InjectedCase{"egl_1_4_without_the_gles_library_misses_core_names",
                     false,
                     {"egl"},
                     "",
                     text_egl_missing_gl_get_string,
                     false,
                     {"eglInitialize passed"},
                     {},
                     egl_1_4,
                     "libGLESv2.so.2"},
        // Synchronised resizing is optional: where the server lacks XSync
        // it is not offered, and start-up is otherwise the same, silent.
        InjectedCase{"xext_stand_in_failing_nothing_offers_sync",
                     true,
                     {"xext"},
                     "",
                     "",
                     true,
                     {"XSyncInitialize passed"},
                     {},
                     {},
                     "",
                     true},
        InjectedCase{"server_without_xsync_offers_no_sync",
                     true,
                     {"xext"},
                     "XSyncQueryExtension",
                     "",
                     true,
                     {"XSyncQueryExtension injected"},
                     {"XSyncInitialize .*"},
                     {},
                     "",
                     false},
        InjectedCase{"xsync_initialize_failing_offers_no_sync",
                     true,
                     {"xext"},
                     "XSyncInitialize",
                     "",
                     true,
                     {"XSyncInitialize injected"},
                     {},
                     {},
                     "",
                     false}),
    by_case_name);

// A write that finds the connection broken, as when the server dies between
// two requests, ends the program as any lost server does: its one line and
// status 1, not a silent death by SIGPIPE. Just before the first buffer
// swap the stand-in gives the connection a socket that fails every write
// and has nothing to read (gl_stand_in.cpp).
TEST(InjectedConnectionLoss, AWriteThatFailsEndsWithStatus1AndTheDocumentedLine)
{
    if (const auto why = stand_ins_unusable()) {
        GTEST_SKIP() << *why;
    }
    const std::filesystem::path calls = artifact_path("stand-in-calls.txt");
    Session session(stand_in_launch({"gl"}, "glXSwapBuffers", calls));
    const std::string lost =
        "Lost the connection to the X server " + session.server().display() + "; exiting.";
    EXPECT_TRUE(run_ends(session, {1, {lost}}, {started(session), 30s, "it started"}));
    EXPECT_NE(read_file(calls).find("glXSwapBuffers injected\n"), std::string::npos)
        << "the swap was not reached; logged:\n"
        << read_file(calls);
}

// The program with the gl stand-in, which stops it (SIGSTOP) just after its
// third present, so that the test acts on the server while the program is
// known to be there.
class StoppedAfterAPresent : public testing::Test {
  protected:
    void SetUp() override
    {
        if (const auto why = stand_ins_unusable()) {
            GTEST_SKIP() << *why;
        }
        calls = artifact_path("stand-in-calls.txt");
    }

    // Starts it with env added; its window once it has stopped, else None
    // (and a failure).
    Window start_until_stopped(const EnvChanges& env)
    {
        Launch launch = stand_in_launch({"gl"}, "", calls);
        launch.env["ZB_STAND_IN_STOP_AT_SWAP"] = "3";
        for (const auto& [name, value] : env) {
            launch.env[name] = value;
        }
        session.emplace(launch);
        const Window w = session->window();
        if (w != None && !poll_until([&] { return state() == 'T'; }, time_for_frames(3))) {
            ADD_FAILURE() << "not stopped at the third present; stderr: " << session->stderr_text();
            return None;
        }
        return w;
    }

    char state() { return process_state(session->program().pid()); }

    std::filesystem::path calls;
    std::optional<Session> session;
};

// A request refused just before the window is unmapped (iconified) ends
// the run while unmapped, with its line and status 1, without waiting for
// another event, which may never come. The test, holding the server,
// unmaps the window; continued, the stand-in queues a refused request,
// which goes out as the program reads the UnmapNotify. The server, still
// held, answers it only once the program waits.
TEST_F(StoppedAfterAPresent, ARequestRefusedJustBeforeTheUnmapEndsTheRunWhileUnmapped)
{
    const Window w = start_until_stopped({{"ZB_STAND_IN_REFUSE", "glXSwapBuffers"}});
    ASSERT_NE(w, None);
    Display* dpy = session->x();
    XGrabServer(dpy);
    XUnmapWindow(dpy, w);
    XSync(dpy, False);
    session->program().signal_group(SIGCONT);
    const bool waiting = poll_until([&] { return state() == 'S'; }, 10s);
    const auto released = monotonic_now();
    XUngrabServer(dpy);
    XSync(dpy, False);
    ASSERT_TRUE(waiting) << "the program never waited; stderr: " << session->stderr_text();
    // Xlib's words for the error: BadAtom (invalid Atom parameter).
    const std::string refused = "X11: a request failed: BadAtom (*) (error code " + std::to_string(BadAtom) +
                                "), request " + std::to_string(X_DeleteProperty) + ".0; exiting.";
    EXPECT_TRUE(run_ends(*session, {1, {refused}}, {released, time_to_end_a_run(), "the server was let go"}));
}

// The window destroyed under the GL library: the run ends inside the call
// whose request meets it gone, for a driver may crash going on with a
// drawable it could not read. The test destroys the window; continued, the
// stand-in asks for the window's geometry, and the run must end before the
// answer is back.
TEST_F(StoppedAfterAPresent, TheWindowDestroyedEndsTheRunInsideTheCallThatMeetsIt)
{
    const Window w = start_until_stopped({{"ZB_STAND_IN_ASK_WINDOW", "1"}});
    ASSERT_NE(w, None);
    XDestroyWindow(session->x(), w);
    XSync(session->x(), False);
    const auto continued = monotonic_now();
    session->program().signal_group(SIGCONT);
    EXPECT_TRUE(run_ends(*session, {1, {"X11: the window was destroyed by another client; exiting."}},
                         {continued, time_to_end_a_run(), "it was continued"}));
    const std::string logged = read_file(calls);
    EXPECT_NE(logged.find("glXSwapBuffers stopped\n"), std::string::npos) << "logged:\n" << logged;
    EXPECT_EQ(logged.find("glXSwapBuffers window answered\n"), std::string::npos)
        << "the call went on past the error; logged:\n"
        << logged;
}

} // namespace
} // namespace e2e
