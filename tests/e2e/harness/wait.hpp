#pragma once

#include <chrono>
#include <thread>

#include "kit/clock.hpp"

namespace e2e {

// Polls cond until it returns true or timeout passes; true when it held.
// Tests wait on conditions, never for fixed times, so a loaded machine only
// makes them slower.
template <class Cond>
bool poll_until(Cond&& cond, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    const Deadline deadline(timeout);
    while (true) {
        if (cond()) {
            return true;
        }
        if (deadline.passed()) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

} // namespace e2e
