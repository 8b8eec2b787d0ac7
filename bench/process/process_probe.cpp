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

#include "kit/clock.hpp"
#include "kit/frame_watch.hpp"
#include "kit/process_cpu.hpp"
#include "kit/spawn.hpp"
#include "kit/window_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Ends the probe with status 2; the program, if started, is killed as its
// Process goes out of scope.
struct ProbeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

std::string size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

struct Options {
    const char* program = nullptr;
    double seconds = 0.0;
    const char* out_path = nullptr;
    const char* preload = nullptr;
    double unmapped_seconds = 0.0;
    int width = 800; // the window's size while measured, physical pixels
    int height = 600;
    const char* xft_dpi = nullptr;
};

bool parse_options(int argc, char** argv, Options& options)
{
    if (argc < 4) {
        return false;
    }
    options.program = argv[1];
    options.seconds = std::atof(argv[2]);
    options.out_path = argv[3];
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

PointerPath pointer_path(const Options& options)
{
    const double scale = options.xft_dpi != nullptr ? std::atof(options.xft_dpi) / 96.0 : 1.0;
    return {options.width / 2, options.height / 2, 120.0 * scale};
}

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

// The display with XTEST, the "Xft.dpi" resource set as asked, the pointer
// parked and the frame watch begun: ready for the program to start.
Display* prepare_display(const Options& options)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw ProbeFailure("cannot open the display");
    }
    int xtest_event = 0;
    int xtest_error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
        throw ProbeFailure("the X server lacks XTEST");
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
        throw ProbeFailure(watch_error);
    }
    return display;
}

// What the run saw up to the end of the pointer motion.
struct Motion {
    std::map<Window, std::int64_t> created; // top-level windows, by creation instant
    std::int64_t created_ns = 0;
    std::int64_t mapped_ns = 0;
    std::vector<std::int64_t> frames; // one per completed swap
    int moves = 0;
    std::int64_t start = 0; // the first frame at the size
    std::int64_t end = 0;
    bool counting = false; // the shim was told to count
    std::int64_t first_frame_cpu_ns = 0;
    std::int64_t end_cpu_ns = 0;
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
    int damage_reports = 0;
};

void on_mapped(Display* display, Motion& run, std::int64_t at)
{
    run.created_ns = run.created[watch.window];
    run.mapped_ns = at;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, watch.window, &attributes);
    run.visual_id = XVisualIDFromVisual(attributes.visual);
    run.window_depth = attributes.depth;
    run.mapped_width = attributes.width;
    run.mapped_height = attributes.height;
}

// A window that opened at another size is resized after its first frame;
// the motion starts at the first frame at the size.
void on_frame(Display* display, const Options& options, Process& program, Motion& run, std::int64_t at)
{
    if (run.frames.empty()) {
        run.first_frame_cpu_ns = process_cpu_ns(program.pid()).value_or(-1);
    }
    run.frames.push_back(at);
    if (!run.at_size) {
        if (run.resized_ns == 0 &&
            (run.mapped_width != options.width || run.mapped_height != options.height)) {
            XResizeWindow(display, watch.window, static_cast<unsigned>(options.width),
                          static_cast<unsigned>(options.height));
            XFlush(display);
            run.resized_ns = monotonic_ns();
        } else if (run.resized_ns == 0 || covers(run.frame_area, options.width, options.height)) {
            // A window that opened at the size is measured from its
            // first frame, whatever that frame covered, as always.
            run.at_size = true;
            run.sized_frame = run.frames.size() - 1;
            run.sized_width = run.frame_area.drawable_width;
            run.sized_height = run.frame_area.drawable_height;
            run.sized_frame_cpu_ns =
                run.resized_ns == 0 ? run.first_frame_cpu_ns : process_cpu_ns(program.pid()).value_or(-1);
        }
    }
    run.frame_area = {};
}

