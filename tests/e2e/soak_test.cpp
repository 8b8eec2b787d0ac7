// The soak: a minute or more of random pointer motion, button presses and
// resizes (down to 1x1 and past 4096 wide). The program must keep drawing,
// keep its memory flat, raise no GL error, and afterwards show the logo at
// rest, pixel for pixel. Label soak; scripts/test.sh runs it against a plain
// Debug build (the plain-debug preset): debug builds print "GL error 0x...." for
// every error glGetError reports, and, unlike a sanitizer build, allocate
// with the C library's malloc, whose resident size is what a user sees.
//
// ZB_SOAK_SECONDS (at least 60, the default) makes it longer; ZB_SOAK_SEED
// replays another run's input, whose seed the test prints first.

#include "program_support.hpp"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness/artifacts.hpp"
#include "kit/clock.hpp"

namespace e2e {
namespace {

constexpr std::uint32_t default_seed = 20240611;
constexpr long default_seconds = 60;

struct Size {
    int width;
    int height;
};

// Room for the largest size and for the pointer to leave the window.
constexpr int screen_width = 5000;
constexpr int screen_height = 1200;
// Past 4096 wide, a common cap on GL buffer sizes (llvmpipe's is 16384).
constexpr Size largest{4500, 1100};
// Every round visits these, and random sizes between them.
constexpr Size every_round[] = {{1, 1}, {10, 10}, largest};
constexpr int random_sizes_per_round = 7;
constexpr auto round_length = std::chrono::seconds(10);
// Each size is held this long, so that frames are drawn at it: a round
// is the sizes one after the other.
constexpr auto hold = std::chrono::seconds(1);
static_assert(hold * (std::size(every_round) + random_sizes_per_round) == round_length);
constexpr auto action_interval = std::chrono::milliseconds(20);
constexpr auto sample_interval = std::chrono::milliseconds(250);

// The memory bound. RSS is sampled every 250 ms and compared like with
// like: every 20 s window holds at least one whole round, so at least one
// visit to the largest size, whose buffers (llvmpipe's colour buffer and
// the image it is shown through, about 20 MB at 4500x1100) dominate any
// other change. The warm-up window starts when the largest size is first
// reached, the driver having made its largest buffers; the last 20 s of the
// run must not peak higher than the warm-up did, but for a slack. Measured
// on Debian 12 (Mesa 22.3, llvmpipe) over six 60 s runs (seeds 1-4, the
// default twice) and one 600 s run: the peak at the largest size was
// 107020-107144 KiB in every run, the last window's peak minus the
// warm-up's from -368 to +48 KiB, and the 600 s run's peak per minute never
// above 107144 KiB.
// 2 MiB is five times that spread; it still catches one lost buffer of any
// size past 730x730, or 4 KiB lost per frame within a minute's run (tried:
// 3.1 MB of growth, the two windows' peaks being some 25 s apart), and
// about 120 bytes a frame over 600 s.
constexpr auto compare_window = std::chrono::seconds(20);
constexpr long slack_kib = 2 * 1024;

// A whole number from the environment within [low, high]; fallback when
// unset. Anything else stops the test: a mistyped value should not pass
// as the default.
long number_from_env(const char* name, long fallback, long low, long high)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "%s=%s: want a whole number from %ld to %ld\n", name, text, low, high);
        std::exit(2);
    }
    return value;
}

// VmRSS in KiB; -1 when the process is gone.
long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The program reports GL errors only when built without NDEBUG; against a
// release build the check for them could not fail. It is built in the same
// tree as this test, with the same build type, so this test's own NDEBUG
// tells (another build named by ZB_E2E_PROGRAM must be of that type too).
#ifdef NDEBUG
constexpr bool program_reports_gl_errors = false;
#else
constexpr bool program_reports_gl_errors = true;
#endif

// mt19937's output is the same everywhere, unlike the standard
// distributions', so a seed replays the same input on any toolchain.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    // Uniform enough in [low, high] for ranges this small.
    int roll(int low, int high)
    {
        return low + static_cast<int>(engine_() % static_cast<std::uint32_t>(high - low + 1));
    }

  private:
    std::mt19937 engine_;
};

// No frame for this long is a hang, even at the largest size under load.
std::chrono::milliseconds stall_limit()
{
    return scaled(10s);
}

struct Sample {
    double seconds;
    long rss_kib;
    Size size;
};

class Soak {
  public:
    Soak(Session& session, Window window, std::uint32_t seed)
        : session_(session), window_(window), dice_(seed)
    {
    }

