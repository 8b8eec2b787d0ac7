// libFuzzer target for the startup ID: any byte string goes in as the value
// of DESKTOP_STARTUP_ID, and what the program makes of it is checked against
// the documented rules, recomputed here independently:
//   - the value is read up to its first NUL, as the environment holds it;
//   - it is taken whole when it is 1 to 1024 bytes of well-formed UTF-8 (no
//     overlong form, no surrogate, nothing past U+10FFFF), else not at all;
//   - its "remove" message, read as receivers of startup notification read
//     it (a backslash takes the next byte as it is, double quotes group, an
//     unquoted space ends a value), gives back the ID exactly, whatever
//     bytes it holds;
//   - the message's client-message pieces, put together up to the first
//     NUL, give back the message.
// The length limit is checked on the input padded to 1024 and 1025 bytes,
// so that short inputs reach it too. Any mismatch aborts, which libFuzzer
// reports as a crash with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/x11/startup_notice.hpp"
#include "startup_message.hpp"

namespace {

[[noreturn]] void fail(std::string_view input, const char* what)
{
    std::fprintf(stderr, "startup ID: %s; input (%zu bytes):", what, input.size());
    for (const char c : input) {
        std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    std::fputc('\n', stderr);
    std::abort();
}

// Decodes each code point and checks it against the shortest form and the
// ranges Unicode allows.
bool well_formed_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xe0) == 0xc0) {
            extra = 1;
            point = lead & 0x1fu;
        } else if ((lead & 0xf0) == 0xe0) {
            extra = 2;
            point = lead & 0x0fu;
        } else if ((lead & 0xf8) == 0xf0) {
            extra = 3;
            point = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i <= extra) {
            return false; // cut short
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3fu);
        }
        const std::uint32_t shortest_below[] = {0, 0x80, 0x800, 0x10000};
        if (point < shortest_below[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

void check_id(std::string_view input, const std::string& value, const char* what)
{
    const std::string got = startup_id_from(value.c_str());
    const std::string_view read(value.c_str()); // up to the first NUL
    const bool taken = !read.empty() && read.size() <= 1024 && well_formed_utf8(read);
    if (got != (taken ? std::string(read) : std::string())) {
        fail(input, what);
    }
}

void check_message(std::string_view input, const std::string& id)
{
    const std::string message = startup_remove_message(id);
    const StartupMessage parsed = parse_startup_message(message);
    if (parsed.type != "remove") {
        fail(input, "the message is not a remove");
    }
    const std::optional<std::string> read_back = parsed.value("ID");
    if (!read_back || *read_back != id) {
        fail(input, "the message does not give the ID back");
    }
    if (id.find('\0') != std::string::npos) {
        return; // a NUL ends the pieces' text; no ID taken holds one
    }
    std::string joined;
    for (const XMessagePiece& piece : x_message_pieces(message)) {
        joined.append(piece.data(), piece.size());
    }
    if (joined.size() % 20 != 0 || joined.size() < message.size() + 1 ||
        joined.size() > message.size() + 20) {
        fail(input, "the pieces are not the message and its NUL in 20-byte pieces");
    }
    if (std::string_view(joined.c_str()) != message) {
        fail(input, "the pieces do not give the message back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string value(input);
    check_id(input, value, "as given");
    // At the limit and one past it, with ASCII after the input's own bytes.
    const std::string_view head(value.c_str());
    if (head.size() <= 1024) {
        check_id(input, std::string(head) + std::string(1024 - head.size(), 'x'), "padded to 1024 bytes");
        check_id(input, std::string(head) + std::string(1025 - head.size(), 'x'), "padded to 1025 bytes");
    }
    // The message for any bytes at all, and for the ID actually taken.
    check_message(input, value);
    check_message(input, startup_id_from(value.c_str()));
    return 0;
}
