#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The counter of _NET_WM_SYNC_REQUEST, an XSync counter starting at 0.
// The protocol is optional: None when libXext.so.6 cannot be loaded or the
// server has no XSync extension, and then nothing is said and the window
// simply does not offer it.
XID create_sync_counter(Display* display);

// Sets the counter (not None) to value.
void set_sync_counter(Display* display, XID counter, std::uint64_t value);

// The SYNC extension's major opcode, by which the failed requests of a
// counter are told; 0 when the server has none.
int sync_major_opcode(Display* display);

// Destroys the counter; nothing for None.
void destroy_sync_counter(Display* display, XID counter);
