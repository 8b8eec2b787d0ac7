// GoogleTest before any X header: Xlib's macros (None, Bool) break it.
#include <gtest/gtest.h>
// clang-format off
#include "harness/session.hpp"
// clang-format on

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "harness/artifacts.hpp"

#ifndef ZB_PROGRAM
#error "ZB_PROGRAM must name the program under test"
#endif

namespace e2e {

namespace {

// Must finish before the program starts, since the resources have to be in place by then. Throws
// std::runtime_error when they cannot be loaded through xrdb.
void load_resources(const Launch& launch, const std::string& display, XConnection& x)
{
    const std::string& text = launch.resources;
    if (text.empty()) {
        return;
    }
    if (launch.resource_via == ResourceVia::root_property) {
        set_resource_manager(x, text);
        return;
    }
    const auto input = artifact_path("xrdb-input.txt");
    {
        std::FILE* f = std::fopen(input.c_str(), "w");
        if (f == nullptr) {
            throw std::runtime_error("cannot write " + input.string());
        }
        std::fputs(text.c_str(), f);
        // Closing flushes the buffered text, so xrdb, started next, finds the whole file.
        std::fclose(f);
    }
    Process xrdb = Process::start({"xrdb", "-display", display, "-nocpp", "-load", input.string()}, {}, {},
                                  artifact_path("xrdb.log"));
    const auto exit = xrdb.wait_for_exit(std::chrono::seconds(30));
    // A timeout (no exit value), death by a signal and a nonzero status all count as failure.
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error("xrdb failed: " + read_file(artifact_path("xrdb.log")));
    }
}

} // namespace

std::filesystem::path program_path()
{
    // An override lets the same tests run against another build of the
    // program, e.g. an installed one.
    if (const char* other = std::getenv("ZB_E2E_PROGRAM"); other != nullptr && *other != '\0') {
        // An empty variable counts as unset.
        return other;
    }
    return ZB_PROGRAM;
}

std::vector<std::string> program_command()
{
    // The same host-built tests can drive a program for another machine,
    // e.g. ZB_E2E_PROGRAM_LAUNCHER="qemu-arm -L /" with an ARM build.
    std::vector<std::string> argv;
    if (const char* launcher = std::getenv("ZB_E2E_PROGRAM_LAUNCHER"); launcher != nullptr) {
        // Splits at whitespace only, with no quoting: "qemu-arm -L /" gives three arguments, and a
        // path containing a space would be broken in two.
        std::istringstream words(launcher);
        for (std::string word; words >> word;) {
            argv.push_back(word);
        }
    }
    argv.push_back(program_path().string());
    return argv;
}

std::optional<std::string> cannot_hide_libraries()
{
    if (::geteuid() != 0) {
        return "hiding a library needs root (mount --bind in a private mount namespace)";
    }
    // Being root is not enough where a container forbids new namespaces, so this tries the same
    // unshare options that Session uses, around a command that does nothing.
    Process probe = Process::start({"unshare", "--mount", "--propagation", "private", "true"});
    const auto exit = probe.wait_for_exit(std::chrono::seconds(30));
    if (!exit || !exit->exited || exit->status != 0) {
        return "unshare --mount is not permitted here";
    }
    return std::nullopt;
}

namespace {

XvfbOptions server_options(const Launch& launch)
{
    XvfbOptions o = launch.screen;
    // The launch's flag replaces whatever screen.raised_priority held, so server and program share
    // one setting.
    o.raised_priority = launch.raised_priority;
    return o;
}

} // namespace

Session::Session(const Launch& launch) : server_(server_options(launch))
{
    x_ = std::make_unique<XConnection>(server_.display());
    // The pointer starts in the middle of Xvfb's screen; by default put it
    // where the program assumes it is before any event, so that a stray
    // report of it cannot disturb the logo.
    move_pointer(*x_, launch.pointer_x, launch.pointer_y);
    load_resources(launch, server_.display(), *x_);
    if (launch.before_program) {
        launch.before_program(*x_, server_.display());
    }
    // Created after before_program has run and before the program starts, so the program's first
    // window cannot appear unwatched.
    frames_ = std::make_unique<DamageProbe>(server_.display());

    EnvChanges env = {{"DISPLAY", server_.display()}};
    for (const auto& [name, value] : launch.env) {
        env[name] = value;
    }
    std::vector<std::string> argv;
    const std::vector<std::filesystem::path>& hidden = launch.hidden_libraries;
    // The shell takes the files as $1 onwards (the last "sh" is its $0), binds each and shifts
    // until "--": from "a b -- prog" it mounts over a and b, then runs prog. A failed mount ends
    // the shell before the program starts. The exec keeps the process the same, so program_ waits
    // for and kills the command itself, not a shell around it.
    if (!hidden.empty()) {
        // The files to hide, then "--", then the program's command.
        argv = {"unshare",
                "--mount",
                "--propagation",
                "private",
                "sh",
                "-c",
                "while [ \"$1\" != -- ]; do mount --bind /dev/null \"$1\" || exit; shift; done; shift; "
                "exec \"$@\"",
                "sh"};
        for (const std::filesystem::path& file : hidden) {
            // Resolves symbolic links, so the mount covers the real library file; throws when the
            // file does not exist.
            argv.push_back(std::filesystem::canonical(file).string());
        }
        argv.push_back("--");
    }
    for (std::string& word : program_command()) {
        argv.push_back(std::move(word));
    }
    stderr_path_ = artifact_path("program-stderr.txt");
    program_ = Process::start(argv, env, artifact_path("program-stdout.txt"), stderr_path_, -1,
                              launch.raised_priority);
}

Session::~Session()
{
    // Runs before any member is destroyed, so the program is killed while its server is still up
    // and does not see the display vanish first.
    program_.kill();
}

// Both pointers are null afterwards, so x(), frames() and window() must not be used again.
void Session::close_connections()
{
    frames_.reset();
    x_.reset();
}

Window Session::created_window(std::chrono::milliseconds timeout)
{
    // The window is remembered once found, so later calls return it without waiting; a failed wait
    // is not remembered, and the next call tries again.
    if (!created_) {
        created_ = frames_->attach_to_new_window(timeout);
    }
    if (!created_) {
        // ADD_FAILURE marks the test failed but does not leave it, so callers have to check for
        // None.
        ADD_FAILURE() << "the program created no window within " << timeout.count() << " ms; "
                      << (program_.poll() ? program_.poll()->describe() : std::string("still running"))
                      << "; stderr: " << stderr_text();
        return None;
    }
    return *created_;
}

Window Session::window(std::chrono::milliseconds timeout)
{
    if (created_window(timeout) == None) {
        return None;
    }
    // The timeout applies afresh to this second wait, so a call may take up to twice as long: 60 s
    // with the default of 30 s.
    const auto named = wait_for_window(*x_, "Zintar Balls", timeout, &program_);
    if (!named) {
        ADD_FAILURE() << "no single viewable window titled \"Zintar Balls\" within " << timeout.count()
                      << " ms; "
                      << (program_.poll() ? program_.poll()->describe() : std::string("still running"))
                      << "; stderr: " << stderr_text();
        return None;
    }
    // frames() watches the first window created, so its frames would belong to another window if
    // the titled one differs. That fails the test, yet the titled window is still returned.
    if (*named != *created_) {
        ADD_FAILURE() << "the titled window 0x" << std::hex << *named
                      << " is not the first window created (0x" << *created_ << ")";
    }
    return *named;
}

} // namespace e2e
