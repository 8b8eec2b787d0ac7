// Stand-in libEGL.so.1: fails the EGL call named in ZB_STAND_IN_FAIL and
// passes every other call to the real libEGL (see stand_in.hpp).
//
// On request it also plays an older EGL: ZB_STAND_IN_EGL_VERSION ("1.4")
// is the version eglInitialize and the EGL_VERSION strings report; the
// extensions named in ZB_STAND_IN_EGL_HIDE (comma-separated) are left out of
// every extension list; and with ZB_STAND_IN_EGL_BOGUS_CORE set,
// eglGetProcAddress answers each core GL name (one libGLESv2.so.2 exports)
// with a pointer that ends the program when called, as such a library may
// hand out one that must not be called. Each core name asked of
// eglGetProcAddress is logged as "<name> asked" or "<name> bogus".

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "stand_in.hpp"

namespace {

// The version ZB_STAND_IN_EGL_VERSION names, if it names one.
bool stand_in_version(EGLint& major, EGLint& minor)
{
    const char* text = std::getenv("ZB_STAND_IN_EGL_VERSION");
    int read_major = 0;
    int read_minor = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d", &read_major, &read_minor) != 2) {
        return false;
    }
    major = read_major;
    minor = read_minor;
    return true;
}

// list without the words named in ZB_STAND_IN_EGL_HIDE, in buffer.
template <std::size_t N> const char* without_hidden(const char* list, char (&buffer)[N])
{
    std::size_t used = 0;
    for (const char* p = list; *p != '\0';) {
        while (*p == ' ') {
            ++p;
        }
        const std::size_t length = std::strcspn(p, " ");
        char word[128];
        if (length > 0 && length < sizeof word) {
            std::memcpy(word, p, length);
            word[length] = '\0';
            if (!stand_in::listed_in("ZB_STAND_IN_EGL_HIDE", word) && used + length + 2 < N) {
                if (used > 0) {
                    buffer[used++] = ' ';
                }
                std::memcpy(buffer + used, word, length);
                used += length;
            }
        }
        p += length;
    }
    buffer[used] = '\0';
    return buffer;
}

// Stands for a core function an older EGL handed out; calling it is the
// fault the test looks for.
void bogus_core_function()
{
    std::fputs("stand-in: the program called a core GL function that eglGetProcAddress handed out\n", stderr);
    std::abort();
}

bool is_core_gl_name(const char* name)
{
    static void* const gles = ::dlopen("libGLESv2.so.2", RTLD_LAZY | RTLD_LOCAL);
    return std::strncmp(name, "gl", 2) == 0 && gles != nullptr && ::dlsym(gles, name) != nullptr;
}

} // namespace

ZB_STAND_IN_EXPORT EGLDisplay eglGetDisplay(EGLNativeDisplayType native)
{
    if (stand_in::fails("eglGetDisplay")) {
        return EGL_NO_DISPLAY;
    }
    return stand_in::next<decltype(&eglGetDisplay)>("eglGetDisplay")(native);
}

ZB_STAND_IN_EXPORT EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native,
                                                    const EGLAttrib* attributes)
{
    if (stand_in::fails("eglGetPlatformDisplay")) {
        return EGL_NO_DISPLAY;
    }
    return stand_in::next<decltype(&eglGetPlatformDisplay)>("eglGetPlatformDisplay")(platform, native,
                                                                                     attributes);
}

ZB_STAND_IN_EXPORT EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor)
{
    if (stand_in::fails("eglInitialize")) {
        return EGL_FALSE;
    }
    if (!stand_in::next<decltype(&eglInitialize)>("eglInitialize")(display, major, minor)) {
        return EGL_FALSE;
    }
    EGLint own_major = 0;
    EGLint own_minor = 0;
    if (stand_in_version(own_major, own_minor)) {
        if (major != nullptr) {
            *major = own_major;
        }
        if (minor != nullptr) {
            *minor = own_minor;
        }
    }
    return EGL_TRUE;
}

ZB_STAND_IN_EXPORT const char* eglQueryString(EGLDisplay display, EGLint name)
{
    const char* real = stand_in::next<decltype(&eglQueryString)>("eglQueryString")(display, name);
    if (real == nullptr) {
        return nullptr;
    }
    const bool client = display == EGL_NO_DISPLAY;
    if (name == EGL_VERSION && std::getenv("ZB_STAND_IN_EGL_VERSION") != nullptr) {
        static char versions[2][64];
        char* buffer = versions[client ? 0 : 1];
        std::snprintf(buffer, sizeof versions[0], "%s stand-in", std::getenv("ZB_STAND_IN_EGL_VERSION"));
        return buffer;
    }
    if (name == EGL_EXTENSIONS) {
        static char lists[2][4096];
        return client ? without_hidden(real, lists[0]) : without_hidden(real, lists[1]);
    }
    return real;
}

ZB_STAND_IN_EXPORT EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                               const EGLint* attributes)
{
    if (stand_in::fails("eglCreateContext")) {
        return EGL_NO_CONTEXT;
    }
    return stand_in::next<decltype(&eglCreateContext)>("eglCreateContext")(display, config, share,
                                                                           attributes);
}

ZB_STAND_IN_EXPORT EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval)
{
    if (stand_in::fails("eglSwapInterval")) {
        return EGL_FALSE;
    }
    return stand_in::next<decltype(&eglSwapInterval)>("eglSwapInterval")(display, interval);
}

namespace {

// An extension function: the real library does not export it, so the
// stand-in does not either; it is only handed out by eglGetProcAddress.
EGLDisplay get_platform_display_ext(EGLenum platform, void* native, const EGLint* attributes)
{
    if (stand_in::fails("eglGetPlatformDisplayEXT")) {
        return EGL_NO_DISPLAY;
    }
    const auto real_get_proc_address = stand_in::next<decltype(&eglGetProcAddress)>("eglGetProcAddress");
    const auto real =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(real_get_proc_address("eglGetPlatformDisplayEXT"));
    return real(platform, native, attributes);
}

// A program may fetch any of these through eglGetProcAddress as well as by
// symbol; either way it must get the stand-in's.
const stand_in::Override overrides[] = {
    {"eglGetDisplay", reinterpret_cast<void (*)()>(&eglGetDisplay)},
    {"eglGetPlatformDisplay", reinterpret_cast<void (*)()>(&eglGetPlatformDisplay)},
    {"eglGetPlatformDisplayEXT", reinterpret_cast<void (*)()>(&get_platform_display_ext)},
    {"eglInitialize", reinterpret_cast<void (*)()>(&eglInitialize)},
    {"eglQueryString", reinterpret_cast<void (*)()>(&eglQueryString)},
    {"eglCreateContext", reinterpret_cast<void (*)()>(&eglCreateContext)},
    {"eglSwapInterval", reinterpret_cast<void (*)()>(&eglSwapInterval)},
};

} // namespace

// What the real library answers, unless it knows the function and the
// stand-in overrides it.
ZB_STAND_IN_EXPORT __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    const auto real = stand_in::next<decltype(&eglGetProcAddress)>("eglGetProcAddress")(name);
    if (is_core_gl_name(name)) {
        const bool bogus = std::getenv("ZB_STAND_IN_EGL_BOGUS_CORE") != nullptr;
        stand_in::log_line(name, bogus ? "bogus" : "asked");
        if (bogus) {
            return &bogus_core_function;
        }
    }
    if (real == nullptr) {
        return nullptr;
    }
    const auto own = stand_in::find_override(overrides, name);
    return own != nullptr ? own : real;
}
