#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Process, EnvChanges, ExitInfo and raise_priority.
#include "kit/spawn.hpp"

namespace e2e {

std::string read_file(const std::filesystem::path& path);
// The text's lines, without their newlines (a last unfinished line counts).
std::vector<std::string> lines_of(const std::string& text);
// The state letter of a process's main thread in /proc/<pid>/stat: 'R'
// running, 'S' asleep (blocked), 'T' stopped...; '?' when unreadable.
char process_state(pid_t pid);

} // namespace e2e
