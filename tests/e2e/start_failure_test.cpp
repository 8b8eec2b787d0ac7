// Start failures: exit status 101, one message line on stderr, no window.
// (A display that cannot be opened adds one line saying which and why; a
// shader failure adds the driver's log after the line when the driver wrote
// one, which the indirect-GLX case below does not.)

#include "program_support.hpp"

#include "harness/artifacts.hpp"
#include "kit/clock.hpp"
#include "named_cases.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// The program's messages (the table in src/shell/base/messages.cpp), as this
// test expects them.
const char* const text_no_display = "XOpenDisplay() failed!";
const char* const text_x11_backend = "X11 backend failed: ";
const char* const text_no_context = "Internal error: no OpenGL context could be created";

struct FailureCase {
    const char* name;
    bool glx;
    std::vector<const char*> hidden_libraries; // made unloadable together
    const char* line_prefix;                   // stderr's one line starts with this...
    const char* line_mentions = nullptr;       // ...and contains this after it, when set
    // The server allows indirect GLX and the program asks for it
    // (LIBGL_ALWAYS_INDIRECT=1).
    bool indirect_glx = false;
};

// Test names and failure messages show the case's name, not its bytes.
ZB_PRINT_CASE_AS_ITS_NAME(FailureCase)

class StartFailure : public testing::TestWithParam<FailureCase> {};

// Some X servers crash on an indirect GLX context instead of refusing it or
// making one (Debian 13's Xvfb 21.1.16, at address 0); the program then
// only ever sees the connection lost, and the test's own connection would
// end the test process. Tried once, on a throwaway server: why the
// indirect case cannot be run here, or nothing.
std::optional<std::string> server_crashes_on_indirect_glx()
{
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        XvfbOptions options;
        options.indirect_glx = true;
        Xvfb server(options);
        Process program =
            Process::start(program_command(), {{"DISPLAY", server.display()}, {"LIBGL_ALWAYS_INDIRECT", "1"}},
                           {}, artifact_path("indirect-glx-probe-stderr.txt"));
        if (!program.wait_for_exit(30s)) {
            return std::nullopt; // the test itself reports a program that does not end
        }
        if (const auto server_exit = server.process().wait_for_exit(500ms)) {
            return "the X server ended (" + server_exit->describe() +
                   ") on the program's indirect GLX context";
        }
        return std::nullopt;
    }();
    return why;
}

TEST_P(StartFailure, ExitsWith101AndSaysWhyWithoutAWindow)
{
    const FailureCase c = GetParam();
    Launch launch;
    launch.screen.glx = c.glx;
    if (c.indirect_glx) {
        if (const auto why = server_crashes_on_indirect_glx()) {
            GTEST_SKIP() << *why;
        }
        launch.screen.indirect_glx = true;
        launch.env["LIBGL_ALWAYS_INDIRECT"] = "1";
    }
    if (!c.hidden_libraries.empty()) {
        if (const auto why = cannot_hide_libraries()) {
            GTEST_SKIP() << "cannot make libraries unloadable: " << *why;
        }
    }
    for (const char* library : c.hidden_libraries) {
        launch.hidden_libraries.push_back(std::string(library_dir) + library);
        ASSERT_TRUE(std::filesystem::exists(launch.hidden_libraries.back()))
            << launch.hidden_libraries.back() << " is not installed";
    }
    Session session(launch);

    // A start failure says why in one line.
    const std::string line = c.line_mentions == nullptr
                                 ? std::string(c.line_prefix)
                                 : std::string(c.line_prefix) + "*" + c.line_mentions + "*";
    EXPECT_TRUE(run_ends(session, {start_failure_status, {line}}, {started(session), 30s, "it started"}));

    EXPECT_EQ(session.frames().sync_frames(), 0);
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(session.x(), session.x().root(), &root_return, &parent, &children, &count), 0);
    if (children != nullptr) {
        XFree(children);
    }
    EXPECT_EQ(count, 0u) << "the program left windows behind";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartFailure,
    testing::Values(
        FailureCase{"libX11_unloadable", true, {"libX11.so.6"}, text_x11_backend, "libX11.so.6"},
        FailureCase{
            "libxkbcommon_unloadable", true, {"libxkbcommon.so.0"}, text_x11_backend, "libxkbcommon.so.0"},
        FailureCase{"libXi_unloadable", true, {"libXi.so.6"}, text_x11_backend, "libXi.so.6"},
        FailureCase{"no_glx_and_libEGL_unloadable", false, {"libEGL.so.1"}, text_no_context},
        // Without libGL the program turns to EGL; without that too, nothing
        // is left.
        FailureCase{"libGL_and_libEGL_unloadable", true, {"libGL.so.1", "libEGL.so.1"}, text_no_context},
        // The client libraries are loaded first: their failure is the one
        // reported, whatever GL would have done.
        FailureCase{"libGL_and_libX11_unloadable",
                    true,
                    {"libGL.so.1", "libX11.so.6"},
                    text_x11_backend,
                    "libX11.so.6"},
        FailureCase{"libGL_and_libxkbcommon_unloadable",
                    true,
                    {"libGL.so.1", "libxkbcommon.so.0"},
                    text_x11_backend,
                    "libxkbcommon.so.0"},
        FailureCase{
            "libGL_and_libXi_unloadable", true, {"libGL.so.1", "libXi.so.6"}, text_x11_backend, "libXi.so.6"},
        // Xvfb's indirect contexts report an empty GL_VERSION and compile no
        // shader; the whole report is one line:
        // GLX: cannot build the shader: vertex shader (#version 120) did not compile; GL_VERSION ""
        FailureCase{"indirect_glx_cannot_compile",
                    true,
                    {},
                    "GLX: cannot build the shader: ",
                    "vertex shader (#version 120) did not compile; GL_VERSION",
                    true}),
    by_case_name);

