#include "shell/dynamic_library.hpp"

#include <dlfcn.h>

LibraryLoad open_library(const char* file_name)
{
    LibraryLoad load;
    load.handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (load.handle == nullptr) {
        const char* reason = dlerror();
        load.error = reason != nullptr ? reason : file_name;
        // Some loaders leave the file out of their text; the user needs it.
        if (load.error.find(file_name) == std::string::npos) {
            load.error = std::string(file_name) + ": " + load.error;
        }
    }
    return load;
}

void close_library(void* library)
{
    dlclose(library);
}

void* find_symbol(void* library, const char* symbol)
{
    return dlsym(library, symbol);
}
