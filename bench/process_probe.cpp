// zb_process_probe: runs the program once on the X display named by DISPLAY
// and measures it from outside: exec to window mapped, exec to first frame,
// frames from DAMAGE reports, CPU time, peak memory and mapped libraries.
//
//   zb_process_probe <program> <seconds> <out.json> [--preload <shim.so> | --unmapped <seconds>]
//
// The probe starts the program itself so that it knows the exec instant and
// can wait4() for its CPU time. Once the first frame is visible it moves the
// pointer every 100 ms (XTest) for <seconds>, reads /proc, asks the window to
// close (WM_DELETE_WINDOW) and collects the exit status and rusage.
// With --preload the program runs with that LD_PRELOAD shim; the probe
// signals it to start counting (SIGUSR1) one second into the pointer motion
// and to stop (SIGUSR2) just before closing. With --unmapped, after the
// motion the probe unmaps the window (as a window manager does when it is
// iconified), lets a second pass, measures the program's CPU time over the
// given seconds, maps the window again and times the first frame after it.

#include "kit/frame_watch.hpp"
#include "kit/process_cpu.hpp"
#include "kit/window_close.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::int64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "zb_process_probe: %s\n", message.c_str());
    std::exit(2);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long status_kb(const std::string& status, const char* key)
{
    const std::size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + std::strlen(key), nullptr, 10);
}

// Distinct shared objects in the process's mappings (by path).
std::set<std::string> mapped_libraries(pid_t pid)
{
    std::set<std::string> libraries;
    std::istringstream maps(read_text("/proc/" + std::to_string(pid) + "/maps"));
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string path = line.substr(slash);
        const std::size_t base = path.rfind('/');
        if (path.find(".so", base) != std::string::npos) {
            libraries.insert(path);
        }
    }
    return libraries;
}

// The pointer path: a circle of radius 120 px around the logo's centre (the
// window sits at the screen origin, 800 x 600), one turn per 2 s, so the
// balls keep fleeing the whole run.
void move_pointer(Display* display, int step)
{
    const double angle = step * 2.0 * M_PI / 20.0;
    const int x = 400 + static_cast<int>(std::lround(120.0 * std::cos(angle)));
    const int y = 300 + static_cast<int>(std::lround(120.0 * std::sin(angle)));
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

// The frame watch counts the frames of the window libraries' programs too,
// whose helper windows DAMAGE may refuse to watch; any other X error ends
// the probe.
FrameWatch watch;
XErrorHandler default_error_handler = nullptr;

int ignore_damage_refusals(Display* display, XErrorEvent* error)
{
    return is_frame_watch_refusal(watch, *error) ? 0 : default_error_handler(display, error);
}

} // namespace

