#include "frame_loop.hpp"
#include "icon/icon.hpp"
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
    Program program;
    return run_shell(config, frame, &program);
}
