#include "harness/process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

ExitInfo to_exit_info(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        return {true, WEXITSTATUS(wait_status)};
    }
    return {false, WTERMSIG(wait_status)};
}

std::vector<std::string> child_environment(const EnvChanges& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.find(name) == changes.end()) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            env.push_back(name + "=" + *value);
        }
    }
    return env;
}

int open_output(const std::filesystem::path& path)
{
    if (path.empty()) {
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

} // namespace

const char* raise_priority()
{
    // Low among real-time priorities: above every ordinary process, below
    // the kernel's own real-time threads.
    const sched_param rt{10};
    if (::sched_setscheduler(0, SCHED_RR, &rt) == 0) {
        return "real-time";
    }
    if (::setpriority(PRIO_PROCESS, 0, -10) == 0) {
        return "nice -10";
    }
    return "none";
}

std::string ExitInfo::describe() const
{
    return exited ? "exit status " + std::to_string(status) : "killed by signal " + std::to_string(status);
}

Process Process::start(const std::vector<std::string>& argv, const EnvChanges& env,
                       const std::filesystem::path& stdout_file, const std::filesystem::path& stderr_file,
                       int extra_fd, bool raised_priority)
{
    if (argv.empty()) {
        throw std::invalid_argument("Process::start: empty argv");
    }
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> envp;
    for (std::string& s : env_strings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);

    const int out_fd = open_output(stdout_file);
    const int err_fd = open_output(stderr_file);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out_fd < 0 || err_fd < 0 || null_in < 0) {
        throw std::runtime_error("Process::start: cannot open output files: " + std::string(std::strerror(errno)));
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // Dies with the test even when the test itself is killed (a ctest
        // timeout), so no server is left running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(null_in, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (extra_fd >= 0) {
            ::fcntl(extra_fd, F_SETFD, 0);
        }
        // A test runner may ignore or block signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (raised_priority) {
            raise_priority();
        }
        ::execvpe(argp[0], argp.data(), envp.data());
        const char msg[] = "exec failed\n";
        [[maybe_unused]] const ssize_t n = ::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    // Both sides set the group, so it exists before anyone signals it.
    ::setpgid(pid, pid);
    ::close(out_fd);
    ::close(err_fd);
    ::close(null_in);
    Process p;
    p.pid_ = pid;
    return p;
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), exit_(other.exit_)
{
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        kill();
        pid_ = other.pid_;
        exit_ = other.exit_;
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process()
{
    kill();
}

std::optional<ExitInfo> Process::poll()
{
    if (exit_ || pid_ < 0) {
        return exit_;
    }
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        exit_ = to_exit_info(status);
    }
    return exit_;
}

std::optional<ExitInfo> Process::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto e = poll()) {
            return e;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::signal_group(int sig)
{
    // Only while the leader is unreaped: until then no other group can
    // take this id.
    if (pid_ > 0 && !exit_) {
        ::kill(-pid_, sig);
    }
}

void Process::kill()
{
    if (pid_ < 0) {
        return;
    }
    poll();
    signal_group(SIGKILL);
    if (!exit_) {
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) {
            exit_ = to_exit_info(status);
        }
    }
    pid_ = -1;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace e2e
