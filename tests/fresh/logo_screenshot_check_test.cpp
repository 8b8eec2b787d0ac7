/*
 * Runs check_logo_screenshot on one real screenshot as it is, then on copies each spoiled in a
 * single way. The untouched picture must give an empty string. Each fault must give a message
 * containing its own reason text, so a rejection at a different step of the check fails the test.
 * Every test reads the file afresh, so one fault's edits never reach another.
 */
#include "logo_screenshot_check.hpp"

#include <gtest/gtest.h>

#include "named_cases.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace {

// A failed read is recorded as a non-fatal failure, since a function that returns a value cannot
// use the fatal macros. The 0 x 0 image then returned is rejected as too small before any pixel is
// read.
RgbaImage readme_screenshot()
{
    std::string error;
    auto image = read_png(ZB_README_SCREENSHOT, error);
    if (!image) {
        ADD_FAILURE() << ZB_README_SCREENSHOT << ": " << error;
        return {0, 0, {}};
    }
    return *image;
}

// Passes a pointer to each pixel's red byte, so p[0] to p[2] are the colour and p[3] is alpha. An
// empty image makes no calls.
void for_each_pixel(RgbaImage& image, const std::function<void(std::uint8_t*)>& change)
{
    for (std::size_t at = 0; at + 4 <= image.rgba.size(); at += 4) {
        change(&image.rgba[at]);
    }
}

struct Fault {
    const char* name;
    std::function<void(RgbaImage&)> apply;
    // Part of the expected message. Read through GetParam(), which cppcheck
    // does not follow.
    // cppcheck-suppress unusedStructMember
    const char* reason;
};

ZB_PRINT_CASE_AS_ITS_NAME(Fault)

class LogoScreenshotFaults : public testing::TestWithParam<Fault> {};

} // namespace

TEST(LogoScreenshotCheck, AcceptsTheSettledLogo)
{
    EXPECT_EQ(check_logo_screenshot(readme_screenshot()), "");
}

TEST_P(LogoScreenshotFaults, AreRejected)
{
    RgbaImage image = readme_screenshot();
    GetParam().apply(image);
    EXPECT_NE(check_logo_screenshot(image).find(GetParam().reason), std::string::npos)
        << check_logo_screenshot(image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogoScreenshotFaults,
    testing::Values(Fault{"blank_window",
                          [](RgbaImage& image) {
                              for_each_pixel(image, [](std::uint8_t* p) { p[0] = p[1] = p[2] = 255; });
                          },
                          "coloured pixels"},
                    Fault{"black_window",
                          [](RgbaImage& image) {
                              for_each_pixel(image, [](std::uint8_t* p) { p[0] = p[1] = p[2] = 0; });
                          },
                          "is not white"},
                    Fault{"one_grey_corner_pixel",
                          [](RgbaImage& image) {
                              // The last pixel is the bottom right one, in the last corner
                              // checked; 254 is one step off the exact 255 required.
                              const std::size_t last = image.rgba.size() - 4;
                              image.rgba[last] = image.rgba[last + 1] = image.rgba[last + 2] = 254;
                          },
                          "is not white"},
                    Fault{"only_blue_balls",
                          [](RgbaImage& image) {
                              for_each_pixel(image, [](std::uint8_t* p) {
                                  // Greys and white are left alone, so the corners still pass. The
                                  // rest becomes blue (230 - 40 = 190, over the limit of 80),
                                  // leaving one colour family of four.
                                  if (p[0] != p[1] || p[1] != p[2]) {
                                      p[0] = 40;
                                      p[1] = 80;
                                      p[2] = 230;
                                  }
                              });
                          },
                          "colours"},
                    Fault{"logo_off_centre",
                          [](RgbaImage& image) { // moved 300 px to the left, white behind it
                              const int shift = 300;
                              for (int y = 0; y < image.height; ++y) {
                                  for (int x = 0; x < image.width; ++x) {
                                      const std::size_t to = (static_cast<std::size_t>(y) *
                                                                  static_cast<std::size_t>(image.width) +
                                                              static_cast<std::size_t>(x)) *
                                                             4;
                                      const std::size_t from = to + static_cast<std::size_t>(shift) * 4;
                                      // Copying in place works because the source lies ahead of
                                      // the target and x ascends. Without this guard the row's end
                                      // would take pixels from the next row.
                                      const bool inside = x + shift < image.width;
                                      for (int c = 0; c < 3; ++c) {
                                          image.rgba[to + c] = inside ? image.rgba[from + c] : 255;
                                      }
                                  }
                              }
                          },
                          "where the logo should be"},
                    Fault{"too_small",
                          [](RgbaImage& image) {
                              // 100 is below the least width, 360 + 2 * 16 = 392.
                              image = {100, 100, std::vector<std::uint8_t>(std::size_t{100} * 100 * 4, 255)};
                          },
                          "too small"}),
    by_case_name);
