/*
 * Starts Xvfb and blocks until it has reported its display number. The constructor hands the
 * server the write end of a pipe, closes its own copy, and read_display_number() reads up to the
 * newline while watching for the server's exit and the deadline. If that throws, the server_
 * member is still destroyed, which kills the server.
 */
#include "kit/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "kit/clock.hpp"

namespace {

// Xvfb writes the display number and a newline once it accepts clients.
int read_display_number(int fd, Process& server, std::chrono::seconds timeout)
{
    std::string text;
    const Deadline deadline(timeout);
    // The number may arrive in pieces: "9" and then "9\n" make 99. Without waiting for the
    // newline, the first piece would pass for display 9.
    while (text.find('\n') == std::string::npos) {
        if (deadline.passed()) {
            throw std::runtime_error("Xvfb did not report its display within " +
                                     std::to_string(timeout.count()) + " s");
        }
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop notice a server that has ended, and the deadline, even when
        // nothing arrives.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long>(deadline.left().count(), 100)));
        if (r > 0) {
            char buf[32];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                text.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                throw std::runtime_error("Xvfb closed -displayfd without a display number");
            }
        }
        if (auto e = server.poll()) {
            throw std::runtime_error("Xvfb ended at start: " + e->describe());
        }
    }
    return std::stoi(text);
}

} // namespace

XvfbServer::XvfbServer(const XvfbOptions& options) : options_(options)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // The descriptor number is valid in the server too, because fork keeps numbers and keep_fd
    // holds this one open across exec.
    std::vector<std::string> argv = {"Xvfb",
                                     "-displayfd",
                                     std::to_string(fds[1]),
                                     "-noreset",
                                     "-nolisten",
                                     "tcp",
                                     "-screen",
                                     "0",
                                     std::to_string(options.width) + "x" + std::to_string(options.height) +
                                         "x" + std::to_string(options.depth)};
    if (!options.glx) {
        argv.emplace_back("-extension");
        argv.emplace_back("GLX");
    }
    if (options.indirect_glx) {
        argv.emplace_back("+iglx");
    }
    if (!options.auth_file.empty()) {
        argv.emplace_back("-auth");
        argv.emplace_back(options.auth_file.string());
    }
    try {
        server_ = Process::start(argv, {}, {}, options.log_file, fds[1], options.raised_priority);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    try {
        const int number = read_display_number(fds[0], server_, std::chrono::seconds(60));
        display_ = std::string(":").append(std::to_string(number));
    } catch (...) {
        ::close(fds[0]);
        throw;
    }
    ::close(fds[0]);
}
