/*
 * Compares screenshots, converts them to and from RGBA bytes, and saves them as PNG. An Image
 * holds one 0xRRGGBB value per pixel, row by row, while RgbaImage holds four bytes per pixel.
 * compare records the first mismatch and the total, which describe puts into words. save_mismatch
 * writes the pictures through save_png into the running test's artifact folder and returns text
 * naming them.
 */
#include "harness/image.hpp"

#include <cstdio>
#include <stdexcept>

#include "harness/artifacts.hpp"
#include "kit/png_io.hpp"

namespace e2e {

namespace {

std::string hex(std::uint32_t rgb)
{
    char buf[16];
    // The mask limits the output to six digits, so '#', the digits and the terminator take 8 of
    // the 16 bytes.
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
    return buf;
}

} // namespace

std::string ImageDiff::describe() const
{
    // Tested first because pixels then holds a marker, not a count, and no position was recorded.
    if (size_differs) {
        return "image sizes differ";
    }
    if (pixels == 0) {
        return "images are equal";
    }
    return std::to_string(pixels) + " pixels differ; first at (" + std::to_string(x) + ", " +
           std::to_string(y) + "): expected " + hex(expected) + ", got " + hex(actual);
}

ImageDiff compare(const Image& expected, const Image& actual)
{
    ImageDiff d;
    if (expected.width != actual.width || expected.height != actual.height) {
        d.size_differs = true;
        // The largest size_t, so a check for zero or for a small tolerance also fails when the
        // sizes differ.
        d.pixels = static_cast<std::size_t>(-1);
        return d;
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (expected.at(x, y) != actual.at(x, y)) {
                // True only at the first mismatch, which in this scan order is the leftmost one in
                // the topmost differing row.
                if (d.pixels == 0) {
                    d.x = x;
                    d.y = y;
                    d.expected = expected.at(x, y);
                    d.actual = actual.at(x, y);
                }
                ++d.pixels;
            }
        }
    }
    return d;
}

std::size_t coloured_pixels(const Image& image)
{
    std::size_t n = 0;
    for (std::uint32_t p : image.pixels) {
        // Only exact white is left out; a near-white such as 0xfefefe counts as coloured.
        n += p != white ? 1 : 0;
    }
    return n;
}

RgbaImage to_rgba(const Image& image)
{
    RgbaImage rgba{image.width, image.height, {}};
    rgba.rgba.reserve(image.pixels.size() * 4);
    for (const std::uint32_t p : image.pixels) {
        // The casts keep the low byte of each shift: 0x123456 becomes 0x12, 0x34, 0x56, then 255
        // for opaque.
        rgba.rgba.insert(rgba.rgba.end(),
                         {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                          static_cast<std::uint8_t>(p), 255});
    }
    return rgba;
}

Image from_rgba(const RgbaImage& image)
{
    Image out(image.width, image.height, 0);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        // Needs at least width * height * 4 bytes in the source. The fourth byte, alpha, is
        // dropped.
        const std::uint8_t* p = &image.rgba[i * 4];
        out.pixels[i] = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return out;
}

void save_png(const Image& image, const std::filesystem::path& path)
{
    std::string error;
    if (!write_png(path.string(), to_rgba(image), error)) {
        throw std::runtime_error("cannot write " + path.string() + ": " + error);
    }
}

// The label becomes part of the file names, so reusing one within a test leads to the same paths.
std::string save_mismatch(const std::string& label, const Image& expected, const Image& actual)
{
    const auto dir = artifact_dir();
    const auto e = dir / (label + "-expected.png");
    const auto a = dir / (label + "-actual.png");
    save_png(expected, e);
    save_png(actual, a);
    std::string text = "saved " + e.string() + " and " + a.string();
    // With unequal sizes the same index would mean different positions, so only the two pictures
    // are saved.
    if (expected.width == actual.width && expected.height == actual.height) {
        Image diff(actual.width, actual.height, white);
        for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
            if (expected.pixels[i] != actual.pixels[i]) {
                diff.pixels[i] = 0xff0000;
            } else {
                // Faded to a quarter of the contrast so red stands out.
                const std::uint32_t p = actual.pixels[i];
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const std::uint32_t c = (p >> shift) & 0xff;
                    // Maps 0..255 to 192..255 (128 gives 224), so a channel never spills into its
                    // neighbour. Green and blue stay at 192 or more, so no faded pixel can equal
                    // the pure red marker.
                    out |= (192 + c / 4) << shift;
                }
                diff.pixels[i] = out;
            }
        }
        const auto d = dir / (label + "-diff.png");
        save_png(diff, d);
        text += " (differences in red: " + d.string() + ")";
    }
    return text;
}

} // namespace e2e
