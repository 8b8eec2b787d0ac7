#!/usr/bin/env bash
# The shipped target's work per presented frame: cross-builds the program
# and the benchmark's floor (bench/process/clear_present.cpp) for armhf-musl
# (preset armhf-musl-bench, in build/armhf-musl-bench), and counts the guest
# instructions each executes per presented frame under
# `qemu-arm -cpu cortex-a8` against a private Xvfb, through GLX and through
# EGL, on the X11 and Mesa libraries built for the target
# (bench/arm/arm_work.py explains how). Results: build/bench/arm-work.{json,md}.
# Then, unless ZB_ARM_PROFILE=0, where those instructions go: per frame by
# library and by function, from runs closed after ZB_ARM_PROFILE_FRAMES
# (bench/arm/arm_profile.py explains how). Results:
# build/bench/arm-profile.{json,md}.
#
# The count comes from qemu's instruction-counting plugin (bb.c of qemu's
# source), the profile from bench/arm/qemu_insn_profile.c; both are built here
# against the plugin header of exactly the installed qemu-user's source,
# since qemu loads only plugins of its own plugin API. They are built once,
# into build/qemu-plugin, and again only when qemu-user's version or the
# profiler's source changes.
#
# Prepares the sysroot and the target's X11 and Mesa libraries first
# (scripts/arm/sysroot.sh, scripts/arm/x11-stack.sh); with
# ZB_ARMHF_MUSL_SYSROOT set (as cmake/toolchains/armhf-musl.cmake honours
# it) it takes that sysroot and the libraries in its ../x11-stack/lib as
# they are. Run by scripts/bench.sh; not a test: it asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

# The emulator, the cross toolchain, the plugin's compiler with the GLib
# headers it includes, and the X side: Xvfb, and the host's frame watch,
# built with the bench preset.
need_packages qemu-user "${ZB_LLVM_PACKAGES[@]}" cmake make gcc pkg-config libglib2.0-dev xz-utils \
    xvfb xauth python3 "${ZB_BUILD_PACKAGES[@]}" "${ZB_BENCH_PACKAGES[@]}"

if [ -n "${ZB_ARMHF_MUSL_SYSROOT:-}" ]; then
    SYSROOT=$ZB_ARMHF_MUSL_SYSROOT
else
    stage "armhf-musl: sysroot, X11 and Mesa libraries"
    bash scripts/arm/sysroot.sh
    bash scripts/arm/x11-stack.sh
    SYSROOT=$(pwd)/build/arm-sysroot/sysroot
fi
STACK=$(cd "$SYSROOT/../x11-stack/lib" && pwd)
for library in libX11.so.6 libGL.so.1 libEGL.so.1 libGLESv2.so.2 dri/swrast_dri.so; do
    if [ ! -e "$STACK/$library" ]; then
        echo "bench-arm: $STACK has no $library (scripts/arm/x11-stack.sh builds it)" >&2
        exit 1
    fi
done

PLUGIN_DIR=build/qemu-plugin
PLUGIN=$PLUGIN_DIR/libbb.so
PROFILE_PLUGIN=$PLUGIN_DIR/libinsn_profile.so

# Builds $PLUGIN and $PROFILE_PLUGIN (bench/arm/qemu_insn_profile.c) against
# the source of the installed qemu-user, unless they were built for that very
# version and profiler source. Fetches the source with apt-get, through a
# private view of the release's source index, and keeps only the two files
# it needs.
build_plugins() {
    local source_version stamp
    source_version=$(dpkg-query -W -f='${source:Version}' qemu-user)
    stamp="qemu-user $(dpkg-query -W -f='${Version}' qemu-user), source qemu $source_version, profiler $(sha256sum bench/arm/qemu_insn_profile.c | cut -c1-16)"
    if [ -f "$PLUGIN" ] && [ -f "$PROFILE_PLUGIN" ] && [ "$(cat "$PLUGIN_DIR/stamp" 2>/dev/null)" = "$stamp" ]; then
        echo "qemu plugins up to date: $PLUGIN, $PROFILE_PLUGIN ($stamp)"
        return 0
    fi
    echo "==> building qemu's instruction-counting plugin and the profiler for $stamp"
    local work
    work=$(mktemp -d)
    apt_view "$ZB_CACHE/apt-views/$(host_codename)-src" deb-src "$(host_codename)"
    (cd "$work" && apt-get "${APT_VIEW[@]}" source -qq --download-only "qemu=$source_version" 2>&1 |
        grep -v unsandboxed || true)
    local tarball
    tarball=$(ls "$work"/qemu_*.orig.tar.* 2>/dev/null | head -n 1)
    if [ -z "$tarball" ]; then
        rm -rf "$work"
        echo "bench-arm: cannot fetch the source of qemu $source_version" >&2
        exit 1
    fi
    # bb.c is in tests/plugin in qemu 7.2, in tests/tcg/plugins in 10.0.
    tar -xf "$tarball" -C "$work" --strip-components=1 --wildcards \
        '*/plugin*/bb.c' '*/include/qemu/qemu-plugin.h'
    mkdir -p "$PLUGIN_DIR"
    local flags=(-shared -fPIC -O2 -Wall -I "$work/include/qemu")
    # shellcheck disable=SC2046 # pkg-config's flags are words
    gcc "${flags[@]}" $(pkg-config --cflags glib-2.0) "$(find "$work/tests" -name bb.c | head -n 1)" \
        -o "$PLUGIN" $(pkg-config --libs glib-2.0)
    # Later plugin headers include glib.h.
    # shellcheck disable=SC2046
    gcc "${flags[@]}" -Wextra -Werror -pthread $(pkg-config --cflags glib-2.0) bench/arm/qemu_insn_profile.c \
        -o "$PROFILE_PLUGIN"
    printf '%s\n' "$stamp" >"$PLUGIN_DIR/stamp"
    rm -rf "$work"
}

stage "qemu's instruction-counting plugin and the profiler"
build_plugins

stage "armhf-musl: the program and the floor (build/armhf-musl-bench)"
export ZB_ARMHF_MUSL_SYSROOT=$SYSROOT
configure_and_build armhf-musl-bench

stage "the host's frame watch (build/bench)"
configure_and_build bench --target zb_frame_counter

# The runs of both tools: the emulator, the libraries, the frame watch and
# the two binaries.
RUNS=(--emulator "qemu-arm -L $SYSROOT -cpu cortex-a8" --watch build/bench/bench/process/zb_frame_counter --stack "$STACK"
    --variant zintar-balls=build/armhf-musl-bench/src/zintar-balls
    --variant floor=build/armhf-musl-bench/bench/process/zb_clear_present)

stage "armhf-musl: guest instructions per presented frame under qemu-arm"
# Debian's python3 (another may come first on PATH).
/usr/bin/python3 bench/arm/arm_work.py "${RUNS[@]}" --plugin "$PLUGIN" \
    --frames "${ZB_ARM_FRAMES:-60,160,260}" --out build/bench/arm-work

if [ "${ZB_ARM_PROFILE:-1}" = 0 ]; then
    exit 0
fi
stage "armhf-musl: where the instructions per frame go, by library and function"
# The symbolisation is checked first, on small objects built here.
(cd bench/arm && /usr/bin/python3 arm_profile_test.py)
/usr/bin/python3 bench/arm/arm_profile.py "${RUNS[@]}" --plugin "$PROFILE_PLUGIN" --check-plugin "$PLUGIN" \
    --frames "${ZB_ARM_PROFILE_FRAMES:-60,160}" --out build/bench/arm-profile
