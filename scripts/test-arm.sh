#!/usr/bin/env bash
# The shipped target, 32-bit ARM hard-float with musl: prepares the sysroot
# (cached), cross-builds the program and the unit tests with the armhf-musl
# preset, and runs the tests labelled arm under qemu-arm. Exits non-zero
# when any step or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# Run-time tools of the tests: the emulator, GoogleTest's source (built
# for the target) and llvm-readelf/llvm-objdump (in llvm-14).
need_packages qemu-user googletest llvm-14

stage "armhf-musl: sysroot"
bash scripts/arm-sysroot.sh

stage "armhf-musl: cross build and tests under qemu-arm"
cmake --preset armhf-musl >/dev/null
cmake --build --preset armhf-musl -j"$(nproc)"
ctest --preset armhf-musl -j"$(nproc)"
