#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// How a child's environment differs from the test's own: a value sets the
// variable, std::nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Raises the calling thread to round-robin real-time scheduling at a low
// real-time priority, or where that is not allowed to niceness -10, or
// leaves it; threads and programs started from it inherit the setting.
// For timing measurements that should not depend on what else the machine
// is doing. Returns what it managed: "real-time", "nice -10" or "none".
const char* raise_priority();

// How a child process ended.
struct ExitInfo {
    bool exited = false;  // false: killed by a signal
    int status = -1;      // exit status when exited, else the signal number
    std::string describe() const;
};

// A child process in its own process group. The destructor kills the whole
// group and reaps the child, so a failing test leaves nothing running.
class Process {
public:
    // Starts argv[0] (searched in PATH) with the test's environment changed
    // by env. stdout and stderr go to the given files when not empty,
    // else to /dev/null. extra_fd, when >= 0, stays open in the child.
    // priority, when given, raises the child's scheduling (see Priority).
    static Process start(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         const std::filesystem::path& stdout_file = {},
                         const std::filesystem::path& stderr_file = {}, int extra_fd = -1,
                         bool raised_priority = false);

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    // Non-blocking: the exit once the child has ended.
    std::optional<ExitInfo> poll();
    // Waits at most timeout for the child to end.
    std::optional<ExitInfo> wait_for_exit(std::chrono::milliseconds timeout);
    // Sends sig to the child's process group.
    void signal_group(int sig);
    // Kills the group with SIGKILL and reaps the child.
    void kill();

private:
    pid_t pid_ = -1;
    std::optional<ExitInfo> exit_;
};

std::string read_file(const std::filesystem::path& path);
// The text's lines, without their newlines (a last unfinished line counts).
std::vector<std::string> lines_of(const std::string& text);

} // namespace e2e
