#include "shell/x11/display_scale.hpp"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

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

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

// Plain decimal notation only: digits, an optional fraction and an optional
// exponent. Excludes what a general parser would also take (hex, inf, nan).
bool is_decimal_number(std::string_view text)
{
    std::size_t at = skip_digits(text, 0);
    std::size_t mantissa_digits = at;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_end = skip_digits(text, at + 1);
        mantissa_digits += fraction_end - (at + 1);
        at = fraction_end;
    }
    if (mantissa_digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        at = skip_digits(text, exponent);
        if (at == exponent) {
            return false;
        }
    }
    return at == text.size();
}

// The classic locale keeps '.' the decimal point whatever LC_NUMERIC says.
std::optional<double> parse_decimal(std::string_view text)
{
    if (!is_decimal_number(text)) {
        return std::nullopt;
    }
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail()) { // out of range, such as 1e400
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<float> display_scale_from_xft_dpi(std::string_view text)
{
    text = trim(text);
    // A desktop never writes a '+', but it is still a number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const std::optional<double> dpi = parse_decimal(text);
    if (!dpi || !std::isfinite(*dpi) || !(*dpi > 0.0)) {
        return std::nullopt;
    }
    const auto scale = static_cast<float>(*dpi / 96.0);
    // A tiny dpi rounds to 0 or so near it that logical sizes overflow; a
    // huge one overflows float or the projection of a tiny drawing area.
    if (!(scale > 0.0f) || !std::isfinite(largest_x_extent / scale) ||
        !std::isfinite(largest_x_extent * scale)) {
        return std::nullopt;
    }
    return scale;
}
