#pragma once

#include "icon/icon.hpp"
#include "window_config.hpp"

// The program's window settings. The benchmark's floor opens the same window,
// so that the two differ only in what they draw.
inline WindowConfig program_window_config()
{
    return {
        .title = "Zintar Balls",
        .class_name = "zintar-balls",
        .width = 800,
        .height = 600,
        .high_dpi = false,
        .fullscreen = false,
        .sample_count = 1,
        .resizable = true,
        .icon = program_icon,
    };
}
