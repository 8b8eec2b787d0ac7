#pragma once

// Shared by the stand-in GL libraries (libGL.so.1, libEGL.so.1) that the
// injected-failure tests put in front of the system's own. Each exported
// override either fails, when its name is listed in ZB_STAND_IN_FAIL
// (comma-separated), or forwards to the real library, which is the
// stand-in's own dependency and so comes next in its lookup order.
//
// Every override call is appended to the file ZB_STAND_IN_LOG (when set) as
// "<name> injected" or "<name> passed", so that a test can tell the stand-in
// was loaded and which calls the program made. The stand-in libEGL adds what
// it handed out for core GL names (see egl_stand_in.cpp).
//
// Only the C library is used: these are loaded into the program, including
// its sanitizer build, and must not bring a runtime of their own.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define ZB_STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace stand_in {

inline void log_line(const char* name, const char* outcome)
{
    const char* path = std::getenv("ZB_STAND_IN_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", name, outcome);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) {
        return;
    }
    // One write per line with O_APPEND: lines stay whole whatever else writes.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    (void)!::write(fd, line, static_cast<std::size_t>(length));
    ::close(fd);
}

inline void log_call(const char* name, bool injected)
{
    log_line(name, injected ? "injected" : "passed");
}

// Whether name is a word of the comma-separated list in the variable.
inline bool listed_in(const char* variable, const char* name)
{
    bool listed = false;
    if (const char* list = std::getenv(variable)) {
        const std::size_t length = std::strlen(name);
        for (const char* p = list; *p != '\0';) {
            const char* end = std::strchr(p, ',');
            const std::size_t word = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
            listed = listed || (word == length && std::strncmp(p, name, length) == 0);
            p += word + (end != nullptr ? 1 : 0);
        }
    }
    return listed;
}

// Whether this call is the one to fail; logs the call either way.
inline bool fails(const char* name)
{
    const bool listed = listed_in("ZB_STAND_IN_FAIL", name);
    log_call(name, listed);
    return listed;
}

// The real library's function: the next definition after this library.
// Every override is one the real library exports, so a miss is a broken
// set-up; it ends the program loudly rather than pass a failure off as the
// program's.
template <typename Function> Function next(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "stand-in: the real library lacks %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// One override reachable through the library's GetProcAddress.
struct Override {
    const char* name;
    void (*function)();
};

// The override for name, or nullptr.
template <std::size_t N> void (*find_override(const Override (&table)[N], const char* name))()
{
    for (const Override& o : table) {
        if (std::strcmp(o.name, name) == 0) {
            return o.function;
        }
    }
    return nullptr;
}

} // namespace stand_in
