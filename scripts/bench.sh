#!/usr/bin/env bash
# Installs what is missing, builds the release configuration with the
# benchmarks (in build/bench), and runs them:
#   1. micro-benchmarks of the per-frame work (Google Benchmark);
#      ZB_BENCH_MICRO=0 leaves it out;
#   2. the whole-process benchmark: the real program under a private Xvfb,
#      measured from outside (CPU, peak RSS, libraries, start-up, frame
#      rate and intervals), ZB_BENCH_RUNS runs (default 5) of
#      ZB_BENCH_SECONDS (default 10) per variant and window size, medians,
#      plus one instrumented run each counting allocations after warm-up.
#      In the same runs, alternately and as many times each: the comparators,
#      the same toy written on GLFW and on SDL2 (bench/process/glfw_balls.cpp,
#      bench/process/sdl_balls.cpp), the floor, the same window that only clears
#      and presents (bench/process/clear_present.cpp), subtracted run by run, and the
#      program with the driver's own number of rasteriser threads
#      (zintar-balls-threads: LP_NUM_THREADS set to what llvmpipe takes when
#      it is unset, the CPUs this process may run on); per run the CPU time
#      with the window unmapped; and the ratios program / each.
#      All of it at each window size of ZB_BENCH_SIZES, in the same rounds
#      (default 800x600,1920x1080,3840x2160,3840x2160@2): WxH in physical
#      pixels, @S at display scale S (Xft.dpi 96 * S on the server, the balls
#      S times the size); a window opens at 800 x 600 and the probe resizes
#      it. A short look: ZB_BENCH_SIZES=1920x1080 ZB_BENCH_RUNS=1
#      ZB_BENCH_SECONDS=3 ZB_BENCH_MICRO=0 ZB_BENCH_CALLGRIND=0 ZB_BENCH_ARM=0.
#   3. the work per frame in instructions (callgrind), which unlike CPU time
#      does not vary with the machine's load: the same four, each with its
#      logo settled (bench/process/driver_work.py), at 800 x 600.
#      ZB_BENCH_CALLGRIND=0 leaves it out.
#   4. the shipped target's work per frame: the armhf-musl program and floor
#      in guest instructions under qemu-arm, through GLX and through EGL
#      (scripts/arm/bench.sh; the first time it builds the target's sysroot
#      and X11 and Mesa libraries), and where they go by library and
#      function (ZB_ARM_PROFILE=0 leaves that out). ZB_BENCH_ARM=0 leaves
#      it all out.
# Results: build/bench/frame-bench.json, build/bench/process-results.{json,md}
# (a table per window size) and build/bench/process.png (frame intervals and
# CPU at the first size, CPU against window pixels at all sizes),
# build/bench/driver-work.{json,md}, build/bench/arm-work.{json,md} and
# build/bench/arm-profile.{json,md}.
# The process benchmark runs Xvfb, its probe and the program at niceness
# ZB_BENCH_NICE (default -10, when run as root) so that other jobs on a
# shared machine disturb the timing less; ZB_BENCH_NICE=0 measures without.
# Not a test: it asserts nothing and is not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_BENCH_PACKAGES[@]}"

stage "release build with benchmarks (build/bench)"
configure_and_build bench

if [ "${ZB_BENCH_MICRO:-1}" != 0 ]; then
    stage "micro-benchmarks: per-frame work"
    build/bench/bench/micro/zb_frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out=build/bench/frame-bench.json --benchmark_out_format=json
fi

sizes=${ZB_BENCH_SIZES:-800x600,1920x1080,3840x2160,3840x2160@2}
seconds=${ZB_BENCH_SECONDS:-10}
# llvmpipe's own number of rasteriser threads, which the program replaces
# with none when LP_NUM_THREADS is unset (src/shell/context/driver_settings.cpp):
# one per CPU in the process's affinity mask, none when that is one CPU.
# Counted here as the driver counts (nproc would follow OMP_NUM_THREADS).
driver_threads=$(/usr/bin/python3 -c 'import os; n = len(os.sched_getaffinity(0)); print(n if n > 1 else 0)')
stage "whole-process benchmark: ${ZB_BENCH_RUNS:-5} runs of $seconds s at $sizes under Xvfb"
# Debian's python3, which python3-matplotlib serves (another may come first on PATH).
/usr/bin/python3 bench/process/process_bench.py \
    --probe build/bench/bench/process/zb_process_probe \
    --shim build/bench/bench/process/zb_alloc_shim.so \
    --variant zintar-balls=build/bench/src/zintar-balls \
    --variant glfw=build/bench/bench/process/zb_glfw_balls \
    --variant sdl2=build/bench/bench/process/zb_sdl_balls \
    --variant floor=build/bench/bench/process/zb_clear_present --floor floor --unmapped "$seconds" \
    --variant "zintar-balls-threads=build/bench/src/zintar-balls,LP_NUM_THREADS=$driver_threads" \
    --sizes "$sizes" --plot build/bench/process.png \
    --runs "${ZB_BENCH_RUNS:-5}" --seconds "$seconds" --nice "${ZB_BENCH_NICE:--10}" \
    --out build/bench/process-results

if [ "${ZB_BENCH_CALLGRIND:-1}" != 0 ]; then
    stage "work per frame: instructions under callgrind"
    /usr/bin/python3 bench/process/driver_work.py \
        --variant zintar-balls=build/bench/src/zintar-balls \
        --variant "glfw=build/bench/bench/process/zb_glfw_balls,draw=(anonymous namespace)::submit_balls(Balls const&)" \
        --variant "sdl2=build/bench/bench/process/zb_sdl_balls,draw=(anonymous namespace)::submit_balls(Balls const&)" \
        --variant floor=build/bench/bench/process/zb_clear_present \
        --out build/bench/driver-work
fi

if [ "${ZB_BENCH_ARM:-1}" != 0 ]; then
    stage "the shipped target (armhf-musl) under qemu-arm: guest instructions per frame"
    bash scripts/arm/bench.sh
fi
