#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

// The one clock of everything that measures or waits on the program from
// outside: CLOCK_MONOTONIC, in nanoseconds, so that instants taken in
// different processes (a probe and the child it started) compare.
// Header-only and allocation-free: the LD_PRELOAD shim reads it inside
// the program's own calls.
inline std::int64_t monotonic_ns()
{
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// monotonic_ns() as a chrono duration from the clock's origin, for waits
// and intervals written with chrono's units.
inline std::chrono::nanoseconds monotonic_now()
{
    return std::chrono::nanoseconds(monotonic_ns());
}

// Seconds from an instant of monotonic_ns() until now.
inline double seconds_since(std::int64_t start_ns)
{
    return static_cast<double>(monotonic_ns() - start_ns) / 1e9;
}

// A point a timeout from now, for the waits that poll.
class Deadline {
  public:
    explicit Deadline(std::chrono::nanoseconds timeout) : end_ns_(monotonic_ns() + timeout.count()) {}

    bool passed() const { return monotonic_ns() >= end_ns_; }
    // What is left, rounded down to whole milliseconds, never negative.
    std::chrono::milliseconds left() const
    {
        return std::chrono::milliseconds(std::max<std::int64_t>(0, (end_ns_ - monotonic_ns()) / 1'000'000));
    }

  private:
    std::int64_t end_ns_;
};