// Fails when the program draws no frame, or none at the size, in time.
void check_progress(const Options& options, const Motion& run, std::int64_t now, std::int64_t start_deadline)
{
    if (run.frames.empty() && now > start_deadline) {
        throw ProbeFailure("no frame within 20 s");
    }
    if (run.resized_ns != 0 && !run.at_size && now - run.resized_ns > 10'000'000'000) {
        throw ProbeFailure("no frame at " + size_text(options.width, options.height) +
                           " within 10 s of the resize (the window opened at " +
                           size_text(run.mapped_width, run.mapped_height) + ")");
    }
}

// Moves the pointer when a move is due; false once the motion is over.
bool step_motion(Display* display, const Options& options, const PointerPath& path, Process& program,
                 Motion& run, std::int64_t now)
{
    if (run.start == 0) {
        run.start = run.frames[run.sized_frame];
    }
    const std::int64_t next_move = run.start + static_cast<std::int64_t>(run.moves) * 100'000'000;
    if (now < next_move) {
        return true;
    }
    if (next_move - run.start >= static_cast<std::int64_t>(options.seconds * 1e9)) {
        return false;
    }
    move_pointer(display, path, run.moves);
    ++run.moves;
    if (options.preload != nullptr && !run.counting && now - run.start >= 1'000'000'000) {
        program.signal_group(SIGUSR1);
        run.counting = true;
    }
    return true;
}

// Waits for the next event until the next pointer move is due; false when
// none came by then.
bool wait_for_event(Display* display, const Motion& run, std::int64_t now)
{
    if (XPending(display) != 0) {
        return true;
    }
    const std::int64_t next_move =
        !run.at_size ? now + 5'000'000 : run.start + static_cast<std::int64_t>(run.moves) * 100'000'000;
    const int wait_ms = static_cast<int>(std::max<std::int64_t>(0, (next_move - now) / 1'000'000));
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, wait_ms);
    return XPending(display) != 0;
}

// From the program's start until the pointer has moved for the seconds
// asked from the first frame at the size.
Motion run_motion(Display* display, const Options& options, Process& program)
{
    const PointerPath path = pointer_path(options);
    Motion run;
    const std::int64_t start_deadline = monotonic_ns() + 20'000'000'000;
    while (true) {
        const std::int64_t now = monotonic_ns();
        check_progress(options, run, now, start_deadline);
        if (run.at_size && !step_motion(display, options, path, program, run, now)) {
            break;
        }
        if (!wait_for_event(display, run, now)) {
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const std::int64_t at = monotonic_ns();
        add_report(run.frame_area, watch, event);
        switch (frame_watch_event(watch, event)) {
        case FrameEvent::created:
            run.created[event.xcreatewindow.window] = at;
            break;
        case FrameEvent::mapped:
            on_mapped(display, run, at);
            break;
        case FrameEvent::frame:
            on_frame(display, options, program, run, at);
            break;
        default:
            break;
        }
    }
    run.damage_reports = watch.reports;
    run.end = monotonic_ns();
    run.end_cpu_ns = process_cpu_ns(program.pid()).value_or(-1);
    return run;
}

struct Unmapped {
    double cpu_s = -1.0;
    double remap_to_frame_ms = -1.0;
};

// Unmaps the window (as a window manager does when it is iconified), lets
// a second pass, measures the program's CPU time over the seconds asked,
// maps the window again and times the first frame after it.
Unmapped measure_unmapped(Display* display, Window window, double seconds, Process& program)
{
    Unmapped result;
    XUnmapWindow(display, window);
    XSync(display, False);
    usleep(1'000'000); // the program notices, and any frame in flight ends
    const std::int64_t cpu_before = process_cpu_ns(program.pid()).value_or(-1);
    const std::int64_t until = monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9);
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
    result.cpu_s = static_cast<double>(process_cpu_ns(program.pid()).value_or(-1) - cpu_before) / 1e9;
    const std::int64_t remapped = monotonic_ns();
    XMapWindow(display, window);
    XFlush(display);
    while (result.remap_to_frame_ms < 0.0 && monotonic_ns() - remapped < 5'000'000'000) {
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (frame_watch_event(watch, event) == FrameEvent::frame && result.remap_to_frame_ms < 0.0) {
                result.remap_to_frame_ms = static_cast<double>(monotonic_ns() - remapped) / 1e6;
            }
        }
    }
    return result;
}

