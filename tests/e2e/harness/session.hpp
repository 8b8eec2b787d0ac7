#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/damage_probe.hpp"
#include "harness/process.hpp"
#include "harness/x_client.hpp"
#include "harness/xvfb.hpp"

namespace e2e {

// The program's path, from CMake.
std::filesystem::path program_path();
// The command that starts the program: the words of ZB_E2E_PROGRAM_LAUNCHER
// (split at whitespace; an emulator and its options, say), then
// program_path(). Just the program when the variable is unset or empty.
std::vector<std::string> program_command();

enum class ResourceVia {
    xrdb,          // xrdb -nocpp -load, as a desktop session does
    root_property, // RESOURCE_MANAGER written straight onto the root window
};

struct Launch {
    XvfbOptions screen{};
    // X resources set before the program starts, in the resource file's
    // form ("Xft.dpi:\t192\n"), the way resource_via says; none when empty.
    std::string resources;
    ResourceVia resource_via = ResourceVia::xrdb;
    // Where the pointer rests when the program starts (root coordinates).
    int pointer_x = 0;
    int pointer_y = 0;
    // Runs the server and the program at a raised priority (see
    // raise_priority()), for measuring timing apart from other load.
    bool raised_priority = false;
    // Applied over DISPLAY=<the private server>.
    EnvChanges env;
    // Library files the program must find unloadable: the program runs in
    // a private mount namespace with /dev/null bound over each real file.
    std::vector<std::filesystem::path> hidden_libraries;
    // Runs on the session's connection once the server is up, before the
    // frame probe watches for the program's window and before the program
    // starts: to start a window manager, or to stand in for one.
    std::function<void(XConnection& x, const std::string& display)> before_program;
};

// Whether hidden_library can work here: needs root and unshare --mount.
// The reason when not.
std::optional<std::string> cannot_hide_libraries();

// One run of the program against its own Xvfb. Everything it started dies
// with it, on success and on failure alike.
class Session {
  public:
    explicit Session(const Launch& launch = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    Xvfb& server() { return server_; }
    XConnection& x() { return *x_; }
    Process& program() { return program_; }
    // Watches the first top-level window created (the program's) from
    // before it is mapped, so its first frame is seen.
    DamageProbe& frames() { return *frames_; }

    // The first top-level window created, watched from before it can draw;
    // fails the running test (and returns None) when none comes.
    Window created_window(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The program's window once it is mapped and titled; fails the running
    // test (and returns None) when it does not appear.
    Window window(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string stderr_text() const { return read_file(stderr_path_); }
    const std::filesystem::path& stderr_path() const { return stderr_path_; }
    // Ends the program with SIGKILL and closes the test's connections so
    // that the server can be stopped on its own.
    void close_connections();

  private:
    Xvfb server_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<DamageProbe> frames_;
    std::filesystem::path stderr_path_;
    Process program_;
    std::optional<Window> created_;
};

} // namespace e2e
