#pragma once

#include <X11/Xlib.h>

#include <string_view>
#include <vector>

// The children of window, bottom to top of the stack; none when it is gone.
std::vector<Window> child_windows(Display* display, Window window);

// The client windows titled title (WM_NAME or _NET_WM_NAME, compared byte
// for byte), in stacking order. The search walks the whole tree from the
// root, so that a window a reparenting manager has put into a frame of its
// own is found; a window that matches is not searched further.
std::vector<Window> windows_titled(Display* display, std::string_view title);