// The display cannot be opened: the first line is the one it always was,
// and one more line, in the program's words, says which display and why;
// nothing a library writes comes before or around them.
enum class DisplayServer {
    none,       // no server of the test's own
    open,       // a server anyone may connect to
    needs_auth, // a server started with -auth: a cookie is needed
};

struct DisplayCase {
    const char* name;
    DisplayServer server;
    // DISPLAY; nullptr unsets it. "@" stands for the server's display (":N").
    const char* display;
    // XAUTHORITY names a file with a cookie for the display that the server
    // does not know; else one that does not exist.
    bool wrong_cookie;
    const char* wayland_display; // WAYLAND_DISPLAY; nullptr unsets it
    // The second line, as ExpectedEnd's lines are written; "@" stands for
    // DISPLAY as given.
    const char* second_line;
};

ZB_PRINT_CASE_AS_ITS_NAME(DisplayCase)

class DisplayFailure : public testing::TestWithParam<DisplayCase> {};

std::string with_display(std::string text, const std::string& display)
{
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + display.size())) {
        text.replace(at, 1, display);
    }
    return text;
}

// An Xauthority file holding one MIT-MAGIC-COOKIE-1 entry for display,
// written by xauth.
std::filesystem::path cookie_file(const std::string& name, const std::string& display, const char* cookie)
{
    const std::filesystem::path file = artifact_path(name);
    std::filesystem::remove(file);
    Process xauth =
        Process::start({"xauth", "-q", "-f", file.string(), "add", display, "MIT-MAGIC-COOKIE-1", cookie});
    const auto exit = xauth.wait_for_exit(30s);
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error("xauth could not write " + file.string());
    }
    return file;
}

// Without a session: its own connection to a server that wants a cookie
// would be refused too.
TEST_P(DisplayFailure, ExitsWith101AndSaysWhichDisplayAndWhy)
{
    const DisplayCase c = GetParam();
    std::optional<Xvfb> server;
    XvfbOptions options;
    if (c.server == DisplayServer::needs_auth) {
        // The server takes every cookie in its file, whatever display it names.
        options.auth_file = cookie_file("server.auth", ":0", "00112233445566778899aabbccddeeff");
    }
    if (c.server != DisplayServer::none) {
        server.emplace(options);
    }
    const std::string server_display = server ? server->display() : "";
    const std::string display = c.display != nullptr ? with_display(c.display, server_display) : "";

    EnvChanges env;
    env["DISPLAY"] = c.display != nullptr ? std::optional(display) : std::nullopt;
    env["WAYLAND_DISPLAY"] =
        c.wayland_display != nullptr ? std::optional<std::string>(c.wayland_display) : std::nullopt;
    env["XAUTHORITY"] =
        c.wrong_cookie
            ? cookie_file("program.auth", server_display, "ffeeddccbbaa99887766554433221100").string()
            : artifact_path("no-such.auth").string();
    if (c.server == DisplayServer::none && !display.empty()) {
        // The display named must really be unusable here.
        ASSERT_EQ(XOpenDisplay(display.c_str()), nullptr) << display << " is open on this machine";
    }

    const std::filesystem::path err = artifact_path("program-stderr.txt");
    const auto start = monotonic_now();
    Process program = Process::start(program_command(), env, {}, err);
    EXPECT_TRUE(run_ends(program, err,
                         {start_failure_status, {text_no_display, with_display(c.second_line, display)}},
                         {start, 30s, "it started"}));
    std::cout << "[ report   ] " << read_file(err);
}

