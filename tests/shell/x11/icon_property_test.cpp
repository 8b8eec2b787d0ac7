// The _NET_WM_ICON value: sizes, then ARGB pixels, one per unsigned long.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "shell/x11/icon_property.hpp"

TEST(IconProperty, OneImageIsSizeThenArgbPixelsInRowOrder)
{
    // 2 x 1: an opaque red-ish pixel, then a half-transparent blue-ish one.
    constexpr std::array<std::uint8_t, 8> rgba = {0x11, 0x22, 0x33, 0xff, 0xa0, 0xb0, 0xc0, 0x80};
    const IconImage images[] = {{2, 1, rgba}};
    const IconProperty property = pack_icon_property(images);
    EXPECT_EQ(property.refused, -1);
    EXPECT_EQ(property.values, (std::vector<unsigned long>{2, 1, 0xff112233ul, 0x80a0b0c0ul}));
}

// Alpha lands in bits 24 to 31, so any alpha of 0x80 or more sets bit 31. Built in a signed 32-bit
// int, 0xfe000000 would be negative and fill the upper half of a 64-bit long with ones.
TEST(IconProperty, EachPixelInItsOwnLongWithNothingAboveBit31)
{
    // The format-32 property takes one long per value: a pixel must not be
    // packed two to a 64-bit long, nor sign-extended from bit 31.
    constexpr std::array<std::uint8_t, 8> rgba = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0xfe};
    const IconImage images[] = {{1, 2, rgba}};
    const IconProperty property = pack_icon_property(images);
    ASSERT_EQ(property.values.size(), 4u);
    EXPECT_EQ(property.values[2], 0xfffffffful);
    EXPECT_EQ(property.values[3], 0xfe000000ul);
}

// The second image's width and height come directly after the first one's last pixel, with no
// separator or padding: 2 + 1 values, then 2 + 4. The bytes 40, 41, 42, 43 become 0x2b28292a,
// alpha first.
TEST(IconProperty, TwoImagesFollowEachOther)
{
    constexpr std::array<std::uint8_t, 4> one = {1, 2, 3, 4};
    constexpr std::array<std::uint8_t, 16> two = {10, 11, 12, 13, 20, 21, 22, 23,
                                                  30, 31, 32, 33, 40, 41, 42, 43};
    const IconImage images[] = {{1, 1, one}, {2, 2, two}};
    const IconProperty property = pack_icon_property(images);
    EXPECT_EQ(property.refused, -1);
    EXPECT_EQ(property.values, (std::vector<unsigned long>{1, 1, 0x04010203ul, 2, 2, 0x0d0a0b0cul,
                                                           0x17141516ul, 0x211e1f20ul, 0x2b28292aul}));
}

// An image needs exactly width * height * 4 bytes. The result names the refused image by its
// index, and -1 means that none was refused.
TEST(IconProperty, AnImageWhoseDataDoesNotMatchItsSizeIsRefused)
{
    constexpr std::array<std::uint8_t, 16> data{};
    const std::span<const std::uint8_t> all(data);
    struct Case {
        const char* name;
        std::vector<IconImage> images;
        int refused;
    };
    // Two rows have a matching byte count and must still be refused. Zero width needs 0 bytes and
    // gets 0; -2 times -2 is 4 pixels, which is just the 16 bytes supplied. So the sign of each
    // side has to be checked apart from the product.
    const Case cases[] = {
        {"short by one byte", {{2, 2, all.first(15)}}, 0},
        {"one byte too many", {{1, 3, all.first(13)}}, 0},
        {"the second of two", {{1, 1, all.first(4)}, {2, 2, all.first(12)}}, 1},
        {"no data", {{2, 2, {}}}, 0},
        {"zero width", {{0, 4, {}}}, 0},
        {"negative size", {{-2, -2, all}}, 0},
        {"all well", {{1, 1, all.first(4)}, {2, 2, all}}, -1},
        {"no images: no property", {}, -1},
    };
    for (const Case& c : cases) {
        const IconProperty property = pack_icon_property(c.images);
        EXPECT_EQ(property.refused, c.refused) << c.name;
        // One bad image drops the whole value, including the good image that came before it.
        if (c.refused >= 0) {
            EXPECT_TRUE(property.values.empty()) << c.name;
        }
    }
}
