#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Process, EnvChanges, ExitInfo and raise_priority.
#include "kit/spawn.hpp"

namespace e2e {

std::string read_file(const std::filesystem::path& path);
// The text's lines, without their newlines (a last unfinished line counts).
std::vector<std::string> lines_of(const std::string& text);

} // namespace e2e
