// zb_process_probe: runs the program once on the X display named by DISPLAY
// and measures it from outside: exec to window mapped, exec to first frame,
// frames from DAMAGE reports, CPU time, peak memory and mapped libraries.
//
//   zb_process_probe <program> <seconds> <out.json> [--preload <shim.so> | --unmapped <seconds>]
//                    [--size <width>x<height>] [--xft-dpi <dpi>]
//
// The probe starts the program itself so that it knows the exec instant and
// can wait4() for its CPU time. Once the first frame is visible it moves the
// pointer every 100 ms (XTest) for <seconds>, reads /proc, asks the window to
// close (WM_DELETE_WINDOW) and collects the exit status and rusage.
// With --size (default 800x600, the size the program opens at) a window
// that opened at another size is resized after its first frame (there is
// no window manager: the server honours the request at once), and the
// pointer motion, the frame rate and the CPU time from the first frame
// start at the first frame that covers the new size; the probe ends with an
// error when none comes, or when the window is not at that size once the
// motion is over. With --xft-dpi the probe sets the "Xft.dpi" resource on
// the root window (RESOURCE_MANAGER, as a desktop does) before it starts the
// program, and the pointer path grows with the display scale, dpi / 96.
// With --preload the program runs with that LD_PRELOAD shim; the probe
// signals it to start counting (SIGUSR1) one second into the pointer motion
// and to stop (SIGUSR2) just before closing. With --unmapped, after the
// motion the probe unmaps the window (as a window manager does when it is
// iconified), lets a second pass, measures the program's CPU time over the
// given seconds, maps the window again and times the first frame after it.

#include "kit/frame_watch.hpp"
#include "kit/process_cpu.hpp"
#include "kit/window_close.hpp"

#include <X11/Xatom.h>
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

struct Options {
    const char* preload = nullptr;
    double unmapped_seconds = 0.0;
    int width = 800; // the window's size while measured, physical pixels
    int height = 600;
    const char* xft_dpi = nullptr;
};

bool parse_options(int argc, char** argv, Options& options)
{
    for (int i = 4; i < argc; i += 2) {
        if (i + 1 == argc) {
            return false;
        }
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--preload" && options.unmapped_seconds == 0.0) {
            options.preload = value;
        } else if (name == "--unmapped" && options.preload == nullptr) {
            options.unmapped_seconds = std::atof(value);
        } else if (name == "--size") {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0) {
                return false;
            }
        } else if (name == "--xft-dpi") {
            options.xft_dpi = value;
        } else {
            return false;
        }
    }
    return true;
}

// The pointer path: a circle of radius 120 logical pixels around the logo's
// centre (the window sits at the screen origin: 400, 300 in the 800 x 600
// window), one turn per 2 s, so the balls keep fleeing the whole run.
struct PointerPath {
    int centre_x;
    int centre_y;
    double radius;
};