int main(int argc, char** argv)
{
    const bool with_option = argc == 6 && (std::strcmp(argv[4], "--preload") == 0 || std::strcmp(argv[4], "--unmapped") == 0);
    if (argc != 4 && !with_option) {
        std::fprintf(stderr, "usage: zb_process_probe <program> <seconds> <out.json> "
                             "[--preload <shim.so> | --unmapped <seconds>]\n");
        return 2;
    }
    const char* program = argv[1];
    const double seconds = std::atof(argv[2]);
    const char* out_path = argv[3];
    const char* preload = with_option && argv[4][2] == 'p' ? argv[5] : nullptr;
    const double unmapped_seconds = with_option && argv[4][2] == 'u' ? std::atof(argv[5]) : 0.0;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fail("cannot open the display");
    }
    int xtest_event = 0;
    int xtest_error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
        fail("the X server lacks XTEST");
    }
    default_error_handler = XSetErrorHandler(ignore_damage_refusals);
    // Park the pointer away from where the logo will be.
    XTestFakeMotionEvent(display, -1, 1000, 750, CurrentTime);
    std::string watch_error;
    if (!begin_frame_watch(watch, display, watch_error)) {
        fail(watch_error);
    }

    // The child writes the instant just before execve here.
    auto* exec_ns = static_cast<std::int64_t*>(
        mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        if (preload != nullptr) {
            setenv("LD_PRELOAD", preload, 1);
        }
        *exec_ns = monotonic_ns();
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::map<Window, std::int64_t> created; // top-level windows, by creation instant
    std::int64_t created_ns = 0;
    std::int64_t mapped_ns = 0;
    std::vector<std::int64_t> frames; // one per completed swap
    int moves = 0;
    std::int64_t motion_start = 0;
    bool counting = false;
    std::int64_t first_frame_cpu_ns = 0;
    VisualID visual_id = 0;
    int window_depth = 0;
    const std::int64_t start_deadline = monotonic_ns() + 20'000'000'000;

    while (true) {
        const std::int64_t now = monotonic_ns();
        if (frames.empty() && now > start_deadline) {
            kill(pid, SIGKILL);
            fail("no frame within 20 s");
        }
        if (!frames.empty()) {
            if (motion_start == 0) {
                motion_start = frames.front();
            }
            const std::int64_t next_move = motion_start + static_cast<std::int64_t>(moves) * 100'000'000;
            if (now >= next_move) {
                if (next_move - motion_start >= static_cast<std::int64_t>(seconds * 1e9)) {
                    break;
                }
                move_pointer(display, moves);
                ++moves;
                if (preload != nullptr && !counting && now - motion_start >= 1'000'000'000) {
                    kill(pid, SIGUSR1);
                    counting = true;
                }
            }
        }
        if (XPending(display) == 0) {
            const std::int64_t next_move =
                frames.empty() ? now + 5'000'000 : motion_start + static_cast<std::int64_t>(moves) * 100'000'000;
            const int wait_ms = static_cast<int>(std::max<std::int64_t>(0, (next_move - now) / 1'000'000));
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, wait_ms);
            if (XPending(display) == 0) {
                continue;
            }
        }
        XEvent event;
        XNextEvent(display, &event);
        const std::int64_t at = monotonic_ns();
        switch (frame_watch_event(watch, event)) {
        case FrameEvent::created: created[event.xcreatewindow.window] = at; break;
        case FrameEvent::mapped: {
            created_ns = created[watch.window];
            mapped_ns = at;
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, watch.window, &attributes);
            visual_id = XVisualIDFromVisual(attributes.visual);
            window_depth = attributes.depth;
            break;
        }
        case FrameEvent::frame:
            if (frames.empty()) {
                first_frame_cpu_ns = process_cpu_ns(pid).value_or(-1);
            }
            frames.push_back(at);
            break;
        default: break;
        }
    }
    const Window window = watch.window;
    const int damage_reports = watch.reports;
    const std::int64_t motion_end = monotonic_ns();
    const std::int64_t motion_end_cpu_ns = process_cpu_ns(pid).value_or(-1);

    // Read /proc while the process still runs.
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    const std::set<std::string> libraries = mapped_libraries(pid);
    double unmapped_cpu_s = -1.0;
    double remap_to_frame_ms = -1.0;
    if (unmapped_seconds > 0.0) {
        XUnmapWindow(display, window);
        XSync(display, False);
        usleep(1'000'000); // the program notices, and any frame in flight ends
        const std::int64_t cpu_before = process_cpu_ns(pid).value_or(-1);
        const std::int64_t until = monotonic_ns() + static_cast<std::int64_t>(unmapped_seconds * 1e9);
        while (monotonic_ns() < until) {
            // An unmapped window reports no damage, so only the CPU time
            // tells whether frames still run.
            XEvent event;
            while (XPending(display) > 0) {
                XNextEvent(display, &event);
                frame_watch_event(watch, event);
            }
            usleep(20'000);
        }
        unmapped_cpu_s = static_cast<double>(process_cpu_ns(pid).value_or(-1) - cpu_before) / 1e9;
        const std::int64_t remapped = monotonic_ns();
        XMapWindow(display, window);
        XFlush(display);
        while (remap_to_frame_ms < 0.0 && monotonic_ns() - remapped < 5'000'000'000) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 10);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (frame_watch_event(watch, event) == FrameEvent::frame && remap_to_frame_ms < 0.0) {
                    remap_to_frame_ms = static_cast<double>(monotonic_ns() - remapped) / 1e6;
                }
            }
        }
    }
    if (preload != nullptr) {
        kill(pid, SIGUSR2);
        // The shim writes its report at the next pacing sleep.
        usleep(200'000);
    }
    send_delete_window(display, window);
    const std::int64_t close_ns = monotonic_ns();

    int wait_status = 0;
    rusage usage{};
    pid_t waited = 0;
    while ((waited = wait4(pid, &wait_status, WNOHANG, &usage)) == 0) {
        if (monotonic_ns() - close_ns > 10'000'000'000) {
            kill(pid, SIGKILL);
            waited = wait4(pid, &wait_status, 0, &usage);
            break;
        }
        usleep(2000);
    }
    const std::int64_t exit_ns = monotonic_ns();
    XCloseDisplay(display);

    // Frames inside the pointer-motion window give the rate and intervals.
    std::vector<double> intervals_ms;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] <= motion_end) {
            intervals_ms.push_back(static_cast<double>(frames[i] - frames[i - 1]) / 1e6);
        }
    }
    const auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };

    std::ofstream out(out_path);
    out.precision(9);
    out << "{\n";
    out << "  \"exit_status\": " << (WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1) << ",\n";
    out << "  \"exec_to_create_ms\": " << (created_ns - *exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_map_ms\": " << (mapped_ns - *exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_first_frame_ms\": " << (frames.front() - *exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_exit_s\": " << (exit_ns - *exec_ns) / 1e9 << ",\n";
    out << "  \"close_to_exit_ms\": " << (exit_ns - close_ns) / 1e6 << ",\n";
    out << "  \"cpu_user_s\": " << seconds_of(usage.ru_utime) << ",\n";
    out << "  \"cpu_sys_s\": " << seconds_of(usage.ru_stime) << ",\n";
    out << "  \"cpu_s\": " << seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime) << ",\n";
    out << "  \"cpu_to_first_frame_s\": " << first_frame_cpu_ns / 1e9 << ",\n";
    out << "  \"cpu_first_frame_to_close_s\": " << (motion_end_cpu_ns - first_frame_cpu_ns) / 1e9 << ",\n";
    out << "  \"motion_s\": " << (motion_end - motion_start) / 1e9 << ",\n";
    out << "  \"ru_maxrss_kb\": " << usage.ru_maxrss << ",\n";
    out << "  \"vm_hwm_kb\": " << status_kb(status, "VmHWM:") << ",\n";
    out << "  \"vm_rss_kb\": " << status_kb(status, "VmRSS:") << ",\n";
    out << "  \"threads\": " << status_kb(status, "Threads:") << ",\n";
    out << "  \"voluntary_switches\": " << usage.ru_nvcsw << ",\n";
    out << "  \"involuntary_switches\": " << usage.ru_nivcsw << ",\n";
    out << "  \"minor_faults\": " << usage.ru_minflt << ",\n";
    out << "  \"window_visual\": " << visual_id << ",\n";
    out << "  \"window_depth\": " << window_depth << ",\n";
    out << "  \"damage_reports\": " << damage_reports << ",\n";
    out << "  \"frames\": " << frames.size() << ",\n";
    out << "  \"pointer_moves\": " << moves << ",\n";
    out << "  \"unmapped_s\": " << unmapped_seconds << ",\n";
    out << "  \"unmapped_cpu_s\": " << unmapped_cpu_s << ",\n";
    out << "  \"remap_to_frame_ms\": " << remap_to_frame_ms << ",\n";
    out << "  \"frame_intervals_ms\": [";
    for (std::size_t i = 0; i < intervals_ms.size(); ++i) {
        out << (i ? ", " : "") << intervals_ms[i];
    }
    out << "],\n";
    out << "  \"shared_libraries\": [";
    std::size_t i = 0;
    for (const std::string& library : libraries) {
        out << (i++ ? ", " : "") << '"' << library << '"';
    }
    out << "]\n}\n";
    return waited == pid ? 0 : 1;
}
