#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kit/png_io.hpp"

namespace {

// A file name no other test process uses.
std::filesystem::path temporary_path(const std::string& name)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           ("zb_png_io_" + std::to_string(::getpid()) + "_" + test->name() + "_" + name);
}

// 3 x 2, not square, every byte different, with translucent pixels: a
// swapped width and height, a dropped row or a lost alpha all show.
RgbaImage fixture()
{
    RgbaImage image{3, 2, {}};
    for (int i = 0; i < 3 * 2 * 4; ++i) {
        image.rgba.push_back(static_cast<std::uint8_t>(7 + i * 10));
    }
    return image;
}

} // namespace

TEST(PngIo, WrittenFileReadsBackToTheSamePixels)
{
    const auto path = temporary_path("round_trip.png");
    std::string error;
    ASSERT_TRUE(write_png(path, fixture(), error)) << error;
    const auto read = read_png(path, error);
    std::filesystem::remove(path);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->height, 2);
    EXPECT_EQ(read->rgba, fixture().rgba);
}

TEST(PngIo, WriteRefusesPixelDataOfTheWrongLength)
{
    RgbaImage image = fixture();
    image.rgba.pop_back();
    const auto path = temporary_path("short.png");
    std::string error;
    EXPECT_FALSE(write_png(path, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PngIo, ReadReportsMissingAndBrokenFiles)
{
    std::string error;
    EXPECT_FALSE(read_png(temporary_path("missing.png"), error).has_value());
    EXPECT_FALSE(error.empty());

    const auto broken = temporary_path("broken.png");
    std::ofstream(broken) << "not a PNG file at all";
    error.clear();
    EXPECT_FALSE(read_png(broken, error).has_value());
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(broken);
}

TEST(PngIo, EnlargeNearestRepeatsEachPixelAsABlock)
{
    // 2 x 1 -> 4 x 2: pixel A fills the left 2 x 2 block, B the right one.
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const RgbaImage big = enlarge_nearest(2, 1, pixels, 2);
    EXPECT_EQ(big.width, 4);
    EXPECT_EQ(big.height, 2);
    const std::vector<std::uint8_t> expected = {
        1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8,
    };
    EXPECT_EQ(big.rgba, expected);
}