const char* const refused =
    "Display \"@\": the X server refused the connection (\"*\"); usually this user has no "
    "Xauthority entry for it, or a wrong one";

INSTANTIATE_TEST_SUITE_P(
    Causes, DisplayFailure,
    testing::Values(
        DisplayCase{"unset", DisplayServer::none, nullptr, false, nullptr,
                    "DISPLAY is not set: no X display to open"},
        DisplayCase{"empty", DisplayServer::none, "", false, nullptr,
                    "DISPLAY is empty: no X display to open"},
        DisplayCase{
            "wayland_only", DisplayServer::none, nullptr, false, "wayland-0",
            "DISPLAY is not set: this program needs an X server, such as Xwayland; WAYLAND_DISPLAY alone "
            "names none"},
        DisplayCase{"no_server", DisplayServer::none, ":64999", false, nullptr,
                    "Display \"@\": no X server accepts connections there"},
        // A TCP display on a port nothing listens on (6000 + 57).
        DisplayCase{"no_server_tcp", DisplayServer::none, "127.0.0.1:57", false, nullptr,
                    "Display \"@\": no X server accepts connections there"},
        // As under sudo or su: the user's cookies are not at hand.
        DisplayCase{"refused_without_cookie", DisplayServer::needs_auth, "@", false, nullptr, refused},
        // As with a stale cookie of an earlier session.
        DisplayCase{"refused_with_wrong_cookie", DisplayServer::needs_auth, "@", true, nullptr, refused},
        DisplayCase{"missing_screen", DisplayServer::open, "@.7", false, nullptr,
                    "Display \"@\": the X server has no screen 7 (it has 1)"}),
    by_case_name);

// A TCP socket on 127.0.0.1 that takes connections into its backlog and
// never answers: an X server that has stopped responding. display() names
// it as DISPLAY would (port 6000 + N).
class SilentDisplay {
  public:
    SilentDisplay()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int n = 100; fd_ >= 0 && n < 400; ++n) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd_, 8) == 0) {
                display_ = "127.0.0.1:" + std::to_string(n);
                return;
            }
        }
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    ~SilentDisplay()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Empty when no port could be had.
    const std::string& display() const { return display_; }

  private:
    int fd_ = -1;
    std::string display_;
};

// XOpenDisplay would wait for the server's answer for ever; the program
// gives up after 10 s, saying so.
TEST(StartFailureTimeout, DisplayThatNeverAnswersGivesUpWithin10Seconds)
{
    const SilentDisplay silent;
    ASSERT_FALSE(silent.display().empty()) << "no free port from 6100 on";
    Launch launch;
    launch.env["DISPLAY"] = silent.display();
    Session session(launch);
    // It waited for the server (the connection itself succeeded), and gave
    // up about when it should.
    std::chrono::milliseconds took{};
    EXPECT_TRUE(run_ends(
        session,
        {start_failure_status,
         {text_no_display, "Display \"" + silent.display() + "\": the X server did not answer within 10 s"}},
        {started(session), 12s, "it started"}, &took));
    EXPECT_GE(took, 9s);
    EXPECT_EQ(session.frames().sync_frames(), 0);
}

// The time limit is on the open alone: a run that goes on past it is not
// cut short (SIGALRM) and closes with status 0.
TEST(StartFailureTimeout, ARunPastTheTimeLimitGoesOnAndClosesWithStatus0)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    // The limit, 10 s, was set before the display opened, so before the
    // window appeared: a second more is past it.
    std::this_thread::sleep_for(11s);
    if (const auto exit = session.program().poll()) {
        FAIL() << "the run ended " << exit->describe() << "; stderr: " << session.stderr_text();
    }
    const auto frame = next_frame(session);
    ASSERT_TRUE(frame) << "no frame past the time limit; stderr: " << session.stderr_text();
    const auto closed = monotonic_now();
    send_delete_window(session.x(), w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(5s), "WM_DELETE_WINDOW"}));
}