struct Ending {
    std::int64_t close_ns = 0;
    std::int64_t exit_ns = 0;
    ExitInfo exit;
    bool reaped = false;
};

// Asks the window to close and waits for the program to end, at most 10 s
// before it is killed.
Ending close_and_wait(Display* display, Window window, Process& program)
{
    Ending ending;
    send_delete_window(display, window);
    ending.close_ns = monotonic_ns();
    std::optional<ExitInfo> exit = program.wait_for_exit(std::chrono::seconds(10));
    if (!exit) {
        program.kill();
        exit = program.poll();
    }
    ending.exit_ns = monotonic_ns();
    ending.reaped = exit.has_value();
    ending.exit = exit.value_or(ExitInfo{});
    return ending;
}

// What /proc and the server say about the program just before it closes.
struct AtClose {
    std::string status; // /proc/<pid>/status
    std::set<std::string> libraries;
    int width = 0;
    int height = 0;
};

AtClose read_at_close(Display* display, Window window, const Options& options, pid_t pid)
{
    AtClose at{read_text("/proc/" + std::to_string(pid) + "/status"), mapped_libraries(pid), 0, 0};
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    at.width = attributes.width;
    at.height = attributes.height;
    if (at.width != options.width || at.height != options.height) {
        throw ProbeFailure("the window is " + size_text(at.width, at.height) + " after the motion, not " +
                           size_text(options.width, options.height));
    }
    return at;
}

