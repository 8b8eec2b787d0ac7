#pragma once

// Building blocks for a table of dynamically loaded functions. A table is a
// struct with one pointer per function, typed from the system header's own
// declaration, and a load(find) that fills them all:
//
//   struct FooApi {
//       FOO_FUNCTIONS(ZB_DECLARE_FUNCTION)
//       template <typename Find> const char* load(Find find)
//       {
//           FOO_FUNCTIONS(ZB_LOAD_FUNCTION)
//           return nullptr;
//       }
//   };
//
// load returns the name of the first function find could not resolve, or
// nullptr. decltype never references the symbol, so nothing is linked.

// name is an identifier pasted as a declarator and a member, which cannot be
// parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZB_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

#define ZB_LOAD_FUNCTION(name)                                                                               \
    name = reinterpret_cast<decltype(name)>(find(#name));                                                    \
    if (name == nullptr) {                                                                                   \
        return #name;                                                                                        \
    }
// NOLINTEND(bugprone-macro-parentheses)
