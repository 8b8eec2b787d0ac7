#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Parameterised tests take a table of cases, each with a name: the name, not
// the case's bytes, shows in test names and failure messages.

// Names each test after its case: the last argument of
// INSTANTIATE_TEST_SUITE_P.
struct ByCaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};
inline constexpr ByCaseName by_case_name{};

// GoogleTest's printer for a case type, written beside the type (in its
// namespace) so that GoogleTest finds it.
// Case is a type's name, which cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZB_PRINT_CASE_AS_ITS_NAME(Case)                                                                      \
    [[maybe_unused]] inline void PrintTo(const Case& c, std::ostream* os)                                    \
    {                                                                                                        \
        *os << c.name;                                                                                       \
    }
// NOLINTEND(bugprone-macro-parentheses)
