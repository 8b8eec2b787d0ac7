// Leaks one block from our own code on purpose. Run under the environment
// of the e2e-sanitize preset (library preload, ASAN_OPTIONS, LSAN_OPTIONS with
// lsan.supp), LeakSanitizer must still report it: the suppressions cover
// the system's GL and X libraries only, and the preload must not break the
// sanitizer runtime. CTest checks the report's text.

namespace {

// Volatile so that the allocation and the lost pointer are not optimised
// away at any level.
int* volatile canary = nullptr;

} // namespace

int main()
{
    canary = new int[6]{1, 2, 3, 4, 5, 6};
    canary = nullptr;
    return 0;
}
