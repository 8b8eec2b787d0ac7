// Stand-in libGL.so.1: fails the GLX call named in ZB_STAND_IN_FAIL and
// passes every other call to the real libGL (see stand_in.hpp).
//
// More on request:
// - ZB_STAND_IN_GLX_VERSION ("1.3") is the version glXQueryVersion reports,
//   logged as "glXQueryVersion reported 1.3". Failing it reports 1.2.
// - ZB_STAND_IN_REFUSE (comma-separated): glXGetFBConfigs,
//   glXChooseFBConfig and glXSwapBuffers (this one only at the swap it stops
//   at), when listed, queue one request the server refuses (a property
//   named None deleted: BadAtom, naming nothing of the program's), sent with
//   whatever the program sends next.
// - ZB_STAND_IN_STOP_AT_SWAP=<n>: the n-th glXSwapBuffers, once the real one
//   has returned, stops the process (SIGSTOP; logged "glXSwapBuffers
//   stopped"), so that a test acts on the server while the program is known
//   to be there. Continued, it makes the requests asked for and returns.
// - ZB_STAND_IN_ASK_WINDOW (set): at that swap it asks for the geometry of
//   the window glXCreateWindow was given, a round trip naming the window,
//   and logs "glXSwapBuffers window answered" once the answer (or its error)
//   is back.

#define GLX_GLXEXT_PROTOTYPES
#include <GL/glx.h>

#include <signal.h>
#include <sys/socket.h>

#include "stand_in.hpp"

namespace {

// An Xlib function, from the libX11 the program has loaded already.
template <typename Function> Function xlib(const char* name)
{
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* found = library != nullptr ? ::dlsym(library, name) : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "stand-in: no %s in a loaded libX11.so.6\n", name);
        std::abort();
    }
    ::dlclose(library); // the program keeps it loaded
    return reinterpret_cast<Function>(found);
}

void refuse_if_listed(Display* display, const char* name)
{
    if (stand_in::listed_in("ZB_STAND_IN_REFUSE", name)) {
        xlib<decltype(&XDeleteProperty)>("XDeleteProperty")(display, DefaultRootWindow(display), None);
    }
}

Window created_window = None; // the one glXCreateWindow was given

} // namespace

ZB_STAND_IN_EXPORT Bool glXQueryVersion(Display* display, int* major, int* minor)
{
    const Bool result = stand_in::next<decltype(&glXQueryVersion)>("glXQueryVersion")(display, major, minor);
    const char* named = std::getenv("ZB_STAND_IN_GLX_VERSION");
    int named_major = 0;
    int named_minor = 0;
    // Failing here means an old GLX, one the program must not use.
    if (stand_in::fails("glXQueryVersion") && result) {
        *major = 1;
        *minor = 2;
    } else if (result && named != nullptr && std::sscanf(named, "%d.%d", &named_major, &named_minor) == 2) {
        *major = named_major;
        *minor = named_minor;
        char outcome[64];
        std::snprintf(outcome, sizeof outcome, "reported %d.%d", named_major, named_minor);
        stand_in::log_line("glXQueryVersion", outcome);
    }
    return result;
}

ZB_STAND_IN_EXPORT GLXFBConfig* glXGetFBConfigs(Display* display, int screen, int* count)
{
    refuse_if_listed(display, "glXGetFBConfigs");
    if (stand_in::fails("glXGetFBConfigs")) {
        *count = 0;
        return nullptr;
    }
    return stand_in::next<decltype(&glXGetFBConfigs)>("glXGetFBConfigs")(display, screen, count);
}

ZB_STAND_IN_EXPORT GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes,
                                                  int* count)
{
    refuse_if_listed(display, "glXChooseFBConfig");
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

    static int swaps = 0;
    const char* stop_at = std::getenv("ZB_STAND_IN_STOP_AT_SWAP");
    if (stop_at == nullptr || ++swaps != std::atoi(stop_at)) {
        return;
    }
    stand_in::log_line("glXSwapBuffers", "stopped");
    ::raise(SIGSTOP);
    refuse_if_listed(display, "glXSwapBuffers");
    if (std::getenv("ZB_STAND_IN_ASK_WINDOW") != nullptr) {
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        xlib<decltype(&XGetGeometry)>("XGetGeometry")(display, created_window, &root, &x, &y, &width, &height,
                                                      &border, &depth);
        stand_in::log_line("glXSwapBuffers", "window answered");
    }
}

ZB_STAND_IN_EXPORT GLXWindow glXCreateWindow(Display* display, GLXFBConfig config, Window window,
                                             const int* attributes)
{
    created_window = window;
    return stand_in::next<decltype(&glXCreateWindow)>("glXCreateWindow")(display, config, window, attributes);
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
    {"glXCreateWindow", reinterpret_cast<void (*)()>(&glXCreateWindow)},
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
