/*
 * Copies a window's pixels from the X server into an RgbaImage. The window's attributes supply
 * both the size to fetch and the colour masks by which each pixel is split into channels.
 */
#include "kit/screenshot.hpp"

#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>

namespace {

// One colour channel of a pixel in 8 bits: mask, from the window's visual,
// says which bits hold it, however many, in whichever byte order.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no lowest bit, so the loop below would never find one, and largest would be
    // a zero divisor.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    const unsigned long largest = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Adding half of largest rounds to the nearest value. For a 5-bit channel largest is 31, so 16
    // becomes (4080 + 15) / 31 = 132 and 31 becomes 255.
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

} // namespace

std::optional<RgbaImage> screenshot(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 ||
        attributes.height <= 0) {
        return std::nullopt;
    }
    const Visual& visual = *attributes.visual;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    RgbaImage out{attributes.width, attributes.height, {}};
    out.rgba.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out.rgba.push_back(channel(pixel, visual.red_mask));
            out.rgba.push_back(channel(pixel, visual.green_mask));
            out.rgba.push_back(channel(pixel, visual.blue_mask));
            out.rgba.push_back(255);
        }
    }
    // Frees the pixel data along with the XImage.
    XDestroyImage(image);
    return out;
}