void write_report(const Options& options, std::int64_t exec_ns, const Motion& run, const AtClose& at_close,
                  const Unmapped& unmapped, const Ending& ending)
{
    // Frames inside the pointer-motion window give the rate and intervals.
    std::vector<double> intervals_ms;
    for (std::size_t i = run.sized_frame + 1; i < run.frames.size(); ++i) {
        if (run.frames[i] <= run.end) {
            intervals_ms.push_back(static_cast<double>(run.frames[i] - run.frames[i - 1]) / 1e6);
        }
    }
    const auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const rusage& usage = ending.exit.usage;
    const std::string& status = at_close.status;

    std::ofstream out(options.out_path);
    out.precision(9);
    out << "{\n";
    out << "  \"exit_status\": " << (ending.exit.exited ? ending.exit.status : -1) << ",\n";
    out << "  \"exec_to_create_ms\": " << (run.created_ns - exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_map_ms\": " << (run.mapped_ns - exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_first_frame_ms\": " << (run.frames.front() - exec_ns) / 1e6 << ",\n";
    out << "  \"exec_to_exit_s\": " << (ending.exit_ns - exec_ns) / 1e9 << ",\n";
    out << "  \"close_to_exit_ms\": " << (ending.exit_ns - ending.close_ns) / 1e6 << ",\n";
    out << "  \"cpu_user_s\": " << seconds_of(usage.ru_utime) << ",\n";
    out << "  \"cpu_sys_s\": " << seconds_of(usage.ru_stime) << ",\n";
    out << "  \"cpu_s\": " << seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime) << ",\n";
    out << "  \"cpu_to_first_frame_s\": " << run.first_frame_cpu_ns / 1e9 << ",\n";
    // From the first frame at the size, which is the first frame when the
    // window opened at it.
    out << "  \"cpu_first_frame_to_close_s\": " << (run.end_cpu_ns - run.sized_frame_cpu_ns) / 1e9 << ",\n";
    out << "  \"motion_s\": " << (run.end - run.start) / 1e9 << ",\n";
    out << "  \"ru_maxrss_kb\": " << usage.ru_maxrss << ",\n";
    out << "  \"vm_hwm_kb\": " << status_kb(status, "VmHWM:") << ",\n";
    out << "  \"vm_rss_kb\": " << status_kb(status, "VmRSS:") << ",\n";
    out << "  \"threads\": " << status_kb(status, "Threads:") << ",\n";
    out << "  \"voluntary_switches\": " << usage.ru_nvcsw << ",\n";
    out << "  \"involuntary_switches\": " << usage.ru_nivcsw << ",\n";
    out << "  \"minor_faults\": " << usage.ru_minflt << ",\n";
    out << "  \"window_visual\": " << run.visual_id << ",\n";
    out << "  \"window_depth\": " << run.window_depth << ",\n";
    out << "  \"mapped_width\": " << run.mapped_width << ",\n";
    out << "  \"mapped_height\": " << run.mapped_height << ",\n";
    // The drawable's size in the frame the motion started at, and the
    // window's once it was over.
    out << "  \"width_at_motion_start\": " << run.sized_width << ",\n";
    out << "  \"height_at_motion_start\": " << run.sized_height << ",\n";
    out << "  \"width_at_close\": " << at_close.width << ",\n";
    out << "  \"height_at_close\": " << at_close.height << ",\n";
    out << "  \"resized\": " << (run.resized_ns != 0 ? "true" : "false") << ",\n";
    out << "  \"resize_to_frame_ms\": "
        << (run.resized_ns != 0 ? (run.frames[run.sized_frame] - run.resized_ns) / 1e6 : -1.0) << ",\n";
    out << "  \"frames_before_size\": " << run.sized_frame << ",\n";
    out << "  \"damage_reports\": " << run.damage_reports << ",\n";
    out << "  \"frames\": " << run.frames.size() << ",\n";
    out << "  \"pointer_moves\": " << run.moves << ",\n";
    out << "  \"unmapped_s\": " << options.unmapped_seconds << ",\n";
    out << "  \"unmapped_cpu_s\": " << unmapped.cpu_s << ",\n";
    out << "  \"remap_to_frame_ms\": " << unmapped.remap_to_frame_ms << ",\n";
    out << "  \"frame_intervals_ms\": [";
    for (std::size_t i = 0; i < intervals_ms.size(); ++i) {
        out << (i ? ", " : "") << intervals_ms[i];
    }
    out << "],\n";
    out << "  \"shared_libraries\": [";
    std::size_t i = 0;
    for (const std::string& library : at_close.libraries) {
        out << (i++ ? ", " : "") << '"' << library << '"';
    }
    out << "]\n}\n";
}

int probe(const Options& options)
{
    Display* display = prepare_display(options);
    SpawnOptions spawn;
    spawn.inherit_output = true;
    if (options.preload != nullptr) {
        spawn.env["LD_PRELOAD"] = options.preload;
    }
    Process program = Process::start({options.program}, spawn);
    const Motion run = run_motion(display, options, program);
    const Window window = watch.window;
    // Read /proc while the process still runs.
    const AtClose at_close = read_at_close(display, window, options, program.pid());
    const Unmapped unmapped = options.unmapped_seconds > 0.0
                                  ? measure_unmapped(display, window, options.unmapped_seconds, program)
                                  : Unmapped{};
    if (options.preload != nullptr) {
        program.signal_group(SIGUSR2);
        // The shim writes its report at the next pacing sleep.
        usleep(200'000);
    }
    const Ending ending = close_and_wait(display, window, program);
    XCloseDisplay(display);
    write_report(options, program.exec_ns(), run, at_close, unmapped, ending);
    return ending.reaped ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: zb_process_probe <program> <seconds> <out.json> "
                             "[--preload <shim.so> | --unmapped <seconds>] [--size <width>x<height>] "
                             "[--xft-dpi <dpi>]\n");
        return 2;
    }
    try {
        return probe(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zb_process_probe: %s\n", failure.what());
        return 2;
    }
}
