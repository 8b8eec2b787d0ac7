#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How a child's environment differs from the caller's: a value sets the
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
    bool exited = false; // false: killed by a signal
    int status = -1;     // exit status when exited, else the signal number
    rusage usage{};      // the child's resources, from wait4
    std::string describe() const;
};

struct SpawnOptions {
    EnvChanges env;
    // stdout and stderr go to these files when not empty, else to /dev/null
    // (or to the caller's own with inherit_output).
    std::filesystem::path stdout_file;
    std::filesystem::path stderr_file;
    bool inherit_output = false;
    int keep_fd = -1;             // stays open in the child when >= 0
    bool raised_priority = false; // see raise_priority()
};

// A child process in its own process group that dies with its parent. The
// destructor kills the whole group and reaps the child, so a failing caller
// leaves nothing running.
class Process {
  public:
    // Starts argv[0] (searched in PATH).
    static Process start(const std::vector<std::string>& argv, const SpawnOptions& options);
    // The same, the options spelled out.
    static Process start(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         const std::filesystem::path& stdout_file = {},
                         const std::filesystem::path& stderr_file = {}, int keep_fd = -1,
                         bool raised_priority = false);

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    // monotonic_ns() in the child just before it called execve.
    std::int64_t exec_ns() const { return exec_ns_; }
    // Non-blocking: the exit once the child has ended.
    std::optional<ExitInfo> poll();
    // Waits at most timeout for the child to end.
    std::optional<ExitInfo> wait_for_exit(std::chrono::milliseconds timeout);
    // Sends sig to the child's process group.
    void signal_group(int sig);
    // Kills the group with SIGKILL and reaps the child; its exit stays
    // readable with poll().
    void kill();

  private:
    pid_t pid_ = -1;
    std::int64_t exec_ns_ = 0;
    std::optional<ExitInfo> exit_;
};