void move_pointer(Display* display, const PointerPath& path, int step)
{
    const double angle = step * 2.0 * M_PI / 20.0;
    const int x = path.centre_x + static_cast<int>(std::lround(path.radius * std::cos(angle)));
    const int y = path.centre_y + static_cast<int>(std::lround(path.radius * std::sin(angle)));
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

// The drawing requests of one frame: DAMAGE reports the rectangles of a
// request's region one by one, which do not overlap, so their areas add up
// to the window's only when the frame covers all of it.
struct FrameArea {
    long pixels = 0;
    int drawable_width = 0;
    int drawable_height = 0;
};

void add_report(FrameArea& area, const FrameWatch& watch, const XEvent& event)
{
    if (event.type != watch.damage_event_base + XDamageNotify) {
        return;
    }
    const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(event);
    if (report.damage == None || report.damage != watch.damage) {
        return;
    }
    area.pixels += static_cast<long>(report.area.width) * report.area.height;
    area.drawable_width = report.geometry.width;
    area.drawable_height = report.geometry.height;
}

bool covers(const FrameArea& area, int width, int height)
{
    return area.drawable_width == width && area.drawable_height == height &&
           area.pixels >= static_cast<long>(width) * height;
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
    Options options;
    if (argc < 4 || !parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: zb_process_probe <program> <seconds> <out.json> "
                             "[--preload <shim.so> | --unmapped <seconds>] [--size <width>x<height>] "
                             "[--xft-dpi <dpi>]\n");
        return 2;
    }
    const char* program = argv[1];
    const double seconds = std::atof(argv[2]);
    const char* out_path = argv[3];
    const char* preload = options.preload;
    const double unmapped_seconds = options.unmapped_seconds;
    const double scale = options.xft_dpi != nullptr ? std::atof(options.xft_dpi) / 96.0 : 1.0;
    const PointerPath path{options.width / 2, options.height / 2, 120.0 * scale};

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
    if (options.xft_dpi != nullptr) {
        const std::string resources = std::string("Xft.dpi:\t") + options.xft_dpi + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
    }
    // Park the pointer away from where the logo will be: in the screen's
    // margin right of and below the window (1000, 750 on a 1024 x 768 screen).
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, screen) - 24, DisplayHeight(display, screen) - 18,
                         CurrentTime);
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
    int mapped_width = 0;
    int mapped_height = 0;
    FrameArea frame_area;        // of the frame being reported
    std::size_t sized_frame = 0; // index of the first frame at the size
    bool at_size = false;        // that frame has come
    std::int64_t resized_ns = 0; // when the window was resized; 0: never
    std::int64_t sized_frame_cpu_ns = 0;
    int sized_width = 0; // the drawable's in that frame's reports
    int sized_height = 0;
    const std::int64_t start_deadline = monotonic_ns() + 20'000'000'000;

    while (true) {
        const std::int64_t now = monotonic_ns();
        if (frames.empty() && now > start_deadline) {
            kill(pid, SIGKILL);
            fail("no frame within 20 s");
        }
        if (resized_ns != 0 && !at_size && now - resized_ns > 10'000'000'000) {
            kill(pid, SIGKILL);
            fail("no frame at " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                 " within 10 s of the resize (the window opened at " + std::to_string(mapped_width) + "x" +
                 std::to_string(mapped_height) + ")");
        }
        if (at_size) {
            if (motion_start == 0) {
                motion_start = frames[sized_frame];
            }
            const std::int64_t next_move = motion_start + static_cast<std::int64_t>(moves) * 100'000'000;
            if (now >= next_move) {
                if (next_move - motion_start >= static_cast<std::int64_t>(seconds * 1e9)) {
                    break;
                }
                move_pointer(display, path, moves);
                ++moves;
                if (preload != nullptr && !counting && now - motion_start >= 1'000'000'000) {
                    kill(pid, SIGUSR1);
                    counting = true;
                }
            }
        }
        if (XPending(display) == 0) {
            const std::int64_t next_move =
                !at_size ? now + 5'000'000 : motion_start + static_cast<std::int64_t>(moves) * 100'000'000;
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
        add_report(frame_area, watch, event);
        switch (frame_watch_event(watch, event)) {
        case FrameEvent::created: created[event.xcreatewindow.window] = at; break;
        case FrameEvent::mapped: {
            created_ns = created[watch.window];
            mapped_ns = at;
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, watch.window, &attributes);
            visual_id = XVisualIDFromVisual(attributes.visual);
            window_depth = attributes.depth;
            mapped_width = attributes.width;
            mapped_height = attributes.height;
            break;
        }
        case FrameEvent::frame:
            if (frames.empty()) {
                first_frame_cpu_ns = process_cpu_ns(pid).value_or(-1);
            }
            frames.push_back(at);
            if (!at_size) {
                if (resized_ns == 0 && (mapped_width != options.width || mapped_height != options.height)) {
                    XResizeWindow(display, watch.window, static_cast<unsigned>(options.width),
                                  static_cast<unsigned>(options.height));
                    XFlush(display);
                    resized_ns = monotonic_ns();
                } else if (resized_ns == 0 || covers(frame_area, options.width, options.height)) {
                    // A window that opened at the size is measured from its
                    // first frame, whatever that frame covered, as always.
                    at_size = true;
                    sized_frame = frames.size() - 1;
                    sized_width = frame_area.drawable_width;
                    sized_height = frame_area.drawable_height;
                    sized_frame_cpu_ns =
                        resized_ns == 0 ? first_frame_cpu_ns : process_cpu_ns(pid).value_or(-1);
                }
            }
            frame_area = {};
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
    XWindowAttributes at_close{};
    XGetWindowAttributes(display, window, &at_close);
    if (at_close.width != options.width || at_close.height != options.height) {
        kill(pid, SIGKILL);
        fail("the window is " + std::to_string(at_close.width) + "x" + std::to_string(at_close.height) +
             " after the motion, not " + std::to_string(options.width) + "x" +
             std::to_string(options.height));
    }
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
    for (std::size_t i = sized_frame + 1; i < frames.size(); ++i) {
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
    // From the first frame at the size, which is the first frame when the
    // window opened at it.
    out << "  \"cpu_first_frame_to_close_s\": " << (motion_end_cpu_ns - sized_frame_cpu_ns) / 1e9 << ",\n";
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
    out << "  \"mapped_width\": " << mapped_width << ",\n";
    out << "  \"mapped_height\": " << mapped_height << ",\n";
    // The drawable's size in the frame the motion started at, and the
    // window's once it was over.
    out << "  \"width_at_motion_start\": " << sized_width << ",\n";
    out << "  \"height_at_motion_start\": " << sized_height << ",\n";
    out << "  \"width_at_close\": " << at_close.width << ",\n";
    out << "  \"height_at_close\": " << at_close.height << ",\n";
    out << "  \"resized\": " << (resized_ns != 0 ? "true" : "false") << ",\n";
    out << "  \"resize_to_frame_ms\": " << (resized_ns != 0 ? (frames[sized_frame] - resized_ns) / 1e6 : -1.0)
        << ",\n";
    out << "  \"frames_before_size\": " << sized_frame << ",\n";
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
