#pragma once

#include "icon/icon.hpp"
#include "window_config.hpp"

#include <sys/prctl.h>

// The program's window settings. The benchmark's floor opens the same window,
// so that the two differ only in what they draw.
inline WindowConfig program_window_config()
{
    return {
        .title = "Zintar Balls",
        .width = 800,
        .height = 600,
        .high_dpi = false,
        .fullscreen = false,
        .sample_count = 1,
        .resizable = true,
        .icon = program_icon,
    };
}

// Linux may end a sleep up to 50 us late by default (timer slack) to batch
// wake-ups; each late wake-up of the pacing sleep lengthens a frame, so ask
// for wake-ups on time. Threads started later inherit it.
inline void ask_for_punctual_wake_ups()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}
