// Counts every global operator new in this test binary to prove that the
// per-frame physics step, and the whole frame body with the renderer's
// vertex batching, allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "frame/batch_shell.hpp"
#include "frame_loop.hpp"
#include "scene/ball_table.hpp"
#include "shell/render/circle_mesh.hpp"

namespace {
std::atomic<long> allocations{0};
}

// The replacements below count allocations; they must get memory without
// going through operator new themselves, hence malloc and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Every other form too, so that whatever allocates (GoogleTest 1.15 uses the
// nothrow form) is counted and freed by the same allocator: under
// AddressSanitizer a form left out would come from its allocator and be
// freed by free() here, which it reports as a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
// NOLINTEND(cppcoreguidelines-no-malloc)

TEST(NoAllocation, UpdateAllocatesNothing)
{
    PointCollection scene = create_zintar_balls(800.0f, 600.0f);
    const long before_counting = allocations.load();
    EXPECT_GE(before_counting, 1) << "the counting hook is not in use";

    const long before = allocations.load();
    for (int step = 0; step < 300; ++step) {
        scene.mouse_pos = {static_cast<float>(step * 3), 300.0f, 0.0f};
        scene.update();
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

namespace {

struct ClockWithoutSleep {
    std::chrono::steady_clock::time_point time{std::chrono::seconds(1)};
    std::chrono::steady_clock::time_point now()
    {
        time += std::chrono::milliseconds(1);
        return time;
    }
    void sleep_for(std::chrono::nanoseconds duration) { time += duration; }
};

} // namespace

TEST(NoAllocation, FrameBodyAndItsVertexDataAllocateNothingAfterTheFirstFrame)
{
    FrameLoop loop;
    BatchShell shell;
    reserve_circles(shell.batch, 128); // as the renderer does at start
    ClockWithoutSleep clock;
    run_frame(loop, shell, clock); // creates the scene
    ASSERT_EQ(circle_count(shell.batch), ball_count);

    const long before = allocations.load();
    for (int frame = 0; frame < 300; ++frame) {
        shell.pointer = {static_cast<float>(frame * 3), 300.0f};
        if (frame == 150) {
            shell.size = {1024.0f, 700.0f}; // a resize re-centres the logo
        }
        run_frame(loop, shell, clock);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(circle_count(shell.batch), ball_count);
}
