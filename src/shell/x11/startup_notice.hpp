#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Startup notification: the launcher hands the launch's ID over in
// DESKTOP_STARTUP_ID; the window carries it in _NET_STARTUP_ID, and once the
// window is mapped a "remove" message for it ends the launch's feedback.

// An ID longer than this is not taken: real ones are well under 100 bytes,
// and the message that repeats it stays a few dozen client messages long.
inline constexpr std::size_t startup_id_max_bytes = 1024;

// The launch's ID from the variable's value (nullptr when unset): empty when
// there is none to use. A value that is empty, longer than
// startup_id_max_bytes or not UTF-8 is ignored whole: an ID cut or mended
// would name no launch.
std::string startup_id_from(const char* value);

// "remove: ID=<id>", the ID quoted, with each double quote and backslash
// escaped by a backslash, so that spaces and quotes in it stay data.
std::string startup_remove_message(std::string_view id);

// The message as client messages of format 8 carry it: its bytes and a
// closing NUL, 20 to a piece, the last piece padded with NULs.
using XMessagePiece = std::array<char, 20>;
std::vector<XMessagePiece> x_message_pieces(std::string_view message);
