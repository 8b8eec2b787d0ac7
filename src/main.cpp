/*
 * Gives run_shell the window settings and a per-frame callback; the loop's state lives in main's
 * Program and reaches the callback as a void pointer.
 */
#include "frame_loop.hpp"
#include "program_window.hpp"
#include "shell/shell.hpp"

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
    ask_for_punctual_wake_ups();
    Program program;
    return run_shell(program_window_config(), frame, &program);
}
