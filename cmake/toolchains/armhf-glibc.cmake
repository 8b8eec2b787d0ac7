# 32-bit ARM hard-float with glibc, Debian's armhf: the same VFPv3-D16
# baseline as the shipped armhf-musl build, compiled by Debian's cross GCC
# (g++-arm-linux-gnueabihf). It exists to run the real program's window path
# under qemu-arm against Debian's own armhf X11 and Mesa, which are glibc
# builds (scripts/arm/test.sh).
#
# Headers: the program only compiles against the X11, GLX and EGL headers;
# it loads the libraries at run time and links none. Debian's cross GCC
# searches /usr/include after its own target directory, and libx11-dev,
# libgl-dev, libglx-dev and libegl-dev are Multi-Arch: same: dpkg requires
# their armhf builds to hold byte-identical files at the same paths, and none
# of them has an architecture-specific header. Installing the :armhf -dev
# packages would change no header, only add armhf -dev dependencies and tie
# the host's -dev versions to them; the host's headers are used as they are.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ZB_TARGET_TRIPLE arm-linux-gnueabihf)
# What the binaries must ask for at load time; tests/arm checks both. The
# C++ runtime is the device's own libstdc++ (Debian's libstdc++6:armhf).
set(ZB_TARGET_LOADER /lib/ld-linux-armhf.so.3)
set(ZB_TARGET_NEEDED libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6)
# The emulator finds the target's X11 and Mesa here: tests/arm runs the
# window path, driven by the host's end-to-end tests (ZB_E2E_HOST_TESTS).
set(ZB_TARGET_HAS_X11 ON)
# Debian's armhf Mesa has EGL and GLES 2 as well: the fall-back is tested.
set(ZB_TARGET_HAS_EGL ON)

set(CMAKE_C_COMPILER ${ZB_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZB_TARGET_TRIPLE}-g++)

# Debian's armhf default is already ARMv7-A with VFPv3-D16; said here so the
# baseline does not depend on how the compiler was configured.
set(ZB_TARGET_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${ZB_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZB_TARGET_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/${ZB_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime is the host's multiarch armhf install (libc6:armhf and the X11
# and Mesa libraries in /usr/lib/arm-linux-gnueabihf), so its loader must be
# libc6:armhf's own /lib/ld-linux-armhf.so.3: glibc's loader and libc.so.6
# must come from one build, and the cross package's copy in
# /usr/arm-linux-gnueabihf is another build (with -L there the program dies
# of SIGSEGV at start). -L / says so explicitly (qemu's default prefix is
# /usr/gnemul/qemu-arm); that loader then finds the armhf libraries through
# its own multiarch paths, with no LD_LIBRARY_PATH.
# Cortex-A8: ARMv7-A without VFPv4, so a fused multiply-add stops with SIGILL.
find_program(ZB_QEMU_ARM qemu-arm)
if(ZB_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZB_QEMU_ARM};-L;/;-cpu;cortex-a8")
endif()
