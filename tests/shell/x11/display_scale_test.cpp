#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <optional>
#include <string_view>

#include "shell/x11/display_scale.hpp"

namespace {

struct DpiCase {
    std::string_view text;
    std::optional<float> scale;
};

} // namespace

TEST(DisplayScale, FromXftDpiText)
{
    const DpiCase cases[] = {
        {"96", 1.0f},
        {"192", 2.0f},
        {"144", 1.5f},
        {"144.5", static_cast<float>(144.5 / 96.0)},
        {"120  ", 1.25f},
        {"  120  ", 1.25f},
        {"\t120\n", 1.25f},
        {"+120", 1.25f},
        {"1e2", static_cast<float>(100.0 / 96.0)},
        // Any size is honoured exactly: no clamp.
        {"480", 5.0f},
        {"40", 0.41666666f},
        {"144.5", 1.50520837f},
        {"1", static_cast<float>(1.0 / 96.0)},
        {"24", 0.25f},
        {"1000", static_cast<float>(1000.0 / 96.0)},
        {"100000", static_cast<float>(100000.0 / 96.0)},
        {"1e30", static_cast<float>(1e30 / 96.0)},
        // At the edges of what the program can draw with: 65535 / scale and
        // 65535 * scale must both stay finite floats.
        {"1.849e-32", static_cast<float>(1.849e-32 / 96.0)},
        {"1.8e-32", std::nullopt}, // 65535 / scale overflows
        {"1e-300", std::nullopt},  // the scale rounds to 0
        {"4.98e35", static_cast<float>(4.98e35 / 96.0)},
        {"4.985e35", std::nullopt}, // 65535 * scale overflows
        {"1e39", std::nullopt},     // likewise; the scale itself is finite
        {"1e300", std::nullopt},    // the scale itself overflows
        // Not one finite positive number: absent.
        {"0", std::nullopt},
        {"-96", std::nullopt},
        {"-0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"96abc", std::nullopt},
        {"120,5", std::nullopt},
        {"96 96", std::nullopt},
        {"0x60", std::nullopt},
        {"++96", std::nullopt},
        {"96.", 1.0f},
        {".96e2", 1.0f},
        {"9.6E+1", 1.0f},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e2", std::nullopt},
        {"+", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const DpiCase& c : cases) {
        const std::optional<float> got = display_scale_from_xft_dpi(c.text);
        ASSERT_EQ(got.has_value(), c.scale.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.scale) << '"' << c.text << '"';
        }
    }
    EXPECT_NEAR(*display_scale_from_xft_dpi("144.5"), 1.5052f, 1e-4f);
}

// Every accepted scale keeps the values the program derives from it finite:
// the largest drawing-area side and pointer coordinate in logical pixels,
// and a logical position projected onto the smallest drawing area.
TEST(DisplayScale, AcceptedScalesKeepLogicalValuesFinite)
{
    for (const char* text : {"1.849e-32", "1e-20", "1", "96", "1e20", "4.98e35"}) {
        const std::optional<float> scale = display_scale_from_xft_dpi(text);
        ASSERT_TRUE(scale.has_value()) << text;
        EXPECT_TRUE(std::isfinite(65535.0f / *scale)) << text;
        EXPECT_TRUE(std::isfinite(-32768.0f / *scale)) << text;
        EXPECT_TRUE(std::isfinite(32767.0f * (2.0f / (1.0f / *scale)))) << text;
    }
}

namespace {

struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

} // namespace

TEST(DisplayScale, IgnoresTheProcessLocale)
{
    // In a decimal-comma locale a locale-following parser reads "144.5" as
    // 144 and "144,5" as 144.5.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const std::optional<float> dot = display_scale_from_xft_dpi("144.5");
    const std::optional<float> comma = display_scale_from_xft_dpi("144,5");
    std::locale::global(previous);
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(*dot, static_cast<float>(144.5 / 96.0));
    EXPECT_FALSE(comma.has_value());
}
