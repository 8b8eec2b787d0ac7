#include "shell/driver_defaults.hpp"

#include <cstdlib>

void set_driver_defaults()
{
    // HACK: Mesa's software rasteriser llvmpipe hands each frame to one
    // rasteriser thread per core. Our frame is a clear and some 1,300 small
    // triangles, for which waking those threads and switching between them
    // costs more than the rasterising: on 2 cores it rasterises on the
    // calling thread (LP_NUM_THREADS=0) at about four fifths of the CPU time,
    // with the same pixels. Other drivers ignore the variable, and a value
    // the user set is kept (overwrite = 0).
    (void)setenv("LP_NUM_THREADS", "0", 0);
}
