/*
 * Turns an untrimmed startup id into the bytes of a "remove:" message and cuts such a message into
 * fixed-size pieces. The id is checked for length and encoding first, then quoted and escaped, and
 * the text is split last, with its closing NUL. The functions share no state; each works from its
 * argument alone.
 */
#include "shell/x11/startup_notice.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool is_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xbf; // the second byte's range
        // 0xc0 and 0xc1 could only begin overlong forms, and 0x80 to 0xbf only continue a
        // character, so none of them is taken as a lead.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // After 0xe0 a lower second byte would be overlong; after 0xed a higher one would give
            // a surrogate.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        // Subtracting cannot wrap, as i is below the size here; a character cut off at the end is
        // refused.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<std::uint8_t>(text[i + k]);
            const std::uint8_t min = k == 1 ? low : 0x80;
            const std::uint8_t max = k == 1 ? high : 0xbf;
            if (byte < min || byte > max) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

std::string startup_id_from(const char* value)
{
    if (value == nullptr) {
        return {};
    }
    // Looking one byte past the limit is enough to tell an id that is too long from one that just
    // fits, without scanning the rest.
    const std::string_view id(value, strnlen(value, startup_id_max_bytes + 1));
    if (id.size() > startup_id_max_bytes || !is_utf8(id)) {
        return {};
    }
    return std::string(id);
}

std::string startup_remove_message(std::string_view id)
{
    std::string message = "remove: ID=\"";
    for (const char c : id) {
        // An unescaped quote would end the value early: a"b is sent as a\"b.
        if (c == '"' || c == '\\') {
            message += '\\';
        }
        message += c;
    }
    message += '"';
    return message;
}

std::vector<XMessagePiece> x_message_pieces(std::string_view message)
{
    const std::size_t piece_size = std::tuple_size_v<XMessagePiece>;
    const std::size_t bytes = message.size() + 1; // the closing NUL
    // Rounds up, so a message that exactly fills one piece gets a second, holding only NULs.
    std::vector<XMessagePiece> pieces((bytes + piece_size - 1) / piece_size);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        XMessagePiece& piece = pieces[n];
        piece.fill('\0');
        const std::size_t start = n * piece_size;
        if (start < message.size()) {
            const std::size_t count = std::min(piece_size, message.size() - start);
            std::memcpy(piece.data(), message.data() + start, count);
        }
    }
    return pieces;
}
