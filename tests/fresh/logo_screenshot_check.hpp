#pragma once

#include <string>

#include "kit/png_io.hpp"

// Whether a screenshot of the program's window shows the logo: white
// corners, and in the middle the logo's box holding balls of several of the
// logo's colours. Returns an empty string when it does, else what is wrong.
// A coarse check for a run nobody watches (the README's run command on a
// new machine); the end-to-end tests compare pixel for pixel.
std::string check_logo_screenshot(const RgbaImage& image);
