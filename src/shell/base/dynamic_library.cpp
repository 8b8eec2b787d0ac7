/*
 * Wraps the system loader; a failed load comes back as a null handle with text in error.
 */
#include "shell/base/dynamic_library.hpp"

#include <dlfcn.h>

#include "shell/base/messages.hpp"

LibraryLoad open_library(const char* file_name)
{
    LibraryLoad load;
    load.handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (load.handle == nullptr) {
        // dlerror() clears its text once read, so it is read right after the failure.
        load.error = library_detail(file_name, dlerror());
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
