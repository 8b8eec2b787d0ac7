// zb_clear_present: the floor of the whole-process benchmark. The same
// window, GL context and pacing as zintar-balls, but each frame only clears
// to white and presents: no balls, no physics. What the program costs above
// this is what its 65 balls cost.

#include "frame_loop.hpp"
#include "program_window.hpp"
#include "shell/shell.hpp"

namespace {

struct Floor {
    SteadyClock clock;
    std::chrono::steady_clock::time_point frame_mark = clock.now();
};

void frame(Shell& shell, void* user)
{
    Floor& floor = *static_cast<Floor*>(user);
    clear(shell, background);
    const std::chrono::nanoseconds rest = pacing_sleep(floor.clock.now() - floor.frame_mark, frame_target);
    if (rest > std::chrono::nanoseconds::zero()) {
        floor.clock.sleep_for(rest);
    }
    floor.frame_mark = floor.clock.now();
}

} // namespace

int main()
{
    ask_for_punctual_wake_ups(); // as the program does
    Floor floor;
    return run_shell(program_window_config(), frame, &floor);
}
