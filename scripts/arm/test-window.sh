#!/usr/bin/env bash
# The 32-bit ARM program's window path, end to end: cross-builds the program
# for Debian's armhf (glibc, the armhf-glibc preset) and runs it under
# qemu-arm against a private Xvfb with Debian's armhf X11 and Mesa, driven by
# the host-built end-to-end tests: the settled logo pixel for pixel (GLX and
# EGL) and _NET_WM_ICON read back. Also runs that build's unit tests and
# binary checks under qemu-arm. All are labelled arm. Exits non-zero when any
# step or test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

# The armhf X11 and Mesa libraries come from Debian through multiarch.
add_armhf_architecture

# The host build and its end-to-end tests; the cross compiler, the
# emulator, llvm-readelf/llvm-objdump (llvm) for the binary checks and
# GoogleTest's source (built for the target); and what the ARM program loads
# at run time: glibc and libstdc++ for armhf (the loader qemu-arm uses is
# libc6:armhf's), X11, GLX, and EGL with GLES 2, on Mesa's llvmpipe.
need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" "${ZB_E2E_PACKAGES[@]}" \
    g++-arm-linux-gnueabihf qemu-user llvm googletest \
    libc6:armhf libstdc++6:armhf libx11-6:armhf libxi6:armhf libxkbcommon0:armhf \
    libgl1:armhf libglx-mesa0:armhf libgl1-mesa-dri:armhf \
    libegl1:armhf libegl-mesa0:armhf libgles2:armhf

stage "armhf-glibc: the host's end-to-end tests (release preset)"
configure_and_build release --target zb_e2e_program_tests

stage "armhf-glibc: cross build, and the window path under qemu-arm"
configure_and_build armhf-glibc
ctest --preset armhf-glibc -j"$(nproc)"
