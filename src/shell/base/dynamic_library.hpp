#pragma once

#include <string>

// dlopen'd libraries stay loaded for the whole run: unloading GL or EGL
// before the display is closed crashes inside Xlib, and exit frees them.

struct LibraryLoad {
    void* handle = nullptr;
    std::string error; // the loader's own text, naming the file (library_detail)
};

LibraryLoad open_library(const char* file_name);

// Unloads a library opened by open_library; only for one whose code was
// never called (see the note above).
void close_library(void* library);

// The address of symbol in library, or nullptr.
void* find_symbol(void* library, const char* symbol);

// Fills every function pointer of a table from library; returns the name of
// the first symbol that is missing, or nullptr when all were found.
template <typename Table> const char* load_table(void* library, Table& table)
{
    return table.load([library](const char* name) { return find_symbol(library, name); });
}
