// Frame pacing seen from outside: a client of the test's own stamps each
// DAMAGE report (one per buffer swap) with CLOCK_MONOTONIC.

#include "program_support.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace e2e {
namespace {

// At most one frame per 30,303,030 ns.
constexpr double frame_ms = 30.30303;

TEST(Pacing, FramesComeEvery30_3MillisecondsAndNeverInABurst)
{
    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    // Past start-up.
    ASSERT_TRUE(session.frames().wait_until_frame(10, time_for_frames(10)));

    DamageProbe probe(session.server().display(), w, XDamageReportNonEmpty);
    constexpr int intervals = 200;
    std::vector<std::int64_t> stamps;
    while (static_cast<int>(stamps.size()) < intervals + 1) {
        const auto report = probe.next(time_for_frames(1));
        ASSERT_TRUE(report) << "no frame for a long time after " << stamps.size() << " frames";
        stamps.push_back(report->monotonic_ns);
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        gaps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    }
    const double mean = static_cast<double>(stamps.back() - stamps.front()) / 1e6 / intervals;
    const double shortest = *std::min_element(gaps.begin(), gaps.end());
    const double longest = *std::max_element(gaps.begin(), gaps.end());
    std::printf("[e2e] pacing over %d intervals: mean %.4f ms, shortest %.3f ms, longest %.3f ms\n", intervals, mean,
                shortest, longest);
    RecordProperty("mean_interval_us", static_cast<int>(mean * 1000));
    RecordProperty("shortest_interval_us", static_cast<int>(shortest * 1000));
    EXPECT_GE(mean, 30.30) << "more than 33 frames a second";
    EXPECT_LE(mean, 31.0) << "the frame rate falls short of 33 a second";
    EXPECT_GE(shortest, 20.0) << "two frames came close together";
    (void)frame_ms;
}

} // namespace
} // namespace e2e