    // One round: the sizes in a random order, with input throughout.
    // Returns false (having failed the test) when the program stops.
    bool round()
    {
        std::vector<Size> sizes(std::begin(every_round), std::end(every_round));
        for (int i = 0; i < random_sizes_per_round; ++i) {
            sizes.push_back({dice_.roll(1, largest.width), dice_.roll(1, largest.height)});
        }
        for (std::size_t i = sizes.size() - 1; i > 0; --i) {
            std::swap(sizes[i], sizes[static_cast<std::size_t>(dice_.roll(0, static_cast<int>(i)))]);
        }
        for (const Size& size : sizes) {
            resize_window(session_.x(), window_, size.width, size.height);
            size_ = size;
            if (size.width == largest.width && size.height == largest.height && !largest_reached_) {
                largest_reached_ = elapsed();
            }
            const auto until = monotonic_now() + hold;
            while (monotonic_now() < until) {
                act();
                if (!check()) {
                    return false;
                }
                std::this_thread::sleep_for(action_interval);
            }
        }
        return true;
    }

    // Lets go of every button still held.
    void release_all()
    {
        for (unsigned button = 1; button <= 3; ++button) {
            if (held_[button]) {
                release_button(session_.x(), button);
                held_[button] = false;
            }
        }
    }

    const std::vector<Sample>& samples() const { return samples_; }
    std::optional<double> largest_reached() const { return largest_reached_; }
    double elapsed() const { return std::chrono::duration<double>(monotonic_now() - start_).count(); }

  private:
    // Motion mostly; now and then a button 1-3 goes down or up, or the wheel
    // turns (buttons 4 and 5). A held button keeps the pointer reported
    // outside the window too.
    void act()
    {
        Display* dpy = session_.x();
        const int choice = dice_.roll(0, 99);
        if (choice < 45) {
            // Anywhere in the window, where the logo is.
            move_pointer(dpy, dice_.roll(0, size_.width - 1), dice_.roll(0, size_.height - 1));
        } else if (choice < 70) {
            // Around the window's centre, so the balls keep fleeing.
            move_pointer(dpy, std::clamp(size_.width / 2 + dice_.roll(-250, 250), 0, screen_width - 1),
                         std::clamp(size_.height / 2 + dice_.roll(-120, 120), 0, screen_height - 1));
        } else if (choice < 85) {
            move_pointer(dpy, dice_.roll(0, screen_width - 1), dice_.roll(0, screen_height - 1));
        } else if (choice < 95) {
            const auto button = static_cast<unsigned>(dice_.roll(1, 3));
            if (held_[button]) {
                release_button(dpy, button);
            } else {
                press_button(dpy, button);
            }
            held_[button] = !held_[button];
        } else {
            const auto wheel = static_cast<unsigned>(dice_.roll(4, 5));
            press_button(dpy, wheel);
            release_button(dpy, wheel);
        }
    }

    // Every sample_interval: the program runs, draws, and has said nothing.
    bool check()
    {
        const auto now = monotonic_now();
        if (now - last_sample_ < sample_interval) {
            return true;
        }
        last_sample_ = now;
        if (const auto exit = session_.program().poll()) {
            ADD_FAILURE() << "the program ended at " << elapsed() << " s, at " << size_.width << "x"
                          << size_.height << ": " << exit->describe()
                          << "; stderr: " << session_.stderr_text();
            return false;
        }
        const long rss = resident_kib(session_.program().pid());
        samples_.push_back({elapsed(), rss, size_});
        const int frames = session_.frames().sync_frames();
        if (frames > frames_) {
            frames_ = frames;
            last_frame_ = now;
            last_frame_size_ = size_;
        } else if (now - last_frame_ > stall_limit()) {
            ADD_FAILURE() << "no frame for " << std::chrono::duration<double>(now - last_frame_).count()
                          << " s, since one seen at " << last_frame_size_.width << "x"
                          << last_frame_size_.height << " (now " << size_.width << "x" << size_.height << ", "
                          << elapsed() << " s in)";
            return false;
        }
        const std::string err = session_.stderr_text();
        if (!err.empty()) {
            ADD_FAILURE() << "the program wrote to stderr by " << elapsed() << " s (at " << size_.width << "x"
                          << size_.height << "):\n"
                          << err;
            return false;
        }
        return true;
    }

    Session& session_;
    Window window_;
    Dice dice_;
    Size size_{800, 600};
    bool held_[4] = {};
    const std::chrono::nanoseconds start_ = monotonic_now();
    std::chrono::nanoseconds last_sample_{};
    std::chrono::nanoseconds last_frame_ = monotonic_now();
    int frames_ = 0;
    Size last_frame_size_{800, 600};
    std::vector<Sample> samples_;
    std::optional<double> largest_reached_;
};

