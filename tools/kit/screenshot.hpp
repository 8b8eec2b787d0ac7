#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "kit/rgba_image.hpp"

// The window's contents as the server holds them (XGetImage), each channel
// scaled from the bits the window's visual gives it to 8, alpha opaque.
// None when the window is gone or cannot be read.
std::optional<RgbaImage> screenshot(Display* display, Window window);
