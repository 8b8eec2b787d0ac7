#pragma once

// A table of dynamically loaded functions: one pointer per function of
// list, typed from the system header's own declaration, and a load(find)
// that fills them all. Each table writes only its list:
//
//   #define FOO_FUNCTIONS(F) F(fooOpen) F(fooClose)
//   ZB_FUNCTION_TABLE(FooApi, FOO_FUNCTIONS);
//
// load returns the name of the first function find could not resolve, or
// nullptr. decltype never references the symbol, so nothing is linked.

// name is an identifier pasted as a declarator and a member, Table a
// struct's name and list a macro's: none can be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZB_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

#define ZB_LOAD_FUNCTION(name)                                                                               \
    name = reinterpret_cast<decltype(name)>(find(#name));                                                    \
    if (name == nullptr) {                                                                                   \
        return #name;                                                                                        \
    }

// clang-format off
#define ZB_FUNCTION_TABLE(Table, list)                                                                       \
    struct Table {                                                                                           \
        list(ZB_DECLARE_FUNCTION)                                                                            \
                                                                                                             \
        template <typename Find>                                                                             \
        const char* load(Find find)                                                                          \
        {                                                                                                    \
            list(ZB_LOAD_FUNCTION)                                                                           \
            return nullptr;                                                                                  \
        }                                                                                                    \
    }
// clang-format on
// NOLINTEND(bugprone-macro-parentheses)
