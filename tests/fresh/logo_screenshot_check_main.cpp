// zb_logo_screenshot_check SCREENSHOT.png: exits 0 when the screenshot of
// the program's window shows the logo, 1 with the reason otherwise.
#include <cstdio>
#include <string>

#include "logo_screenshot_check.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s SCREENSHOT.png\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto image = read_png(argv[1], error);
    if (!image) {
        (void)std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    error = check_logo_screenshot(*image);
    if (!error.empty()) {
        (void)std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%s: the logo, white corners\n", argv[1]);
    return 0;
}
