#pragma once

// GoogleTest before Xlib (session.hpp): Xlib's macros break its headers.
#include <gtest/gtest.h>
// clang-format off
#include "harness/session.hpp"
// clang-format on

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The exit status of every start failure.
inline constexpr int start_failure_status = 101;

// How a run must end: its exit status and what it wrote on stderr.
struct ExpectedEnd {
    int status = 0;
    // stderr's lines, in order. Each is literal text but for two marks: '*'
    // stands for any run of characters, and '|' separates texts any one of
    // which may stand there. No lines: stderr stays empty.
    std::vector<std::string> lines;
    // The GL library may first say something in its own words, as it may
    // at a failure the program reports too: lines of a library's that are
    // none of the program's may come before the expected ones.
    bool library_lines_first = false;
};

// What the program decides must come within `within` after `since`
// (monotonic_now()); the reason the run ends names `after` in messages.
struct EndTiming {
    std::chrono::nanoseconds since;
    std::chrono::milliseconds within;
    std::string after;
};

// How long after its decision a process may take to be gone: the leak
// check at exit and the GL driver's exit handlers of a sanitized build, on
// a machine busy with other work. Exceeding it means a hang, not slowness.
std::chrono::milliseconds time_to_exit();

// Whether the run ends as expected, and in time: the program's decision
// within timing.within after timing.since, its exit within time_to_exit()
// after that. A failure ends the run with its last line on stderr, and is
// decided when that line is written; a clean end (status 0) says nothing,
// and is decided when the process is gone. When `took` is given it receives
// how long after timing.since the decision came.
testing::AssertionResult run_ends(Session& session, const ExpectedEnd& expected, const EndTiming& timing,
                                  std::chrono::milliseconds* took = nullptr);

// The same for a program started without a session, its stderr written to
// stderr_file: one that must fail before it could use a server.
testing::AssertionResult run_ends(Process& program, const std::filesystem::path& stderr_file,
                                  const ExpectedEnd& expected, const EndTiming& timing,
                                  std::chrono::milliseconds* took = nullptr);

// Whether a line matches an expected line (see ExpectedEnd::lines).
bool line_matches(const std::string& line, const std::string& pattern);

} // namespace e2e
