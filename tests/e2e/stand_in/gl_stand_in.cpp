// Stand-in libGL.so.1: fails the GLX call named in ZB_STAND_IN_FAIL and
// passes every other call to the real libGL (see stand_in.hpp).

#define GLX_GLXEXT_PROTOTYPES
#include <GL/glx.h>

#include <sys/socket.h>

#include "stand_in.hpp"

ZB_STAND_IN_EXPORT Bool glXQueryVersion(Display* display, int* major, int* minor)
{
    const Bool result = stand_in::next<decltype(&glXQueryVersion)>("glXQueryVersion")(display, major, minor);
    // Failing here means an old GLX, one the program must not use.
    if (stand_in::fails("glXQueryVersion") && result) {
        *major = 1;
        *minor = 2;
    }
    return result;
}

ZB_STAND_IN_EXPORT GLXFBConfig* glXGetFBConfigs(Display* display, int screen, int* count)
{
    if (stand_in::fails("glXGetFBConfigs")) {
        *count = 0;
        return nullptr;
    }
    return stand_in::next<decltype(&glXGetFBConfigs)>("glXGetFBConfigs")(display, screen, count);
}

ZB_STAND_IN_EXPORT GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes,
                                                  int* count)
{
    if (stand_in::fails("glXChooseFBConfig")) {
        *count = 0;
        return nullptr;
    }
    return stand_in::next<decltype(&glXChooseFBConfig)>("glXChooseFBConfig")(display, screen, attributes,
                                                                             count);
}

ZB_STAND_IN_EXPORT GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int render_type,
                                                  GLXContext share, Bool direct)
{
    if (stand_in::fails("glXCreateNewContext")) {
        return nullptr;
    }
    return stand_in::next<decltype(&glXCreateNewContext)>("glXCreateNewContext")(display, config, render_type,
                                                                                 share, direct);
}

ZB_STAND_IN_EXPORT GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config,
                                                         GLXContext share, Bool direct, const int* attributes)
{
    if (stand_in::fails("glXCreateContextAttribsARB")) {
        return nullptr;
    }
    return stand_in::next<decltype(&glXCreateContextAttribsARB)>("glXCreateContextAttribsARB")(
        display, config, share, direct, attributes);
}

// Failing here puts, in place of the display's socket, one whose far end
// is still open but takes nothing more, as a server that has just died does
// before its end is gone: the next request fails with EPIPE, while nothing
// (neither data nor the connection's end) arrives to be read first.
ZB_STAND_IN_EXPORT void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    int pair[2];
    if (stand_in::fails("glXSwapBuffers") &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        ::shutdown(pair[0], SHUT_WR);
        ::dup3(pair[0], ConnectionNumber(display), O_CLOEXEC);
        ::close(pair[0]); // pair[1] stays open, unread, to the end
    }
    stand_in::next<decltype(&glXSwapBuffers)>("glXSwapBuffers")(display, drawable);
}

namespace {

// A program may fetch any of these through glXGetProcAddress as well as by
// symbol; either way it must get the stand-in's.
const stand_in::Override overrides[] = {
    {"glXQueryVersion", reinterpret_cast<void (*)()>(&glXQueryVersion)},
    {"glXGetFBConfigs", reinterpret_cast<void (*)()>(&glXGetFBConfigs)},
    {"glXChooseFBConfig", reinterpret_cast<void (*)()>(&glXChooseFBConfig)},
    {"glXCreateNewContext", reinterpret_cast<void (*)()>(&glXCreateNewContext)},
    {"glXCreateContextAttribsARB", reinterpret_cast<void (*)()>(&glXCreateContextAttribsARB)},
    {"glXSwapBuffers", reinterpret_cast<void (*)()>(&glXSwapBuffers)},
};

// What the real library answers, unless it knows the function and the
// stand-in overrides it.
__GLXextFuncPtr lookup(const char* real_name, const GLubyte* name)
{
    const auto real = stand_in::next<__GLXextFuncPtr (*)(const GLubyte*)>(real_name)(name);
    if (real == nullptr) {
        return nullptr;
    }
    const auto own = stand_in::find_override(overrides, reinterpret_cast<const char*>(name));
    return own != nullptr ? own : real;
}

} // namespace

ZB_STAND_IN_EXPORT __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name)
{
    return lookup("glXGetProcAddressARB", name);
}

ZB_STAND_IN_EXPORT void (*glXGetProcAddress(const GLubyte* name))()
{
    return lookup("glXGetProcAddress", name);
}
