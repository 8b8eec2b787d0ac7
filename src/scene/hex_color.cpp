/*
 * Decodes a colour text into float channels with no error path: hex_to_color strips each leading
 * '#' and cuts three pairs, parse_hex_byte reads them, and channel scales the byte, or 255 for a
 * bad pair, to 0 to 1.
 */
#include "scene/hex_color.hpp"

#include <cstdint>
#include <optional>

namespace {

std::optional<unsigned> hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// An unsigned 8-bit number in base 16: one or two digits, optionally after a
// leading '+'. Two hex digits always fit in 8 bits.
std::optional<std::uint8_t> parse_hex_byte(std::string_view pair)
{
    // The sign uses up one of the two characters, so "+f" reads as 15.
    if (!pair.empty() && pair.front() == '+') {
        pair.remove_prefix(1);
    }
    if (pair.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : pair) {
        const std::optional<unsigned> digit = hex_digit(c);
        if (!digit) {
            return std::nullopt;
        }
        // "ed" gives 14 * 16 + 13 = 237.
        value = value * 16 + *digit;
    }
    return static_cast<std::uint8_t>(value);
}

float channel(std::string_view pair)
{
    return static_cast<float>(parse_hex_byte(pair).value_or(255)) / 255.0f;
}

} // namespace

Color hex_to_color(std::string_view text)
{
    const std::size_t digits = text.find_first_not_of('#');
    // Text made only of '#' is emptied here and then fails the length test.
    text.remove_prefix(digits == std::string_view::npos ? text.size() : digits);
    if (text.size() != 6) {
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
    return {channel(text.substr(0, 2)), channel(text.substr(2, 2)), channel(text.substr(4, 2)), 1.0f};
}
