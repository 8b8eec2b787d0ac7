# The shipped target: 32-bit ARM, hard-float with the VFPv3-D16 baseline,
# musl, dynamically linked against /lib/ld-musl-armhf.so.1 (a static musl
# binary could not dlopen the X11 and GL libraries). The only NEEDED entry
# is libc.so: libc++, libc++abi, libunwind and libgcc are linked statically.
#
# Compiler and linker are the host release's own clang and lld (the
# unversioned clang, lld and llvm packages point at them); the sysroot with musl
# and the C++ runtime comes from scripts/arm/sysroot.sh. Tests run under
# qemu-arm with that sysroot as its -L prefix.
#
# Set ZB_ARMHF_MUSL_SYSROOT in the environment to use another sysroot.
# scripts/arm/sysroot.sh builds the C++ runtime itself with this file and
# -DZB_ARMHF_MUSL_BOOTSTRAP=ON: same flags, no C++ runtime to link yet.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ZB_TARGET_TRIPLE armv7a-linux-musleabihf)
# What the binaries must ask for at load time; tests/arm checks both.
set(ZB_TARGET_LOADER /lib/ld-musl-armhf.so.1)
set(ZB_TARGET_NEEDED libc.so)
if(DEFINED ENV{ZB_ARMHF_MUSL_SYSROOT})
    set(ZB_ARM_SYSROOT "$ENV{ZB_ARMHF_MUSL_SYSROOT}")
else()
    get_filename_component(ZB_ARM_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/arm-sysroot/sysroot" ABSOLUTE)
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ZB_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZB_TARGET_TRIPLE})
# libunwind's assembly is built as ASM from LLVM 15 on (as C before): it
# needs the same target, or its objects come out for the host.
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_ASM_COMPILER_TARGET ${ZB_TARGET_TRIPLE})
set(CMAKE_SYSROOT "${ZB_ARM_SYSROOT}")
# The host's GNU ar cannot index ARM objects.
find_program(CMAKE_AR NAMES llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib REQUIRED)
# By path: clang looks for ld.lld beside itself, where Debian puts none.
find_program(ZB_LLD NAMES ld.lld REQUIRED)

# clang picks NEON for armv7-a unless told; the baseline device has only
# VFPv3 with 16 double registers. PIE for address randomisation on the device.
set(ZB_TARGET_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -fPIE")
set(CMAKE_C_FLAGS_INIT "${ZB_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZB_TARGET_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${ZB_TARGET_FLAGS}")

# clang refuses -unwindlib=libunwind together with libgcc; the unwinder is
# inside libc++.a, so the driver is told to add none.
set(ZB_TARGET_LINK_FLAGS "--ld-path=${ZB_LLD} -stdlib=libc++ -rtlib=libgcc -static-libgcc -unwindlib=none")
if(ZB_ARMHF_MUSL_BOOTSTRAP)
    # Nothing to link a test program against before libc++ exists.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    string(APPEND CMAKE_CXX_FLAGS_INIT " -stdlib=libc++")
else()
    # libc++.a holds libc++abi and libunwind too (see scripts/arm/sysroot.sh).
    string(APPEND ZB_TARGET_LINK_FLAGS " -static-libstdc++")
    # The sysroot's libc++ headers, never a host copy beside clang. It
    # replaces -stdlib=libc++ when compiling (clang would warn it unused).
    string(APPEND CMAKE_CXX_FLAGS_INIT " -stdlib++-isystem ${ZB_ARM_SYSROOT}/usr/include/c++/v1")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZB_ARMHF_MUSL_BOOTSTRAP)
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZB_TARGET_LINK_FLAGS} -pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZB_TARGET_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ZB_TARGET_LINK_FLAGS}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host has no /lib/ld-musl-armhf.so.1: -L makes qemu-arm look for the
# loader, and for every absolute path the program opens, in the sysroot
# first. Cortex-A8 is a real ARMv7-A core without VFPv4, so a fused
# multiply-add that slipped in would stop the tests with SIGILL.
find_program(ZB_QEMU_ARM qemu-arm)
if(ZB_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZB_QEMU_ARM};-L;${ZB_ARM_SYSROOT};-cpu;cortex-a8")
endif()

# The X11 client libraries and Mesa (GLX through the DRI loader, EGL and
# OpenGL ES 2.0, softpipe) built for this target by scripts/arm/x11-stack.sh,
# beside the sysroot rather than in it: the emulator alone finds no libX11
# (tests/arm checks the program says so), and with LD_LIBRARY_PATH set to
# this folder, which musl's loader honours, tests/arm runs the program's
# window path, through GLX and through the EGL fall-back.
get_filename_component(ZB_TARGET_X11_LIBRARY_PATH "${ZB_ARM_SYSROOT}/../x11-stack/lib" ABSOLUTE)
set(ZB_TARGET_HAS_EGL ON)
