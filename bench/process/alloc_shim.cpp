// LD_PRELOAD shim for the process benchmark's instrumented run (never part
// of the program). It records, between SIGUSR1 (start) and SIGUSR2 (stop):
//   - every heap allocation: malloc, calloc, realloc, the aligned forms, and
//     every C++ operator new, each with the thread and the code address that
//     called it, so that the program's own allocations (called from the
//     executable) can be told apart from the GL driver's and Xlib's;
//   - every sleep of the main thread (nanosleep / clock_nanosleep): when it
//     returned, what was asked and how long it took. The return of the
//     pacing sleep is the frame mark, so this gives the intervals between
//     frame marks and each sleep's overshoot.
// With ZB_SHIM_WINDOW=startup it counts instead from the start of the
// process to the main thread's first sleep (start-up and the first frame).
// It writes a JSON report to the file named by ZB_SHIM_OUT at the main
// thread's first sleep after the window closes: then the GL driver is still loaded, so
// every code address can be named (at exit the driver is already unloaded).
//
// operator new is taken over here (it then calls glibc's allocator
// directly), so an allocation made through new is counted once, as "new".

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "kit/clock.hpp"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

enum Kind : std::uint8_t { kind_malloc, kind_calloc, kind_realloc, kind_aligned, kind_new, kind_count };
constexpr const char* kind_names[kind_count] = {"malloc", "calloc", "realloc", "aligned", "new"};

struct Event {
    void* caller;
    std::size_t size;
    Kind kind;
    bool main_thread;
};

constexpr std::size_t max_events = 1 << 20;
Event events[max_events];
std::atomic<std::size_t> event_count{0};
std::atomic<long> events_dropped{0};
std::atomic<bool> counting{false};
std::atomic<bool> stop_requested{false};
bool reported = false;

struct Sleep {
    std::int64_t returned_ns;
    std::int64_t requested_ns;
    std::int64_t slept_ns;
    bool in_window;
};
constexpr std::size_t max_sleeps = 1 << 14;
Sleep sleeps[max_sleeps];
std::size_t sleep_count = 0;

pid_t main_tid = 0;
bool startup_window = false;

bool on_main_thread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == main_tid;
}

inline void record(Kind kind, void* caller, std::size_t size)
{
    if (!counting.load(std::memory_order_relaxed)) {
        return;
    }
    const std::size_t at = event_count.fetch_add(1, std::memory_order_relaxed);
    if (at < max_events) {
        events[at] = {caller, size, kind, on_main_thread()};
    } else {
        events_dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

std::int64_t to_ns(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void report();

void record_sleep(std::int64_t started, std::int64_t requested)
{
    const std::int64_t now = monotonic_ns();
    if (!on_main_thread()) {
        return;
    }
    if (sleep_count < max_sleeps) {
        sleeps[sleep_count++] = {now, requested, now - started, counting.load(std::memory_order_relaxed)};
    }
    if (startup_window) {
        counting.store(false);
        stop_requested.store(true);
    }
    if (stop_requested.load() && !reported) {
        reported = true;
        report();
    }
}

void on_signal(int signal)
{
    counting.store(signal == SIGUSR1, std::memory_order_relaxed);
    if (signal == SIGUSR2) {
        stop_requested.store(true);
    }
}

void* aligned(std::size_t alignment, std::size_t size)
{
    return __libc_memalign(alignment, size);
}

// The file name of the module a code address lies in; "program" for the
// main executable (which the link map names by the path it was started
// with, or not at all).
std::string module_of(void* address, std::string* symbol)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "?";
    }
    if (symbol != nullptr) {
        *symbol = info.dli_sname != nullptr ? info.dli_sname : "";
    }
    static std::map<const char*, std::string> names; // one lookup per module
    const auto known = names.find(info.dli_fname);
    if (known != names.end()) {
        return known->second;
    }
    static char executable[PATH_MAX] = {};
    if (executable[0] == '\0') {
        const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
        executable[length > 0 ? length : 0] = '\0';
    }
    std::string name = info.dli_fname;
    char resolved[PATH_MAX];
    if (name.empty() ||
        (realpath(name.c_str(), resolved) != nullptr && std::strcmp(resolved, executable) == 0)) {
        name = "program";
    } else if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    return names[info.dli_fname] = name;
}

std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    }
    return out + "\"";
}

__attribute__((constructor)) void start()
{
    main_tid = getpid();
    const char* window = std::getenv("ZB_SHIM_WINDOW");
    startup_window = window != nullptr && std::strcmp(window, "startup") == 0;
    counting.store(startup_window);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
}

