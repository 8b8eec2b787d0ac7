// Checks the window icon's constant data: sizes, opacity, that the three
// sizes show one picture, and where each sphere sits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "icon/icon.hpp"

namespace {

struct Rgb {
    int r;
    int g;
    int b;
};

// A picture the tests can transform (scale, mirror) without touching the data.
struct Picture {
    int size;
    std::vector<std::uint8_t> rgba;

    Rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * size + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

Picture picture_of(const IconImage& image)
{
    return {image.width, {image.rgba.begin(), image.rgba.end()}};
}

// Each output pixel is the mean of a factor x factor block.
Picture box_downscale(const Picture& picture, int factor)
{
    const int size = picture.size / factor;
    Picture out{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) {
                        sum += picture.rgba[(static_cast<std::size_t>(y * factor + dy) * picture.size +
                                             static_cast<std::size_t>(x * factor + dx)) *
                                                4 +
                                            channel];
                    }
                }
                const int count = factor * factor;
                out.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + channel] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return out;
}

Picture mirrored_left_right(const Picture& picture)
{
    Picture out = picture;
    for (int y = 0; y < picture.size; ++y) {
        for (int x = 0; x < picture.size; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                out.rgba[(static_cast<std::size_t>(y) * picture.size + x) * 4 + channel] =
                    picture.rgba[(static_cast<std::size_t>(y) * picture.size + picture.size - 1 - x) * 4 +
                                 channel];
            }
        }
    }
    return out;
}

// Mean absolute difference over the colour channels, in 8-bit steps.
double mean_absolute_difference(const Picture& a, const Picture& b)
{
    long total = 0;
    long count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 != 3) {
            total += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
            ++count;
        }
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

enum class Tone { white, grey, dark, red, yellow, green, blue, other };

const char* tone_name(Tone tone)
{
    switch (tone) {
    case Tone::white:
        return "white";
    case Tone::grey:
        return "grey";
    case Tone::dark:
        return "dark";
    case Tone::red:
        return "red";
    case Tone::yellow:
        return "yellow";
    case Tone::green:
        return "green";
    case Tone::blue:
        return "blue";
    case Tone::other:
        return "other";
    }
    return "?";
}

// Unsaturated pixels by brightness, the rest by hue (shaded sides of a
// sphere keep its hue, only darker).
Tone classify(Rgb c)
{
    const int high = std::max({c.r, c.g, c.b});
    const int low = std::min({c.r, c.g, c.b});
    if (high == 0 || (high - low) * 5 < high) {
        if (high >= 235) {
            return Tone::white;
        }
        return high >= 70 ? Tone::grey : Tone::dark;
    }
    const double chroma = high - low;
    double hue = 0.0;
    if (high == c.r) {
        hue = 60.0 * ((c.g - c.b) / chroma);
    } else if (high == c.g) {
        hue = 60.0 * ((c.b - c.r) / chroma + 2.0);
    } else {
        hue = 60.0 * ((c.r - c.g) / chroma + 4.0);
    }
    if (hue < 0.0) {
        hue += 360.0;
    }
    if (hue < 20.0 || hue >= 330.0) {
        return Tone::red;
    }
    if (hue >= 35.0 && hue < 70.0) {
        return Tone::yellow;
    }
    if (hue >= 80.0 && hue < 170.0) {
        return Tone::green;
    }
    if (hue >= 190.0 && hue < 260.0) {
        return Tone::blue;
    }
    return Tone::other;
}

// A box in fractions of the icon's side, y downwards, and the tone most of
// its pixels must have.
struct Region {
    const char* what;
    double left;
    double top;
    double right;
    double bottom;
    Tone expected;
};

// Boxes inside each sphere's visible part, clear of its highlight.
constexpr Region layout[] = {
    {"green sphere at the left", 0.08, 0.36, 0.22, 0.50, Tone::green},
    {"red sphere at the top middle", 0.46, 0.12, 0.60, 0.28, Tone::red},
    {"yellow sphere lower, middle left", 0.24, 0.66, 0.38, 0.78, Tone::yellow},
    {"blue sphere at the front right", 0.62, 0.52, 0.84, 0.74, Tone::blue},
    {"shadow under the blue sphere", 0.60, 0.875, 0.80, 0.93, Tone::grey},
    {"top left corner", 0.0, 0.0, 0.0625, 0.0625, Tone::white},
    {"top right corner", 0.9375, 0.0, 1.0, 0.0625, Tone::white},
    {"bottom left corner", 0.0, 0.9375, 0.0625, 1.0, Tone::white},
    {"bottom right corner", 0.9375, 0.9375, 1.0, 1.0, Tone::white},
};

