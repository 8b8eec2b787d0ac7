#include "logo_screenshot_check.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The logo's 360 x 130 box, centred; corners of this size must be ground.
constexpr int logo_width = 360;
constexpr int logo_height = 130;
constexpr int corner = 16;

struct Rgb {
    int r, g, b;
};

Rgb pixel(const RgbaImage& image, int x, int y)
{
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) *
        4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

bool is_white(Rgb c)
{
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// The logo's four colour families by dominant channel; -1 for pixels that
// are white, grey or too pale to count as a ball's body.
int colour_family(Rgb c)
{
    const int high = std::max({c.r, c.g, c.b});
    const int low = std::min({c.r, c.g, c.b});
    if (high - low < 80) {
        return -1;
    }
    if (c.b == high) {
        return 0; // blue
    }
    if (c.g == high) {
        return 1; // green
    }
    return c.g - c.b >= 80 ? 2 : 3; // yellow/orange, else red
}

} // namespace

std::string check_logo_screenshot(const RgbaImage& image)
{
    if (image.width < logo_width + 2 * corner || image.height < logo_height + 2 * corner) {
        return "the screenshot is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               ", too small to hold the logo";
    }
    for (const auto [cx, cy] :
         std::array<std::array<int, 2>, 4>{{{0, 0},
                                            {image.width - corner, 0},
                                            {0, image.height - corner},
                                            {image.width - corner, image.height - corner}}}) {
        for (int y = cy; y < cy + corner; ++y) {
            for (int x = cx; x < cx + corner; ++x) {
                if (!is_white(pixel(image, x, y))) {
                    return "the corner pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") is not white";
                }
            }
        }
    }

    std::array<int, 4> family_pixels{};
    const int left = (image.width - logo_width) / 2;
    const int top = (image.height - logo_height) / 2;
    for (int y = top; y < top + logo_height; ++y) {
        for (int x = left; x < left + logo_width; ++x) {
            const int family = colour_family(pixel(image, x, y));
            if (family >= 0) {
                ++family_pixels[static_cast<std::size_t>(family)];
            }
        }
    }
    // Settled, the logo covers about a fifth of its box; every family holds
    // a few thousand pixels. Ask for a fraction of that.
    int coloured = 0;
    int families = 0;
    for (const int count : family_pixels) {
        coloured += count;
        families += count >= 300 ? 1 : 0;
    }
    if (coloured < logo_width * logo_height / 20) {
        return "only " + std::to_string(coloured) + " coloured pixels where the logo should be";
    }
    if (families < 4) {
        return "the logo's box shows " + std::to_string(families) + " of the logo's 4 colours";
    }
    return {};
}
