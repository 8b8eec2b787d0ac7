// Physical pixels, as the server reports them, to the logical pixels the
// frame loop sees: the drawing area's size and the pointer's position.

#include <gtest/gtest.h>

#include "shell/logical_pixels.hpp"

TEST(LogicalPixels, SizesAndPositionsAreDividedByTheScaleEachAxisItsOwn)
{
    struct Case {
        const char* name;
        float scale;
        int x; // a width or a pointer's x
        int y;
        float logical_x;
        float logical_y;
    };
    const Case cases[] = {
        {"scale 1: as the server says", 1.0f, 800, 600, 800.0f, 600.0f},
        {"scale 2 (192 dpi)", 2.0f, 1000, 700, 500.0f, 350.0f},
        {"scale 2, odd ones to halves", 2.0f, 301, 201, 150.5f, 100.5f},
        {"scale 1.25 (120 dpi)", 1.25f, 40, 60, 32.0f, 48.0f},
        {"scale 0.5 (48 dpi) enlarges", 0.5f, 640, 480, 1280.0f, 960.0f},
    };
    for (const Case& c : cases) {
        const AreaSize area = logical_area(c.x, c.y, c.scale);
        EXPECT_EQ(area.width, c.logical_x) << c.name;
        EXPECT_EQ(area.height, c.logical_y) << c.name;
        const PointerPosition pointer = logical_pointer(c.x, c.y, c.scale);
        EXPECT_EQ(pointer.x, c.logical_x) << c.name;
        EXPECT_EQ(pointer.y, c.logical_y) << c.name;
    }
}

TEST(LogicalPixels, APointerOutsideTheWindowStaysOutside)
{
    const PointerPosition pointer = logical_pointer(-10, -4, 0.5f);
    EXPECT_EQ(pointer.x, -20.0f);
    EXPECT_EQ(pointer.y, -8.0f);
}
