/*
 * Runs a child process from fork to reaping. Process::start() prepares environment, arguments and
 * descriptors, forks, then blocks on a close-on-exec pipe until the child has sent the time just
 * before its exec or has died. After that pid_ and exit_ hold the state: pid_ is -1 when there is
 * no child to manage, and exit_ is filled once, by the wait4 that reaps the child. wait_for_exit()
 * repeats poll(), while the destructor and move assignment go through kill(), which waits without
 * a time limit.
 */
#include "kit/spawn.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "kit/clock.hpp"

namespace {

// The wait4 calls here don't ask for stopped or continued children, so a status that is no normal
// exit means death by signal: exit(3) gives {true, 3}, SIGKILL gives {false, 9}.
ExitInfo to_exit_info(int wait_status, const rusage& usage)
{
    if (WIFEXITED(wait_status)) {
        return {true, WEXITSTATUS(wait_status), usage};
    }
    return {false, WTERMSIG(wait_status), usage};
}

std::vector<std::string> child_environment(const EnvChanges& changes)
{
    std::vector<std::string> env;
    // Inherited entries named in changes are dropped even when they get a new value, so a variable
    // isn't listed twice. With PATH=/bin inherited and PATH set to /x, only PATH=/x remains.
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

// The caller owns the result, negative on failure. inherit takes precedence over path, and
// duplicating own lets the caller close the result without losing its own stdout or stderr.
int open_output(const std::filesystem::path& path, bool inherit, int own)
{
    if (inherit) {
        return ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    }
    if (path.empty()) {
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The pointers borrow from strings, which must stay alive and unchanged until exec. exec finds the
// end of the list by the final null.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // exec takes char*, which only a non-const string hands out.
    // cppcheck-suppress constVariableReference
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_child(pid_t parent, const int (&fds)[3], const SpawnOptions& options, int exec_pipe,
                               char** argp, char** envp)
{
    ::setpgid(0, 0);
    // Dies with the caller even when the caller itself is killed (a ctest
    // timeout), so no server or program is left running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come; a
    // changed parent id reveals that.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(fds[fd], fd);
    }
    // Clearing the close-on-exec flag in the child leaves the caller's own descriptor flagged,
    // since descriptor flags belong to each process.
    if (options.keep_fd >= 0) {
        ::fcntl(options.keep_fd, F_SETFD, 0);
    }
    // A test runner may ignore or block signals; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)::signal(SIGPIPE, SIG_DFL);
    if (options.raised_priority) {
        (void)raise_priority();
    }
    // Taken as the last step, so the time excludes the setup above. A failed exec still leaves it
    // in exec_ns_ and shows up as exit status 127.
    const std::int64_t now = monotonic_ns();
    [[maybe_unused]] const ssize_t sent = ::write(exec_pipe, &now, sizeof now);
    ::execvpe(argp[0], argp, envp);
    const char msg[] = "exec failed\n";
    [[maybe_unused]] const ssize_t n = ::write(2, msg, sizeof msg - 1);
    ::_exit(127);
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
                       int keep_fd, bool raised_priority)
{
    // The false is inherit_output: through this overload, an empty file name means /dev/null.
    return start(argv, SpawnOptions{env, stdout_file, stderr_file, false, keep_fd, raised_priority});
}

Process Process::start(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    if (argv.empty()) {
        throw std::invalid_argument("Process::start: empty argv");
    }
    // Everything the child needs is prepared before fork.
    std::vector<std::string> env_strings = child_environment(options.env);
    std::vector<std::string> args = argv;
    std::vector<char*> envp = pointers_to(env_strings);
    std::vector<char*> argp = pointers_to(args);

    const int fds[3] = {::open("/dev/null", O_RDONLY | O_CLOEXEC),
                        open_output(options.stdout_file, options.inherit_output, 1),
                        open_output(options.stderr_file, options.inherit_output, 2)};
    // close_all() skips negative entries, so it can run before the pipe exists.
    int exec_pipe[2] = {-1, -1};
    const auto close_all = [&] {
        for (const int fd : {fds[0], fds[1], fds[2], exec_pipe[0], exec_pipe[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    if (fds[0] < 0 || fds[1] < 0 || fds[2] < 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        // Copied first because the close calls in close_all() may overwrite errno.
        const std::string reason = std::strerror(errno);
        close_all();
        throw std::runtime_error("Process::start: cannot open the child's files: " + reason);
    }

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const std::string reason = std::strerror(errno);
        close_all();
        throw std::runtime_error("fork failed: " + reason);
    }
    if (child == 0) {
        become_child(parent, fds, options, exec_pipe[1], argp.data(), envp.data());
    }
    // Both sides set the group, so it exists before anyone signals it.
    ::setpgid(child, child);
    ::close(exec_pipe[1]);
    // With the parent's write end closed, a child that dies early gives the read below an end of
    // file instead of blocking it. The -1 stops close_all() from closing the number twice.
    exec_pipe[1] = -1;
    Process p;
    p.pid_ = child;
    if (::read(exec_pipe[0], &p.exec_ns_, sizeof p.exec_ns_) != static_cast<ssize_t>(sizeof p.exec_ns_)) {
        p.exec_ns_ = 0; // the child ended before it got to exec
    }
    close_all();
    return p;
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), exec_ns_(other.exec_ns_), exit_(other.exit_)
{
    // Ownership lies in pid_ alone: at -1 the destructor of other leaves the child running.
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        // The old child must be ended before pid_ is overwritten, as nothing else could reap it.
        kill();
        pid_ = other.pid_;
        exec_ns_ = other.exec_ns_;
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
    rusage usage{};
    // WNOHANG yields 0 while the child runs. Success reaps it, and the id may then be reused, so
    // the result is kept in exit_ and wait4 isn't called again.
    if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        exit_ = to_exit_info(status, usage);
    }
    return exit_;
}

std::optional<ExitInfo> Process::wait_for_exit(std::chrono::milliseconds timeout)
{
    const Deadline deadline(timeout);
    while (true) {
        // Polling comes before the deadline check, so even a zero timeout looks once.
        if (auto e = poll()) {
            return e;
        }
        if (deadline.passed()) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
    // A child that has already ended is reaped here with its own status, and the blocking wait
    // below is skipped.
    poll();
    signal_group(SIGKILL);
    if (!exit_) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, 0, &usage) == pid_) {
            exit_ = to_exit_info(status, usage);
        }
    }
    // Makes later kill() and signal_group() calls do nothing; exit_ stays for poll().
    pid_ = -1;
}
