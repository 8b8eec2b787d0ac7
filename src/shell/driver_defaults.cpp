#include "shell/driver_defaults.hpp"

#include <cstdlib>

void set_driver_defaults()
{
    // HACK: Mesa's software rasteriser llvmpipe hands each frame to one
    // rasteriser thread per core. Our frame is a clear and some 1,300 small
    // triangles, for which waking those threads and switching between them
    // costs more than the rasterising, at every window size: on 2 cores,
    // CPU seconds per 10 s with LP_NUM_THREADS=0 against llvmpipe's own 2
    // threads, medians of 5 runs each, alternately in one run of
    // scripts/bench.sh: 0.541/0.564 at 800 x 600, 1.049/1.087 at
    // 1920 x 1080, 2.547/2.909 at 3840 x 2160 and 2.930/3.128 there at
    // display scale 2; 32.9 frames/s either way. Other drivers ignore the
    // variable, and a value the user set is kept (overwrite = 0).
    (void)setenv("LP_NUM_THREADS", "0", 0);
}