void report()
{
    const char* path = std::getenv("ZB_SHIM_OUT");
    if (path == nullptr) {
        return;
    }
    const std::size_t total = std::min(event_count.load(), max_events);
    // Per (module, kind, thread) totals, and per call site for the details.
    std::map<std::string, long> by_module;
    std::map<std::string, long> bytes_by_module;
    std::map<std::string, long> by_site;
    long own_new = 0;
    long own_any = 0;
    long main_thread = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const Event& e = events[i];
        std::string symbol;
        const std::string module = module_of(e.caller, &symbol);
        const std::string thread = e.main_thread ? "main" : "other";
        by_module[module + " " + kind_names[e.kind] + " " + thread] += 1;
        bytes_by_module[module] += static_cast<long>(e.size);
        by_site[module + " " + kind_names[e.kind] + " " + thread + " " + (symbol.empty() ? "?" : symbol)] +=
            1;
        main_thread += e.main_thread ? 1 : 0;
        if (module == "program") {
            ++own_any;
            own_new += e.kind == kind_new ? 1 : 0;
        }
    }
    long frames_in_window = 0;
    for (std::size_t i = 0; i < sleep_count; ++i) {
        frames_in_window += sleeps[i].in_window ? 1 : 0;
    }

    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return;
    }
    std::fprintf(out, "{\n  \"allocations\": %zu,\n  \"allocations_dropped\": %ld,\n", total,
                 events_dropped.load());
    std::fprintf(out, "  \"allocations_main_thread\": %ld,\n", main_thread);
    std::fprintf(out, "  \"program_allocations\": %ld,\n  \"program_operator_new\": %ld,\n", own_any,
                 own_new);
    std::fprintf(out, "  \"frames_in_window\": %ld,\n", frames_in_window);
    std::fprintf(out, "  \"by_module\": {");
    const char* separator = "";
    for (const auto& [key, count] : by_module) {
        std::fprintf(out, "%s\n    %s: %ld", separator, json_text(key).c_str(), count);
        separator = ",";
    }
    std::fprintf(out, "\n  },\n  \"bytes_by_module\": {");
    separator = "";
    for (const auto& [key, bytes] : bytes_by_module) {
        std::fprintf(out, "%s\n    %s: %ld", separator, json_text(key).c_str(), bytes);
        separator = ",";
    }
    std::fprintf(out, "\n  },\n  \"by_site\": {");
    separator = "";
    for (const auto& [key, count] : by_site) {
        std::fprintf(out, "%s\n    %s: %ld", separator, json_text(key).c_str(), count);
        separator = ",";
    }
    std::fprintf(out, "\n  },\n  \"sleeps\": [");
    for (std::size_t i = 0; i < sleep_count; ++i) {
        std::fprintf(out, "%s\n    [%lld, %lld, %lld, %d]", i ? "," : "",
                     static_cast<long long>(sleeps[i].returned_ns),
                     static_cast<long long>(sleeps[i].requested_ns),
                     static_cast<long long>(sleeps[i].slept_ns), sleeps[i].in_window ? 1 : 0);
    }
    std::fprintf(out, "\n  ]\n}\n");
    std::fclose(out);
}

using NanosleepFn = int (*)(const timespec*, timespec*);
using ClockNanosleepFn = int (*)(clockid_t, int, const timespec*, timespec*);

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    record(kind_malloc, __builtin_return_address(0), size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    record(kind_calloc, __builtin_return_address(0), count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    record(kind_realloc, __builtin_return_address(0), size);
    return __libc_realloc(p, size);
}

void free(void* p)
{
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    record(kind_aligned, __builtin_return_address(0), size);
    return aligned(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    record(kind_aligned, __builtin_return_address(0), size);
    return aligned(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    record(kind_aligned, __builtin_return_address(0), size);
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* p = aligned(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void* valloc(std::size_t size)
{
    record(kind_aligned, __builtin_return_address(0), size);
    return aligned(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto real = reinterpret_cast<NanosleepFn>(dlsym(RTLD_NEXT, "nanosleep"));
    const std::int64_t started = monotonic_ns();
    const int result = real(request, remaining);
    record_sleep(started, to_ns(*request));
    return result;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining)
{
    static const auto real = reinterpret_cast<ClockNanosleepFn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    const std::int64_t started = monotonic_ns();
    const int result = real(clock, flags, request, remaining);
    // An absolute sleep asks for the time left until its deadline.
    record_sleep(started, (flags & TIMER_ABSTIME) != 0 ? to_ns(*request) - started : to_ns(*request));
    return result;
}

} // extern "C"

namespace {

void* counted_new(std::size_t size, void* caller)
{
    record(kind_new, caller, size);
    return __libc_malloc(size == 0 ? 1 : size);
}

void* counted_aligned_new(std::size_t size, std::align_val_t alignment, void* caller)
{
    record(kind_new, caller, size);
    return aligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = counted_new(size, __builtin_return_address(0))) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = counted_new(size, __builtin_return_address(0))) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_new(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_new(size, __builtin_return_address(0));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = counted_aligned_new(size, alignment, __builtin_return_address(0))) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = counted_aligned_new(size, alignment, __builtin_return_address(0))) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment, __builtin_return_address(0));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment, __builtin_return_address(0));
}

// Memory from the forms above comes from glibc, so every delete is a free.
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
