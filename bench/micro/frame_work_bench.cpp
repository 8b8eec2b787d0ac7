// Micro-benchmarks of the program's own per-frame work: the physics step,
// the frame's vertex data (the renderer's CircleBatch, exactly as it is
// filled each frame) and the whole frame body through run_frame, with a
// shell that only batches and a clock that never sleeps. No X, no GL.

#include <benchmark/benchmark.h>

#include <chrono>

#include "frame/batch_shell.hpp"
#include "frame_loop.hpp"
#include "shell/render/circle_mesh.hpp"

namespace {

constexpr float area_width = 800.0f;
constexpr float area_height = 600.0f;
// The logo is centred: its 360 x 130 box spans x 220..580, y 235..365.
constexpr float logo_centre_x = 400.0f;
constexpr float logo_centre_y = 300.0f;
// Farther than 150 px from every ball: nothing flees.
constexpr float far_x = 5000.0f;
constexpr float far_y = 5000.0f;

// The renderer reserves room for this many circles at start.
constexpr std::size_t reserved_circles = 128;

// The real clock, except that the pacing sleep is skipped: the benchmark
// measures the work, not the wait.
struct NoSleepClock {
    std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds) const {}
};

// A scene that has popped in and, with the pointer at (x, y), been running
// for a second, as it would be in the middle of a session.
PointCollection running_scene(float x, float y)
{
    PointCollection scene = create_zintar_balls(area_width, area_height);
    scene.mouse_pos = {x, y, 0.0f};
    for (int frame = 0; frame < 33; ++frame) {
        scene.update();
    }
    return scene;
}

void fill_batch(CircleBatch& batch, const PointCollection& scene)
{
    clear_circles(batch);
    for (const Point& ball : scene.points) {
        add_circle(batch, ball.current_pos.x, ball.current_pos.y, ball.radius, ball.color);
    }
}

void BM_Update(benchmark::State& state, float x, float y)
{
    PointCollection scene = running_scene(x, y);
    for (auto _ : state) {
        scene.update();
        benchmark::DoNotOptimize(scene.points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.points.size()));
}
BENCHMARK_CAPTURE(BM_Update, pointer_far, far_x, far_y);
BENCHMARK_CAPTURE(BM_Update, pointer_in_logo, logo_centre_x, logo_centre_y);

void BM_VertexData(benchmark::State& state)
{
    const PointCollection scene = running_scene(logo_centre_x, logo_centre_y);
    CircleBatch batch;
    reserve_circles(batch, reserved_circles);
    for (auto _ : state) {
        fill_batch(batch, scene);
        benchmark::DoNotOptimize(batch.storage.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.points.size()));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(batch_vertices(batch).size_bytes()));
}
BENCHMARK(BM_VertexData);

void BM_UpdateAndVertexData(benchmark::State& state, float x, float y)
{
    PointCollection scene = running_scene(x, y);
    CircleBatch batch;
    reserve_circles(batch, reserved_circles);
    for (auto _ : state) {
        scene.update();
        fill_batch(batch, scene);
        benchmark::DoNotOptimize(batch.storage.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_UpdateAndVertexData, pointer_far, far_x, far_y);
BENCHMARK_CAPTURE(BM_UpdateAndVertexData, pointer_in_logo, logo_centre_x, logo_centre_y);

// The frame body exactly as the program runs it (re-centring check, pointer,
// clear, physics, 65 circles, pacing arithmetic), without the sleep.
void BM_FrameBody(benchmark::State& state, float x, float y)
{
    FrameLoop loop;
    BatchShell shell;
    shell.pointer = {x, y};
    reserve_circles(shell.batch, reserved_circles);
    NoSleepClock clock;
    for (int frame = 0; frame < 33; ++frame) {
        run_frame(loop, shell, clock);
    }
    for (auto _ : state) {
        run_frame(loop, shell, clock);
        benchmark::DoNotOptimize(shell.batch.storage.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_FrameBody, pointer_far, far_x, far_y);
BENCHMARK_CAPTURE(BM_FrameBody, pointer_in_logo, logo_centre_x, logo_centre_y);

void BM_CreateZintarBalls(benchmark::State& state)
{
    for (auto _ : state) {
        PointCollection scene = create_zintar_balls(area_width, area_height);
        benchmark::DoNotOptimize(scene.points.data());
    }
}
BENCHMARK(BM_CreateZintarBalls);

} // namespace

BENCHMARK_MAIN();
