#pragma once

#include <string_view>

// Where the GL functions of an EGL context are looked up first.
enum class EglFunctionSource {
    // eglGetProcAddress, then the ES library for what it does not hand out:
    // EGL 1.5, or a display or client that offers
    // EGL_KHR_(client_)get_all_proc_addresses, promises core names too.
    egl_first,
    // libGLESv2.so.2, then eglGetProcAddress for any name the library
    // lacks (extension functions, in a library that has every core one):
    // before 1.5, eglGetProcAddress promises nothing for core names, and
    // some libraries return a pointer for them that must not be called.
    gles_library_first,
};

// From the display's version (as eglInitialize reports it) and the
// display's and the client's extension lists (empty when not queried).
EglFunctionSource choose_egl_function_source(int major, int minor, std::string_view display_extensions,
                                             std::string_view client_extensions);
