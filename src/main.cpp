#include "frame_loop.hpp"
#include "icon/icon.hpp"
#include "shell/shell.hpp"

#include <sys/prctl.h>

namespace {

struct Program {
    FrameLoop loop;
    SteadyClock clock;
};

void frame(Shell& shell, void* user)
{
    Program& program = *static_cast<Program*>(user);
    run_frame(program.loop, shell, program.clock);
}

} // namespace

int main()
{
    const WindowConfig config{
        .title = "Zintar Balls",
        .width = 800,
        .height = 600,
        .high_dpi = false,
        .fullscreen = false,
        .sample_count = 1,
        .resizable = true,
        .icon = program_icon,
    };
    // Linux may end a sleep up to 50 us late by default (timer slack) to
    // batch wake-ups; each late wake-up of the pacing sleep lengthens a frame,
    // so ask for wake-ups on time. Threads started later inherit it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Program program;
    return run_shell(config, frame, &program);
}