long peak_between(const std::vector<Sample>& samples, double from, double to)
{
    long peak = -1;
    for (const Sample& s : samples) {
        if (s.seconds >= from && s.seconds <= to) {
            peak = std::max(peak, s.rss_kib);
        }
    }
    return peak;
}

TEST(Soak, RandomPointerButtonsAndResizes)
{
    const auto seed =
        static_cast<std::uint32_t>(number_from_env("ZB_SOAK_SEED", default_seed, 0, UINT32_MAX));
    const long seconds = number_from_env("ZB_SOAK_SECONDS", default_seconds, default_seconds, 7 * 24 * 3600);
    std::printf("soak: seed %u (replay with ZB_SOAK_SEED=%u), %ld s\n", seed, seed, seconds);
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(seed));
    ASSERT_TRUE(program_reports_gl_errors)
        << program_path()
        << " does not report GL errors: the soak needs a build without NDEBUG (the plain-debug preset)";

    Launch launch;
    launch.screen = {screen_width, screen_height, true};
    Session session(launch);
    const Window w = session.window();
    ASSERT_NE(w, None);
    ASSERT_TRUE(session.frames().wait_until_frame(3, time_for_frames(3)));

    Soak soak(session, w, seed);
    const long rounds = (seconds + round_length.count() - 1) / round_length.count();
    for (long r = 0; r < rounds; ++r) {
        ASSERT_TRUE(soak.round()) << "in round " << r + 1 << " of " << rounds << " (seed " << seed << ")";
    }
    soak.release_all();

    // The record, for the report and for a failure.
    const double end = soak.elapsed();
    {
        std::ofstream csv(artifact_path("rss.csv"));
        csv << "seconds,rss_kib,width,height\n";
        for (const Sample& s : soak.samples()) {
            csv << s.seconds << "," << s.rss_kib << "," << s.size.width << "," << s.size.height << "\n";
        }
    }
    ASSERT_TRUE(soak.largest_reached());
    const double warm_from = *soak.largest_reached();
    const long warm_peak = peak_between(soak.samples(), warm_from, warm_from + compare_window.count());
    const long last_peak = peak_between(soak.samples(), end - compare_window.count(), end);
    std::printf("soak: %zu RSS samples over %.1f s; peak %ld KiB from %.1f s (largest size first reached) to "
                "%.1f s, peak %ld KiB over the last %lld s; bound %ld KiB\n",
                soak.samples().size(), end, warm_peak, warm_from, warm_from + compare_window.count(),
                last_peak, static_cast<long long>(compare_window.count()), warm_peak + slack_kib);
    std::fflush(stdout);
    EXPECT_LE(last_peak, warm_peak + slack_kib)
        << "resident memory grew: samples in " << artifact_path("rss.csv") << " (seed " << seed << ")";

    // Back to the first size with the pointer parked far away: pressed on
    // the window, dragged out and let go there, so the program's last sight
    // of it is far from the logo.
    resize_window(session.x(), w, 800, 600);
    move_pointer(session.x(), 400, 300);
    press_button(session.x(), 1);
    move_pointer(session.x(), screen_width - 100, screen_height - 50);
    release_button(session.x(), 1);
    const View view = view_at_scale(800, 600, 1.0f);
    ASSERT_GE(nearest_home(view, screen_width - 100.0f, screen_height - 50.0f), pointer_reach);

    // The balls settle from wherever the soak left them: wait for the logo
    // at rest, then see that it stays so.
    const Image at_home = home_logo(view);
    std::optional<DamageProbe::Frame> frame;
    const auto deadline = monotonic_now() + scaled(60s);
    int at_rest = 0;
    while (at_rest < 10 && monotonic_now() < deadline) {
        frame = next_frame(session);
        ASSERT_TRUE(frame) << "no frame after the soak";
        at_rest = compare(at_home, frame->image).pixels == 0 ? at_rest + 1 : 0;
    }
    ASSERT_TRUE(frame);
    EXPECT_TRUE(is_home_logo(*frame, view, "after the soak")) << "seed " << seed;

    // And it still closes cleanly, having said nothing all along.
    const auto closed = monotonic_now();
    send_delete_window(session.x(), w);
    EXPECT_TRUE(run_ends(session, clean_end, {closed, scaled(5s), "WM_DELETE_WINDOW"}));
}

} // namespace
} // namespace e2e
