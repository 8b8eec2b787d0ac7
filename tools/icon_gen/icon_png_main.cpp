// Writes the program's icon as PNG, or checks that a PNG holds exactly the
// program's icon pixels (used by the install test).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "icon/icon.hpp"
#include "kit/png_io.hpp"

namespace {

int usage(const char* program)
{
    (void)std::fprintf(
        stderr,
        "usage: %s write SIZE OUTPUT.png [SCALE]   write the SIZE px icon, enlarged SCALE times\n"
        "       %s verify SIZE INPUT.png           exit 0 if INPUT.png is the SIZE px icon\n",
        program, program);
    return 2;
}

// Returns a pointer into the program_icon table, or null when no entry has that width. A size that
// parse_positive turned into 0 goes through the same lookup, so main needs just one check for
// both.
const IconImage* icon_of_size(int size)
{
    for (const IconImage& image : program_icon) {
        if (image.width == size) {
            return &image;
        }
    }
    return nullptr;
}

// Zero stands for every rejected input, which works because valid results run from 1 to 64. "32"
// gives 32; "32px" stops before the end of the text, "" converts nothing, and "65" is out of
// range. An overflowing number comes back from strtol as a long's limit and fails the range check
// too, so the cast to int cannot truncate.
int parse_positive(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 64) ? static_cast<int>(value) : 0;
}

} // namespace

// Exit status 2 means a bad command line or an unknown size, 1 a file that could not be handled or
// differs, 0 success.
int main(int argc, char** argv)
{
    if (argc < 4) {
        return usage(argv[0]);
    }
    const std::string command = argv[1];
    const IconImage* icon = icon_of_size(parse_positive(argv[2]));
    if (icon == nullptr) {
        (void)std::fprintf(stderr, "%s: no icon of size %s\n", argv[0], argv[2]);
        return 2;
    }
    const std::string path = argv[3];
    std::string error;
    if (command == "write" && argc <= 5) {
        const int scale = argc == 5 ? parse_positive(argv[4]) : 1;
        if (scale == 0) {
            return usage(argv[0]);
        }
        if (!write_png(path, enlarge_nearest(icon->width, icon->height, icon->rgba, scale), error)) {
            (void)std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "verify" && argc == 4) {
        const auto image = read_png(path, error);
        if (!image) {
            (void)std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.c_str(), error.c_str());
            return 1;
        }
        // The sizes are compared first so that memcmp stays within both buffers.
        if (image->width != icon->width || image->height != icon->height ||
            image->rgba.size() != icon->rgba.size() ||
            std::memcmp(image->rgba.data(), icon->rgba.data(), icon->rgba.size()) != 0) {
            (void)std::fprintf(stderr, "%s: %s (%d x %d) differs from the %d px icon\n", argv[0],
                               path.c_str(), image->width, image->height, icon->width);
            return 1;
        }
        return 0;
    }
    return usage(argv[0]);
}
