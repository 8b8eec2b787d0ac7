// libFuzzer target for hex_to_color: any byte string goes in, and the result
// is checked against the documented rules, recomputed here independently:
//   - leading '#' bytes are skipped (any number of them);
//   - a remainder that is not exactly six bytes gives opaque white;
//   - otherwise each two-byte pair is a channel: two hex digits (either
//     case), or '+' and one hex digit; anything else gives 255;
//   - a channel is value / 255 in float, so within 0..1 and finite; alpha is 1.
// Any mismatch aborts, which libFuzzer reports as a crash with the input.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "scene/hex_color.hpp"

namespace {

[[noreturn]] void fail(std::string_view input, const char* what, float got, float expected)
{
    std::fprintf(stderr, "hex_to_color: %s: got %.9g, expected %.9g; input (%zu bytes):", what,
                 static_cast<double>(got), static_cast<double>(expected), input.size());
    for (const char c : input) {
        std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    std::fputc('\n', stderr);
    std::abort();
}

// The oracle's own pair reader: std::from_chars in base 16 accepts exactly
// the hex digits of either case and no sign, prefix or blank, so a pair is
// read only when the whole of it is consumed.
unsigned expected_byte(std::string_view pair)
{
    std::string_view digits = pair;
    if (pair[0] == '+') {
        digits = pair.substr(1);
    }
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (error != std::errc() || stop != end) {
        return 255;
    }
    return value;
}

void check_channel(std::string_view input, const char* name, float got, float expected)
{
    // Bit-exact, and also the range rule on its own so a wrong oracle cannot
    // hide an out-of-range result.
    if (!std::isfinite(got) || got < 0.0f || got > 1.0f) {
        fail(input, name, got, expected);
    }
    if (std::memcmp(&got, &expected, sizeof got) != 0) {
        fail(input, name, got, expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's buffer holds exactly size bytes, so ASan catches any read
    // past the end of the view (a std::string copy would hide short ones).
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Color got = hex_to_color(input);

    std::size_t hashes = 0;
    while (hashes < input.size() && input[hashes] == '#') {
        ++hashes;
    }
    const std::string_view rest = input.substr(hashes);

    const bool six_bytes = rest.size() == 6;
    const float red = six_bytes ? static_cast<float>(expected_byte(rest.substr(0, 2))) / 255.0f : 1.0f;
    const float green = six_bytes ? static_cast<float>(expected_byte(rest.substr(2, 2))) / 255.0f : 1.0f;
    const float blue = six_bytes ? static_cast<float>(expected_byte(rest.substr(4, 2))) / 255.0f : 1.0f;
    check_channel(input, "red", got.r, red);
    check_channel(input, "green", got.g, green);
    check_channel(input, "blue", got.b, blue);
    check_channel(input, "alpha", got.a, 1.0f);

    // One more leading '#' never changes the result.
    const Color again = hex_to_color("#" + std::string(input));
    check_channel(input, "red with one more '#'", again.r, red);
    check_channel(input, "green with one more '#'", again.g, green);
    check_channel(input, "blue with one more '#'", again.b, blue);
    check_channel(input, "alpha with one more '#'", again.a, 1.0f);
    return 0;
}
