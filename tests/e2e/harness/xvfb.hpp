#pragma once

#include <string>

#include "harness/process.hpp"

namespace e2e {

struct XvfbOptions {
    int width = 800;
    int height = 600;
    bool glx = true;
    // Lets clients ask for indirect GLX contexts (+iglx), which the server
    // refuses by default.
    bool indirect_glx = false;
    bool raised_priority = false;  // see raise_priority()
};

// A private Xvfb on a display number it picks itself (-displayfd), so
// tests can run side by side. -noreset keeps root-window properties such as
// RESOURCE_MANAGER when the last client disconnects.
class Xvfb {
public:
    explicit Xvfb(const XvfbOptions& options = {});
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() = default;

    // ":N"
    const std::string& display() const { return display_; }
    const XvfbOptions& options() const { return options_; }
    Process& process() { return server_; }

private:
    XvfbOptions options_;
    Process server_;
    std::string display_;
};

} // namespace e2e
