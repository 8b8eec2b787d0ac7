#include "shell/context/driver_settings.hpp"

#include <cstdlib>

void set_driver_defaults()
{
    // HACK: Mesa's software rasteriser llvmpipe hands each frame to one
    // rasteriser thread per core. Our frame is a clear and some 1,300 small
    // triangles, for which waking those threads and switching between them
    // costs more CPU than the rasterising, at every window size, for the
    // same frame rate (docs/performance.md has the figures). Other drivers
    // ignore the variable, and a value the user set is kept (overwrite = 0).
    (void)setenv("LP_NUM_THREADS", "0", 0);
}
