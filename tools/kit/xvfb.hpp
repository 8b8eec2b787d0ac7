#pragma once

#include <filesystem>
#include <string>

#include "kit/spawn.hpp"

struct XvfbOptions {
    int width = 800;
    int height = 600;
    bool glx = true;
    // Lets clients ask for indirect GLX contexts (+iglx), which the server
    // refuses by default.
    bool indirect_glx = false;
    bool raised_priority = false; // see raise_priority()
    // The server's stderr; /dev/null when empty. Initialised in so many
    // words for GCC, which warns where a designated initialiser leaves out
    // a member that has no initialiser of its own.
    std::filesystem::path log_file{}; // NOLINT(readability-redundant-member-init)
    int depth = 24;                   // of the screen's root visual
    // -auth: only clients with a cookie from this file (xauth's format) may
    // connect; anyone may when empty.
    std::filesystem::path auth_file{}; // NOLINT(readability-redundant-member-init)
};

// A private Xvfb on a display number it picks itself (-displayfd), so that
// several can run side by side: a number guessed from lock files could
// belong to a server in another chroot (abstract sockets are shared).
// -noreset keeps root-window properties such as RESOURCE_MANAGER when the
// last client disconnects. Throws when the server does not come up.
class XvfbServer {
  public:
    explicit XvfbServer(const XvfbOptions& options = {});
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    XvfbServer(XvfbServer&&) = delete;
    XvfbServer& operator=(XvfbServer&&) = delete;
    ~XvfbServer() = default;

    // ":N"
    const std::string& display() const { return display_; }
    const XvfbOptions& options() const { return options_; }
    Process& process() { return server_; }

  private:
    XvfbOptions options_;
    Process server_;
    std::string display_;
};
