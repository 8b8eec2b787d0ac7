#pragma once

#include <optional>
#include <string>

// Reads a startup notification message ("type: KEY=value KEY=value") byte
// by byte as its receivers do: an unquoted space ends a value, double quotes
// group, a backslash takes the next byte as it is.
struct StartupMessage {
    std::string type; // before the ':'; empty when there is none
    // The value of key, or nullopt when the message has no such key.
    std::optional<std::string> value(const std::string& key) const
    {
        std::size_t i = text.find(':');
        if (i == std::string::npos) {
            return std::nullopt;
        }
        ++i;
        while (i < text.size()) {
            while (i < text.size() && text[i] == ' ') {
                ++i;
            }
            const std::size_t equals = text.find('=', i);
            if (equals == std::string::npos) {
                return std::nullopt;
            }
            const std::string name = text.substr(i, equals - i);
            std::string found;
            bool quoted = false;
            bool escaped = false;
            for (i = equals + 1; i < text.size(); ++i) {
                const char c = text[i];
                if (escaped) {
                    found += c;
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    quoted = !quoted;
                } else if (c == ' ' && !quoted) {
                    break;
                } else {
                    found += c;
                }
            }
            if (name == key) {
                return found;
            }
        }
        return std::nullopt;
    }
    std::string text;
};

inline StartupMessage parse_startup_message(const std::string& text)
{
    const std::size_t colon = text.find(':');
    return {colon == std::string::npos ? std::string() : text.substr(0, colon), text};
}
