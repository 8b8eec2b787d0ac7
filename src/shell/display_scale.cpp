/*
 * Parses the DPI text strictly and turns it into a clamped scale: 144 gives 1.5, and 960 would
 * give 10 but is held at 4.
 */
#include "shell/display_scale.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<float> display_scale_from_xft_dpi(std::string_view text)
{
    text = trim(text);
    // from_chars takes no '+', which strtod would; a desktop never writes one
    // but it is still a number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double dpi = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, dpi, std::chars_format::general);
    // stop != end rejects trailing text such as 96dpi. from_chars also accepts inf and nan, so
    // finiteness is tested separately; 0 and negative numbers fail the last test.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(dpi) || !(dpi > 0.0)) {
        return std::nullopt;
    }
    const auto scale = static_cast<float>(dpi / 96.0);
    return std::clamp(scale, min_display_scale, max_display_scale);
}
