#pragma once

#include <chrono>
#include <thread>

namespace e2e {

// Polls cond until it returns true or timeout passes; true when it held.
// Tests wait on conditions, never for fixed times, so a loaded machine only
// makes them slower.
template <class Cond>
bool poll_until(Cond&& cond, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (cond()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

} // namespace e2e
