#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

// CPU time of every live thread of a process so far, in ns; none when its
// threads cannot be listed. schedstat counts exactly, unlike the tick-based
// figures of /proc/<pid>/stat. Shared by the end-to-end tests and the
// benchmark's probe.
inline std::optional<std::int64_t> process_cpu_ns(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            std::int64_t on_cpu = 0;
            in >> on_cpu;
            total += on_cpu;
        }
    }
    closedir(dir);
    return total;
}
