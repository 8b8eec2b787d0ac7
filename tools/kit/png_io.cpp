/*
 * Reads and writes PNG files through libpng's simplified API, with RgbaImage as the in-memory form
 * on both sides. Failures come back as libpng's own message, copied into error before the
 * png_image is freed.
 */
#include "kit/png_io.hpp"

#include <png.h>

bool write_png(const std::string& path, const RgbaImage& image, std::string& error)
{
    // libpng gets a bare pointer, so the buffer must hold exactly width x height x 4 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = "image size does not match its pixel data";
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

std::optional<RgbaImage> read_png(const std::string& path, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    // The begin call has filled in the file's dimensions and format. Replacing the format here
    // asks the finish call to convert to RGBA, and PNG_IMAGE_SIZE depends on it, so it must be set
    // before the resize.
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        error = png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

RgbaImage enlarge_nearest(int width, int height, std::span<const std::uint8_t> rgba, int factor)
{
    RgbaImage out{width * factor, height * factor, {}};
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Integer division maps a block back to its source pixel. With width 16 and factor 2,
            // output pixel (5, 3) reads source pixel (2, 1): from is (1 * 16 + 2) * 4 = 72 and to
            // is (3 * 32 + 5) * 4 = 404.
            const std::size_t from = (static_cast<std::size_t>(y / factor) * width + x / factor) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 4;
            for (int channel = 0; channel < 4; ++channel) {
                out.rgba[to + channel] = rgba[from + channel];
            }
        }
    }
    return out;
}
