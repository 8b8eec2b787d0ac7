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
    std::printf("[e2e] pacing over %d intervals: mean %.4f ms, shortest %.3f ms, longest %.3f ms\n",
                intervals, mean, *shortest, longest);
    RecordProperty("mean_interval_us", static_cast<int>(mean * 1000));
    RecordProperty("shortest_interval_us", static_cast<int>(*shortest * 1000));
    EXPECT_GE(mean, 30.30) << "more than 33 frames a second";
    EXPECT_LE(mean, 31.0) << "the frame rate falls short of 33 a second";
    // The frame mark is taken after the pacing sleep and before the frame is
    // presented, so a present that stalls (the machine busy elsewhere) is paid
    // back by the next frame's shorter sleep: seen from outside, a gap under
    // 20 ms can only directly follow a long one, the two together spanning
    // two intervals (less a little present jitter). A pacer that lets two
    // frames through per interval fails that; so does one that stalls often.
    constexpr double interval_ms = 30.303030;
    constexpr double present_jitter_ms = 2.0;
    int paid_back = 0;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        if (gaps[i] >= 20.0) {
            continue;
        }
        const double before = i > 0 ? gaps[i - 1] : 0.0;
        ++paid_back;
        EXPECT_GE(before + gaps[i], 2 * interval_ms - present_jitter_ms)
            << "two frames " << gaps[i] << " ms apart (interval " << i << ") after a gap of " << before
            << " ms; the server stamped them " << server_ms[i + 1] - server_ms[i] << " ms apart, after "
            << (i > 0 ? server_ms[i] - server_ms[i - 1] : 0) << " ms";
    }
    std::printf("[e2e] short gaps that paid back a stall: %d\n", paid_back);
    EXPECT_LE(paid_back, intervals / 40) << "the program stalls often";
}

} // namespace
} // namespace e2e
