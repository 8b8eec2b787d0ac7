// The startup notification's ID, its "remove" message and the pieces that
// carry it, without an X server.

#include <gtest/gtest.h>

#include <string>

#include "shell/x11/startup_notice.hpp"
#include "startup_message.hpp"

namespace {

TEST(StartupId, UsableValuesAreTakenWholeAndOthersIgnoredWhole)
{
    struct Case {
        const char* name;
        const char* value;
        std::string expected;
    };
    // The limit counts bytes, and these two strings sit on either side of it.
    const std::string longest(startup_id_max_bytes, 'x');
    const std::string too_long(startup_id_max_bytes + 1, 'x');
    // Ignored values come back as an empty string, the same as an unset one, and are never
    // shortened or repaired. Valid UTF-8 is required, not just plausible lead bytes: c0 af spells
    // '/' in two bytes, and f4 90 80 80 would be U+110000.
    const Case cases[] = {
        {"unset", nullptr, ""},
        {"empty", "", ""},
        {"a launcher's ID", "launcher-1234-host-zintar-balls-0_TIME5678",
         "launcher-1234-host-zintar-balls-0_TIME5678"},
        {"spaces, quotes and backslashes are data", "a b\"c\\d", "a b\"c\\d"},
        {"two-, three- and four-byte characters", "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e",
         "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"},
        {"the longest taken", longest.c_str(), longest},
        {"one byte longer: ignored", too_long.c_str(), ""},
        {"a stray continuation byte", "ab\x80", ""},
        {"an overlong form of '/'", "\xc0\xaf", ""},
        {"an overlong three-byte form", "\xe0\x80\xaf", ""},
        {"a UTF-16 surrogate", "\xed\xa0\x80", ""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", ""},
        {"a Latin-1 byte", "caf\xe9", ""},
        {"cut in the middle of a character", "ab\xe2\x82", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startup_id_from(c.value), c.expected) << c.name;
    }
}

// The ID is sent inside quotes, so a quote or backslash in it needs a backslash before it;
// otherwise the value would end early or swallow the closing quote.
TEST(StartupRemoveMessage, IsARemoveWhoseIdParsesBackToTheId)
{
    const char* const ids[] = {"plain_TIME1", "with space", "a\"quote",         "back\\slash\\",
                               R"(" \ ")",    "x=y z=w",    "\xc3\xa9t\xc3\xa9"};
    for (const char* id : ids) {
        const StartupMessage message = parse_startup_message(startup_remove_message(id));
        EXPECT_EQ(message.type, "remove") << message.text;
        EXPECT_EQ(message.value("ID"), id) << message.text;
    }
    // The exact text is fixed as well, because the round trip alone would still pass if writer and
    // parser shared the same mistake.
    EXPECT_EQ(startup_remove_message("a b\"c\\"), "remove: ID=\"a b\\\"c\\\\\"");
}

TEST(XMessagePieces, CarryTheBytesAndOneClosingNulPaddedTo20)
{
    struct Case {
        std::size_t length;
        std::size_t pieces;
    };
    // The closing NUL takes a byte too, so the count is length / 20 + 1, rounded down: 19 bytes
    // and the NUL fill one piece, 20 bytes need a second for the NUL alone, and 1050 need 53.
    const Case cases[] = {{0, 1}, {1, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 3}, {1050, 53}};
    for (const Case& c : cases) {
        std::string message;
        for (std::size_t i = 0; i < c.length; ++i) {
            // The letters repeat every 26 bytes and the pieces every 20, so neighbouring pieces
            // differ and a swapped or repeated one is noticed.
            message += static_cast<char>('a' + i % 26);
        }
        const std::vector<XMessagePiece> pieces = x_message_pieces(message);
        ASSERT_EQ(pieces.size(), c.pieces) << c.length << " bytes";
        std::string joined;
        for (const XMessagePiece& piece : pieces) {
            joined.append(piece.data(), piece.size());
        }
        EXPECT_EQ(joined.substr(0, c.length), message) << c.length << " bytes";
        // Everything after the text must be zero, which checks the closing NUL and the padding
        // together.
        EXPECT_EQ(joined.substr(c.length), std::string(joined.size() - c.length, '\0'))
            << c.length << " bytes";
    }
}

} // namespace
