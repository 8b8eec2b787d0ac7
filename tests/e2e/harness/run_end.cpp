#include "harness/run_end.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string_view>

#include "harness/time_scale.hpp"
#include "kit/clock.hpp"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// One alternative of a pattern: literal text with '*' for any run.
bool glob_matches(std::string_view text, std::string_view glob)
{
    const std::size_t star = glob.find('*');
    if (star == std::string_view::npos) {
        return text == glob;
    }
    if (!text.starts_with(glob.substr(0, star))) {
        return false;
    }
    text.remove_prefix(star);
    glob.remove_prefix(star + 1);
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
        if (glob_matches(text.substr(skip), glob)) {
            return true;
        }
    }
    return false;
}

bool matches_any(const std::string& line, const std::vector<std::string>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return line_matches(line, p); });
}

// Lines written in the program's own words that carry no fixed text of
// their own: every report of the program's but the lost server's and the
// display's starts so.
bool looks_like_the_programs(const std::string& line)
{
    return line.starts_with("X11: ") || line.starts_with("GLX: ") || line.starts_with("EGL: ");
}

// Whether stderr holds what is expected; why not, when it does not.
std::optional<std::string> lines_differ(const std::string& text, const ExpectedEnd& expected)
{
    if (!text.empty() && text.back() != '\n') {
        return "the last line is unfinished";
    }
    const std::vector<std::string> lines = lines_of(text);
    const std::size_t want = expected.lines.size();
    if (lines.size() < want || (!expected.library_lines_first && lines.size() != want)) {
        return std::to_string(lines.size()) + " lines on stderr, want " +
               (expected.library_lines_first ? "at least " : "") + std::to_string(want);
    }
    const std::size_t first = lines.size() - want;
    for (std::size_t i = 0; i < first; ++i) {
        if (matches_any(lines[i], expected.lines) || looks_like_the_programs(lines[i])) {
            return "line " + std::to_string(i + 1) + " is the program's, before its last";
        }
    }
    for (std::size_t i = 0; i < want; ++i) {
        if (!line_matches(lines[first + i], expected.lines[i])) {
            return "line " + std::to_string(first + i + 1) + " is not \"" + expected.lines[i] + "\"";
        }
    }
    return std::nullopt;
}

// When a file was last written, on the monotonic clock: the kernel's own
// record, however late the test process itself got to look. The kernel
// stamps files from a clock that moves once a tick (a few ms), so the
// moment may read up to a tick early.
std::optional<nanoseconds> last_written(const std::filesystem::path& file)
{
    using FileStatus = struct stat;
    FileStatus st{};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    timespec real{};
    timespec mono{};
    (void)clock_gettime(CLOCK_REALTIME, &real);
    (void)clock_gettime(CLOCK_MONOTONIC, &mono);
    const auto as_ns = [](const timespec& t) {
        return nanoseconds(std::chrono::seconds(t.tv_sec)) + nanoseconds(t.tv_nsec);
    };
    return as_ns(st.st_mtim) - (as_ns(real) - as_ns(mono));
}

long ms(nanoseconds span)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(span).count());
}

} // namespace

milliseconds time_to_exit()
{
    return scaled(std::chrono::seconds(30));
}

bool line_matches(const std::string& line, const std::string& pattern)
{
    std::string_view rest = pattern;
    while (true) {
        const std::size_t bar = rest.find('|');
        if (glob_matches(line, rest.substr(0, bar))) {
            return true;
        }
        if (bar == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(bar + 1);
    }
}

testing::AssertionResult run_ends(Session& session, const ExpectedEnd& expected, const EndTiming& timing,
                                  milliseconds* took)
{
    return run_ends(session.program(), session.stderr_path(), expected, timing, took);
}

testing::AssertionResult run_ends(Process& program, const std::filesystem::path& stderr_file,
                                  const ExpectedEnd& expected, const EndTiming& timing, milliseconds* took)
{
    // A failure's decision is its line, which may come long before the
    // process is gone; a clean end is decided only by going.
    const bool decided_by_line = expected.status != 0 && !expected.lines.empty();
    const nanoseconds deadline =
        timing.since + timing.within + (decided_by_line ? time_to_exit() : milliseconds(0));
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - monotonic_now());
    const auto exit = program.wait_for_exit(std::max(left, milliseconds(0)));
    const nanoseconds ended = monotonic_now();
    const std::string text = read_file(stderr_file);
    const std::optional<nanoseconds> written = last_written(stderr_file);

    std::ostringstream why;
    if (!exit) {
        why << "still running " << ms(ended - timing.since) << " ms after " << timing.after;
        if (decided_by_line && written && !lines_differ(text, expected)) {
            why << ", though its line came " << ms(*written - timing.since) << " ms after";
        }
        return testing::AssertionFailure() << why.str() << "; stderr:\n" << text;
    }
    const nanoseconds decided = decided_by_line && written ? *written : ended;
    if (took != nullptr) {
        *took = std::chrono::duration_cast<milliseconds>(decided - timing.since);
    }
    if (!exit->exited || exit->status != expected.status) {
        why << exit->describe() << " after " << timing.after << ", want status " << expected.status;
    } else if (const auto differ = lines_differ(text, expected)) {
        why << "status " << exit->status << " after " << timing.after << ", but " << *differ;
    } else if (decided - timing.since > timing.within) {
        why << (decided_by_line ? "its line came " : "it ended ") << ms(decided - timing.since)
            << " ms after " << timing.after << ", want at most " << timing.within.count() << " ms";
    } else {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << why.str() << "; stderr:\n" << text;
}

} // namespace e2e
