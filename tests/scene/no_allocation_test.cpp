// Counts every global operator new in this test binary to prove that the
// per-frame physics step allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "scene/ball_table.hpp"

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

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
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
