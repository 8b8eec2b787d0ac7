// Frame pacing seen from outside: a client of the test's own stamps each
// DAMAGE report (one per buffer swap) with CLOCK_MONOTONIC.

#include "program_support.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace e2e {
namespace {

// Raises the calling thread's priority for its lifetime, so that reports
// are stamped when they arrive, not when a busy machine gets round to it.
class Boost {
public:
    Boost() : policy_(::sched_getscheduler(0)), nice_(::getpriority(PRIO_PROCESS, 0))
    {
        ::sched_getparam(0, &param_);
        achieved_ = raise_priority();
    }
    ~Boost()
    {
        ::sched_setscheduler(0, policy_, &param_);
        ::setpriority(PRIO_PROCESS, 0, nice_);
    }
    const char* achieved() const { return achieved_; }

private:
    int policy_;
    sched_param param_{};
    int nice_;
    const char* achieved_ = "none";
};

// The program draws at most one frame per 30,303,030 ns. Server, program and
// probe run at a raised priority so that other work on the machine (builds
// of a developer, parallel tests) does not stand in for the program's own
// pacing; the assertions are about the program's designed interval.
TEST(Pacing, FramesComeEvery30_3MillisecondsAndNeverInABurst)
{
    Launch launch;
    launch.raised_priority = true;
    Session session(launch);
    const Window w = session.window();
    ASSERT_NE(w, None);
    // Past start-up.
    ASSERT_TRUE(session.frames().wait_until_frame(10, time_for_frames(10)));

    const Boost boost;
    std::printf("[e2e] measuring at raised priority: %s\n", boost.achieved());
    DamageProbe probe(session.server().display(), w, XDamageReportNonEmpty);
    constexpr int intervals = 200;
    std::vector<std::int64_t> stamps;
    std::vector<unsigned long> server_ms;
    while (static_cast<int>(stamps.size()) < intervals + 1) {
        const auto report = probe.next(time_for_frames(1));
        ASSERT_TRUE(report) << "no frame for a long time after " << stamps.size() << " frames";
        stamps.push_back(report->monotonic_ns);
        server_ms.push_back(report->server_ms);
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        gaps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    }
    const double mean = static_cast<double>(stamps.back() - stamps.front()) / 1e6 / intervals;
    const auto shortest = std::min_element(gaps.begin(), gaps.end());
    const double longest = *std::max_element(gaps.begin(), gaps.end());
    std::printf("[e2e] pacing over %d intervals: mean %.4f ms, shortest %.3f ms, longest %.3f ms\n", intervals, mean,
                *shortest, longest);
    RecordProperty("mean_interval_us", static_cast<int>(mean * 1000));
    RecordProperty("shortest_interval_us", static_cast<int>(*shortest * 1000));
    EXPECT_GE(mean, 30.30) << "more than 33 frames a second";
    EXPECT_LE(mean, 31.0) << "the frame rate falls short of 33 a second";
    const auto at = static_cast<std::size_t>(shortest - gaps.begin());
    // The server's own millisecond stamps of the same reports tell whether a
    // short gap was already there when the frames reached the server.
    EXPECT_GE(*shortest, 20.0) << "two frames " << *shortest << " ms apart (interval " << at << "; the one before it "
                               << (at > 0 ? gaps[at - 1] : 0.0) << " ms); the server stamped them "
                               << server_ms[at + 1] - server_ms[at] << " ms apart, after "
                               << (at > 0 ? server_ms[at] - server_ms[at - 1] : 0) << " ms";
}

} // namespace
} // namespace e2e
