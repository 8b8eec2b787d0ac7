// libFuzzer target for display_scale_from_xft_dpi: any byte string goes in
// as the text of the "Xft.dpi" resource, and the result is checked against
// the documented rules, recomputed here independently:
//   - blanks around the number are ignored, and one leading '+';
//   - the rest must be one plain decimal number (digits, an optional
//     fraction, an optional exponent): no sign, hex, inf or nan;
//   - it must be finite and above 0, and the scale dpi / 96 (as float) must
//     leave 65535 / scale and 65535 * scale finite;
//   - then the scale is exactly (float)(dpi / 96), else there is none.
// Any mismatch aborts, which libFuzzer reports as a crash with the input.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "shell/x11/display_scale.hpp"

namespace {

[[noreturn]] void fail(std::string_view input, const char* what, std::optional<float> got,
                       std::optional<float> expected)
{
    std::fprintf(
        stderr, "display_scale_from_xft_dpi: %s: got %.9g (%s), expected %.9g (%s); input (%zu bytes):", what,
        static_cast<double>(got.value_or(0.0f)), got ? "set" : "none",
        static_cast<double>(expected.value_or(0.0f)), expected ? "set" : "none", input.size());
    for (const char c : input) {
        std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    std::fputc('\n', stderr);
    std::abort();
}

// The oracle: std::from_chars reads a decimal number in the C locale and
// takes no leading blank or sign; it also takes "inf" and "nan", which the
// first-character rule keeps out.
std::optional<float> expected_scale(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '.')) {
        return std::nullopt;
    }
    double dpi = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, dpi, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(dpi) || !(dpi > 0.0)) {
        return std::nullopt;
    }
    const auto scale = static_cast<float>(dpi / 96.0);
    const float largest = 65535.0f;
    if (!(scale > 0.0f) || !std::isfinite(largest / scale) || !std::isfinite(largest * scale)) {
        return std::nullopt;
    }
    return scale;
}

void check(std::string_view input, const char* what, std::optional<float> got, std::optional<float> expected)
{
    if (got.has_value() != expected.has_value()) {
        fail(input, what, got, expected);
    }
    if (got && std::memcmp(&*got, &*expected, sizeof(float)) != 0) {
        fail(input, what, got, expected);
    }
    // The rule on its own, so that a wrong oracle cannot hide a scale the
    // program could not draw with.
    if (got && !(*got > 0.0f && std::isfinite(65535.0f / *got) && std::isfinite(65535.0f * *got))) {
        fail(input, what, got, expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's buffer holds exactly size bytes, so ASan catches any read
    // past the end of the view.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<float> expected = expected_scale(input);
    check(input, "as given", display_scale_from_xft_dpi(input), expected);
    // Blanks around the text never change the result.
    check(input, "between blanks", display_scale_from_xft_dpi(" \t" + std::string(input) + "\n"), expected);
    return 0;
}
