#!/usr/bin/env bash
# The 32-bit ARM builds, tested under qemu-arm; every test is labelled arm.
#  - musl: the shipped target, 32-bit ARM hard-float with musl. Prepares the
#    sysroot and the X11 and Mesa libraries built for it (both cached),
#    cross-builds the program and the unit tests with the armhf-musl
#    preset, packs the release archive (scripts/arm/pack-release.sh), and
#    runs the tests, among them the program's window path against a private
#    Xvfb, and the program unpacked from the archive.
#  - glibc: the program's window path for Debian's armhf (the armhf-glibc
#    preset), run against a private Xvfb with Debian's armhf X11 and Mesa:
#    the settled logo pixel for pixel (GLX and EGL) and _NET_WM_ICON read
#    back; also that build's unit tests and binary checks.
# Both windows are driven by the host's end-to-end tests (release preset).
#
#   bash scripts/arm/test.sh [musl|glibc]
#
# Runs both without an argument. Exits non-zero when any step or test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(musl glibc)
for part in "${parts[@]}"; do
    case "$part" in
    musl | glibc) ;;
    *)
        echo "arm test: unknown part '$part' (musl or glibc)" >&2
        exit 2
        ;;
    esac
done

test_musl() {
    # Run-time tools of the tests: the emulator, GoogleTest's source (built
    # for the target) and llvm-readelf/llvm-objdump (in llvm); and the host
    # build with its end-to-end tests, which drive the ARM program.
    need_packages qemu-user googletest llvm \
        "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" "${ZB_E2E_PACKAGES[@]}"

    stage "armhf-musl: sysroot"
    once arm-sysroot bash scripts/arm/sysroot.sh

    stage "armhf-musl: X11 and Mesa libraries"
    once arm-x11-stack bash scripts/arm/x11-stack.sh

    stage "armhf-musl: the host's end-to-end tests (release preset)"
    configure_and_build release --target zb_e2e_program_tests

    # The release archive, which the tests below unpack and run.
    bash scripts/arm/pack-release.sh

    stage "armhf-musl: cross build and tests under qemu-arm"
    configure_and_build armhf-musl
    ctest --preset armhf-musl -j"$(nproc)"
}

test_glibc() {
    # The armhf X11 and Mesa libraries come from Debian through multiarch.
    add_armhf_architecture

    # The host build and its end-to-end tests; the cross compiler, the
    # emulator, llvm-readelf/llvm-objdump (llvm) for the binary checks and
    # GoogleTest's source (built for the target); and what the ARM program
    # loads at run time: glibc and libstdc++ for armhf (the loader qemu-arm
    # uses is libc6:armhf's), X11, GLX, and EGL with GLES 2, on Mesa's
    # llvmpipe.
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
}

for part in "${parts[@]}"; do
    "test_$part"
done
