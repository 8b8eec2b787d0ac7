#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace e2e {

// How much longer than usual to wait for the program: ZB_E2E_TIME_SCALE, a
// number from 1 to 100 (1 when unset), for a program that runs slower than
// native, such as an ARM build under qemu-arm. Any other value stops the
// tests: a mistyped one would only show later as a puzzling timeout.
inline double time_scale()
{
    static const double scale = [] {
        const char* text = std::getenv("ZB_E2E_TIME_SCALE");
        if (text == nullptr || *text == '\0') {
            return 1.0;
        }
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text || *end != '\0' || !(value >= 1.0 && value <= 100.0)) {
            std::fprintf(stderr, "ZB_E2E_TIME_SCALE=%s: want a number from 1 to 100\n", text);
            std::exit(2);
        }
        return value;
    }();
    return scale;
}

// A span of time stretched by time_scale().
template <class Rep, class Period> std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> span)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(span * time_scale());
}

} // namespace e2e