// Descriptions of the regions whose most common tone is not the expected one.
std::vector<std::string> layout_mismatches(const Picture& picture)
{
    std::vector<std::string> mismatches;
    for (const Region& region : layout) {
        const int x0 = static_cast<int>(region.left * picture.size);
        const int y0 = static_cast<int>(region.top * picture.size);
        const int x1 = std::max(x0 + 1, static_cast<int>(region.right * picture.size + 0.999));
        const int y1 = std::max(y0 + 1, static_cast<int>(region.bottom * picture.size + 0.999));
        int counts[8] = {};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                ++counts[static_cast<int>(classify(picture.at(x, y)))];
            }
        }
        const int most = static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - counts);
        // Strictly more than half, so a tie between tones does not pass.
        const int pixels = (x1 - x0) * (y1 - y0);
        if (most != static_cast<int>(region.expected) || counts[most] * 2 <= pixels) {
            mismatches.push_back(std::string(region.what) + ": mostly " + tone_name(static_cast<Tone>(most)) +
                                 " (" + std::to_string(counts[most]) + " of " + std::to_string(pixels) +
                                 "), expected " + tone_name(region.expected));
        }
    }
    return mismatches;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Mean absolute difference at 16 px between the 16 px icon and the
// box-filtered 32 and 64 px ones. They differ only along sphere edges,
// which each size samples on its own grid, and by the 16 px image's dark
// contour and smaller highlights: measured 3.3 (and 0.1 between 32 and 64).
// The 16 px picture moved right by one pixel gives 31, mirrored 57. A bound
// of 10 leaves the real icons a threefold margin and rejects a picture that
// is displaced by a single pixel or laid out differently.
constexpr double resemblance_bound = 10.0;

} // namespace

TEST(ProgramIcon, SizesAndByteCounts)
{
    constexpr int expected_sizes[] = {16, 32, 64};
    constexpr std::size_t expected_bytes[] = {1024, 4096, 16384};
    for (std::size_t i = 0; i < program_icon.size(); ++i) {
        EXPECT_EQ(program_icon[i].width, expected_sizes[i]) << i;
        EXPECT_EQ(program_icon[i].height, expected_sizes[i]) << i;
        EXPECT_EQ(program_icon[i].rgba.size(), expected_bytes[i]) << i;
    }
}

TEST(ProgramIcon, EveryPixelIsOpaque)
{
    for (const IconImage& image : program_icon) {
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
            ASSERT_EQ(image.rgba[i], 255) << image.width << " px, pixel " << i / 4;
        }
    }
}

TEST(ProgramIcon, IsNotOneFlatColour)
{
    for (const IconImage& image : program_icon) {
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            colours.insert(static_cast<std::uint32_t>(image.rgba[i]) << 16 |
                           static_cast<std::uint32_t>(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
        }
        // Shaded spheres give many colours; a flat fill or a few solid discs would not.
        EXPECT_GE(colours.size(), static_cast<std::size_t>(image.width * 4)) << image.width << " px";
    }
}

TEST(ProgramIcon, SpheresSitWhereThePictureSays)
{
    for (const IconImage& image : program_icon) {
        EXPECT_EQ(joined(layout_mismatches(picture_of(image))), "") << image.width << " px";
    }
}

TEST(ProgramIcon, LayoutCheckRejectsAMirroredPicture)
{
    // Guards the check itself: with the spheres swapped left for right,
    // the green, yellow and blue boxes must no longer match.
    for (const IconImage& image : program_icon) {
        EXPECT_GE(layout_mismatches(mirrored_left_right(picture_of(image))).size(), 3u)
            << image.width << " px";
    }
}

TEST(ProgramIcon, AllSizesShowOnePicture)
{
    const Picture small = picture_of(program_icon[0]);
    const Picture from_32 = box_downscale(picture_of(program_icon[1]), 2);
    const Picture from_64 = box_downscale(picture_of(program_icon[2]), 4);
    EXPECT_LE(mean_absolute_difference(small, from_32), resemblance_bound);
    EXPECT_LE(mean_absolute_difference(small, from_64), resemblance_bound);
    EXPECT_LE(mean_absolute_difference(from_32, from_64), resemblance_bound);
}

TEST(ProgramIcon, ResemblanceBoundRejectsADifferentPicture)
{
    const Picture small = picture_of(program_icon[0]);
    EXPECT_GT(mean_absolute_difference(small, mirrored_left_right(small)), resemblance_bound);
    // The same picture one pixel to the right (left column repeated).
    Picture shifted = small;
    for (int y = 0; y < small.size; ++y) {
        for (int x = 1; x < small.size; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                shifted.rgba[(static_cast<std::size_t>(y) * small.size + x) * 4 + channel] =
                    small.rgba[(static_cast<std::size_t>(y) * small.size + x - 1) * 4 + channel];
            }
        }
    }
    EXPECT_GT(mean_absolute_difference(small, shifted), resemblance_bound);
}
