/*
 * Flattens RGBA images into one array of longs, checking each before appending any of it and
 * giving up on the whole list at the first misfit.
 */
#include "shell/x11/icon_property.hpp"

#include <cstddef>
#include <cstdint>

IconProperty pack_icon_property(std::span<const IconImage> images)
{
    IconProperty property;
    std::vector<unsigned long>& values = property.values;
    for (std::size_t n = 0; n < images.size(); ++n) {
        const IconImage& image = images[n];
        // Signs are tested before the casts, as a negative side would turn into a huge size_t.
        const std::size_t pixels =
            image.width > 0 && image.height > 0
                ? static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)
                : 0;
        if (pixels == 0 || image.rgba.size() != pixels * 4) {
            return {{}, static_cast<int>(n)};
        }
        values.push_back(static_cast<unsigned long>(image.width));
        values.push_back(static_cast<unsigned long>(image.height));
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = &image.rgba[i * 4];
            // Bytes 11 22 33 ff (hex) become 0xff112233; widening before the shift keeps an alpha
            // of 128 or more out of int's sign bit.
            values.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                             static_cast<unsigned long>(p[1]) << 8 | static_cast<unsigned long>(p[2]));
        }
    }
    return property;
}