// No server refuses this program's requests on its own; another client
// makes it do so by destroying the window the moment it exists, while the
// program is still setting it up (title, icon, protocols, GL surface, map).
// That must end as a start failure, not in Xlib's default handler (its
// "X Error of failed request" text and status 1).
TEST(StartFailureXError, WindowDestroyedDuringSetUp)
{
    // Through GLX: Mesa's EGL (22.3) crashes inside eglCreateWindowSurface
    // on a window that is gone, before any error could be reported.
    Session session;
    const Window w = session.created_window();
    ASSERT_NE(w, None);
    const auto destroyed = monotonic_now();
    XDestroyWindow(session.x(), w);
    XSync(session.x(), False);

    // The GL library may first say so in its own words (Mesa 25: "failed
    // to create drawable"); the program's report is one line, and the last.
    // Which request meets the destroyed window first depends on timing: a
    // window request (reported as such) or, as observed here every time,
    // the GLX surface made on it.
    const ExpectedEnd end{
        start_failure_status,
        {"X11: a request failed during set-up: Bad*|GLX: failed to make the GL context current"},
        true};
    EXPECT_TRUE(run_ends(session, end, {destroyed, 30s, "its window was destroyed"}));
    std::cout << "[ report   ] " << session.stderr_text();
}

// The GL driver missing: the GL library loads but cannot load its driver
// in turn. Where the driver is a module the GL library looks up (Mesa up to
// 24), LIBGL_DRIVERS_PATH names an empty folder; where the vendor libraries
// link it (Mesa 25's libgallium), that library is made unloadable. The
// loader may say so in its own words first; the program's report is one
// line, and the last. Which call fails first differs between the two.
struct DriverMissingCase {
    const char* name;
    bool glx;                     // the server offers GLX
    const char* last_line_module; // what the program says, driver looked up
    const char* last_line_linked; // ... and driver linked
};

ZB_PRINT_CASE_AS_ITS_NAME(DriverMissingCase)

class DriverMissing : public testing::TestWithParam<DriverMissingCase> {};

// The driver library the GL vendor libraries link, if they link one. A
// program started through a launcher (another machine's build under an
// emulator) does not use this machine's GL libraries: the stack it is given
// looks its driver up.
std::optional<std::filesystem::path> linked_gl_driver()
{
    if (program_command().size() > 1) {
        return std::nullopt;
    }
    for (const auto& entry : std::filesystem::directory_iterator(library_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("libgallium-") && name.ends_with(".so")) {
            return entry.path();
        }
    }
    return std::nullopt;
}

TEST_P(DriverMissing, ExitsWith101AndItsOwnLineComesLast)
{
    const DriverMissingCase c = GetParam();
    Launch launch;
    launch.screen.glx = c.glx;
    const std::optional<std::filesystem::path> linked = linked_gl_driver();
    if (linked) {
        if (const auto why = cannot_hide_libraries()) {
            GTEST_SKIP() << "cannot make " << *linked << " unloadable: " << *why;
        }
        launch.hidden_libraries.push_back(*linked);
    } else {
        const std::filesystem::path no_drivers = artifact_path("no-drivers");
        std::filesystem::remove_all(no_drivers);
        std::filesystem::create_directories(no_drivers);
        launch.env["LIBGL_DRIVERS_PATH"] = no_drivers.string();
    }
    const std::string last_line = linked ? c.last_line_linked : c.last_line_module;
    Session session(launch);

    EXPECT_TRUE(run_ends(session, {start_failure_status, {last_line}, true},
                         {started(session), time_for_frames(0), "it started"}));
    EXPECT_EQ(session.frames().sync_frames(), 0);
    std::cout << "[ report   ] " << session.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Causes, DriverMissing,
                         testing::Values(DriverMissingCase{"glx", true, "GLX: failed to create GL context",
                                                           "GLX: No GLXFBConfigs returned"},
                                         DriverMissingCase{"egl_when_the_server_lacks_glx", false,
                                                           "EGL: InitializeFailed", "EGL: NoDisplay"}),
                         by_case_name);

} // namespace
} // namespace e2e
