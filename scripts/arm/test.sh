#!/usr/bin/env bash
# The shipped target, 32-bit ARM hard-float with musl: prepares the sysroot
# and the X11 and Mesa libraries built for it (both cached), builds the
# host's end-to-end tests (release preset), cross-builds the program and the
# unit tests with the armhf-musl preset, packs the release archive
# (scripts/arm/pack-release.sh), and runs the tests labelled arm under
# qemu-arm, among them the program's window path against a private Xvfb,
# and the program unpacked from the archive. Exits non-zero when any step or
# test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

# Run-time tools of the tests: the emulator, GoogleTest's source (built
# for the target) and llvm-readelf/llvm-objdump (in llvm); and the host
# build with its end-to-end tests, which drive the ARM program.
need_packages qemu-user googletest llvm \
    "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" "${ZB_E2E_PACKAGES[@]}"

stage "armhf-musl: sysroot"
bash scripts/arm/sysroot.sh

stage "armhf-musl: X11 and Mesa libraries"
bash scripts/arm/x11-stack.sh

stage "armhf-musl: the host's end-to-end tests (release preset)"
configure_and_build release --target zb_e2e_program_tests

# The release archive, which the tests below unpack and run.
bash scripts/arm/pack-release.sh

stage "armhf-musl: cross build and tests under qemu-arm"
configure_and_build armhf-musl
ctest --preset armhf-musl -j"$(nproc)"
