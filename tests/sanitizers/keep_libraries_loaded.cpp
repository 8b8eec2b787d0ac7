// Preloaded (LD_PRELOAD) into the end-to-end tests of the sanitizer build,
// never into the shipped program. Mesa unloads its driver (swrast_dri.so)
// when the X display is closed; LeakSanitizer runs later, at exit, and then
// sees the driver's allocations as unreachable and can no longer name the
// code that made them ("<unknown module>"), so no suppression can match.
// Keeping every library mapped until exit lets LeakSanitizer follow the
// driver's own globals and name its frames. The program itself unloads
// only the two libraries it never calls into (src/shell/x11_api.cpp), so
// this hides no allocation of ours; the release build's e2e run is the one
// that exercises that unloading.

extern "C" int dlclose(void* /*handle*/)
{
    return 0;
}
