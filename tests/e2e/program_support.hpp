#pragma once

// Shared by the tests that run the program. GoogleTest comes first: Xlib's
// macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include "harness/damage_probe.hpp"
#include "harness/run_end.hpp"
#include "harness/session.hpp"
#include "harness/time_scale.hpp"
#include "harness/tracker.hpp"
// clang-format on
#include "kit/process_cpu.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "scene/ball_table.hpp"

namespace e2e {

using namespace std::chrono_literals;

// The program draws at most 33 frames a second; waits allow for a machine
// several times slower than that before calling a frame missing.
inline std::chrono::milliseconds time_for_frames(int frames)
{
    const long native = 30000 + 100 * static_cast<long>(frames > 0 ? frames : 0);
    return std::chrono::milliseconds(static_cast<long>(static_cast<double>(native) * time_scale()));
}

// The next frame the program draws, with its number.
inline std::optional<DamageProbe::Frame> next_frame(Session& session,
                                                    const std::function<void(Display*)>& while_grabbed = {})
{
    return session.frames().capture_next(time_for_frames(1), while_grabbed);
}

// A frame numbered at least n.
inline std::optional<DamageProbe::Frame> frame_at_least(Session& session, int n)
{
    DamageProbe& probe = session.frames();
    if (!probe.wait_until_frame(n - 1, time_for_frames(n - probe.frames()))) {
        return std::nullopt;
    }
    return probe.capture_next(time_for_frames(1));
}

// A frame of the logo at rest: two past the frame the tracker says it
// settles on, so that a frame late by one is at rest too.
inline std::optional<DamageProbe::Frame> settled_logo_frame(Session& session, Tracker& tracker)
{
    return frame_at_least(session, tracker.settled_frame() + 2);
}

// Whether an image is exactly the resting logo; saves both when not.
inline testing::AssertionResult is_home_logo(const DamageProbe::Frame& frame, const View& view,
                                             const std::string& label)
{
    const Image expected = home_logo(view);
    const ImageDiff d = compare(expected, frame.image);
    if (d.pixels == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << label << ": frame " << frame.number << " is not the logo at rest: " << d.describe() << "\n"
           << save_mismatch(label + "-frame-" + std::to_string(frame.number), expected, frame.image);
}

// The window's size at start, in physical pixels.
constexpr int start_width = 800;
constexpr int start_height = 600;

// The frames a program started with no display scale should draw.
inline Tracker tracker_from_start()
{
    return Tracker(start_width, start_height, 1.0f);
}

// The opening most tests share: the program's window, and a frame of the
// logo at rest in it (checked pixel for pixel) from a run started at 800 x
// 600 with no display scale, whose tracker follows the run from there.
struct SettledOpening {
    Window window = None;
    Tracker tracker = tracker_from_start();
    std::optional<DamageProbe::Frame> settled;
};

inline testing::AssertionResult open_settled(Session& session, SettledOpening& opening,
                                             const std::string& label)
{
    opening.window = session.window();
    if (opening.window == None) {
        return testing::AssertionFailure() << "the program's window did not appear";
    }
    opening.settled = settled_logo_frame(session, opening.tracker);
    if (!opening.settled) {
        return testing::AssertionFailure()
               << label << ": no frame of the settled logo within the time allowed";
    }
    return is_home_logo(*opening.settled, opening.tracker.view(), label);
}

// Gives the program time to see a request just sent: the frame under way
// when the request lands still ends.
inline void let_the_program_see_it()
{
    std::this_thread::sleep_for(scaled(500ms));
}

// Unmaps the window as a window manager iconifying it does, and gives the
// program time to see that.
inline void unmap(Display* dpy, Window w)
{
    XUnmapWindow(dpy, w);
    XSync(dpy, False);
    let_the_program_see_it();
}

// A program with nothing it can draw runs no frames and waits for events
// without a timer: over 3 s, no frame and next to no CPU time (a frame
// costs the program and its driver a millisecond or more, and 33 of them
// run each second while it draws).
inline testing::AssertionResult waits_without_drawing(Session& session, const std::string& while_what)
{
    const pid_t pid = session.program().pid();
    const int frames_before = session.frames().sync_frames();
    const std::optional<std::int64_t> before = process_cpu_ns(pid);
    if (!before) {
        return testing::AssertionFailure() << "cannot read the CPU time of process " << pid;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::optional<std::int64_t> after = process_cpu_ns(pid);
    if (!after) {
        return testing::AssertionFailure() << "process " << pid << " went away " << while_what;
    }
    const int frames = session.frames().sync_frames() - frames_before;
    const std::int64_t used = *after - *before;
    if (frames != 0 || used >= 20'000'000) {
        return testing::AssertionFailure() << frames << " frames and " << static_cast<double>(used) / 1e6
                                           << " ms of CPU time in 3 s " << while_what;
    }
    return testing::AssertionSuccess();
}

// How soon the program must decide to end, its line written, once its
// window is gone or a request failed: within the frame under way, or at
// worst the next few, stretched like the waits for frames (an emulated
// program draws slower). Its process may take longer to be gone.
inline std::chrono::milliseconds time_to_end_a_run()
{
    return scaled(4 * 30303030ns);
}

// The clean end of a run: status 0 and nothing on stderr, as silently as
// it ran.
inline const ExpectedEnd clean_end{};

// The moment the program was started, for a run that ends at start.
inline std::chrono::nanoseconds started(Session& session)
{
    return std::chrono::nanoseconds(session.program().exec_ns());
}

// The smallest distance from a point (logical) to any ball's home.
inline float nearest_home(const View& view, float x, float y)
{
    const PointCollection scene = create_zintar_balls(view.logical_width, view.logical_height);
    float best = 1e30f;
    for (const Point& p : scene.points) {
        const float dx = p.home_pos.x - x;
        const float dy = p.home_pos.y - y;
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

// A ball reacts to the pointer while nearer than this (logical pixels).
inline constexpr float pointer_reach = 150.0f;

// Where the libraries the program loads live (Launch::hidden_library),
// from the build's multiarch triplet.
inline const char* const library_dir = ZB_SYSTEM_LIBRARY_DIR;

} // namespace e2e
