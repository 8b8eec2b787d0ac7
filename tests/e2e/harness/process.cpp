/*
 * Reads whole files, splits text into lines and picks a process's state letter out of /proc,
 * giving an empty result or '?' instead of throwing.
 */
#include "harness/process.hpp"

#include <fstream>
#include <sstream>

namespace e2e {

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

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold ')' or spaces, so the last ')' counts: "7 (a) b) S
    // 1" gives 'S'.
    const std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

} // namespace e2e
