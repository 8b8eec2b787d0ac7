// Prints the program's table of messages as it was compiled, one row a
// line: status (or "none" where the program carries on), detail, text and
// ending, separated by tabs. scripts/check/docs.py holds the documents'
// table of messages to it.
#include <cstdio>
#include <string>

#include "shell/base/messages.hpp"

namespace {

// No default: a new kind of detail stops the build here until it is named.
const char* detail_name(Detail detail)
{
    switch (detail) {
    case Detail::none:
        return "none";
    case Detail::follows:
        return "follows";
    case Detail::follows_after_space:
        return "follows_after_space";
    case Detail::next_line:
        return "next_line";
    }
    return "unknown";
}

} // namespace

int main()
{
    for (int i = 0; i < static_cast<int>(Message::count); ++i) {
        const MessageRow& row = message_row(static_cast<Message>(i));
        const std::string status = row.status == carries_on ? "none" : std::to_string(row.status);
        std::printf("%s\t%s\t%.*s\t%.*s\n", status.c_str(), detail_name(row.detail),
                    static_cast<int>(row.text.size()), row.text.data(), static_cast<int>(row.ending.size()),
                    row.ending.data());
    }
    return 0;
}
