#!/usr/bin/env bash
# Prepares build/arm-sysroot/sysroot, the target root for the armhf-musl
# preset (cmake/toolchains/armhf-musl.cmake): musl's headers, start files and
# libc.so with its loader, the ARM Linux UAPI headers, libgcc, and libc++ with
# libc++abi and libunwind merged into one static libc++.a, built here with
# the release's own clang from the source of the same Debian LLVM package
# (Debian ships no musl C++ runtime). qemu-arm uses the same folder as its
# -L prefix.
#
# Built once per machine and toolchain: the sysroot is an entry of the build
# cache (scripts/lib.sh, cached_build) of the kind arm-sysroot-<clang
# package>, keyed by a hash of this script, the toolchain file and the
# versions of every package that goes in, and build/arm-sysroot/sysroot
# links to it. When nothing changed the script only checks that and returns.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
use_debian_tools

ROOT=$(pwd)
LINK=$ROOT/build/arm-sysroot/sysroot
# Where the LLVM source is kept between builds.
DOWNLOADS=$ZB_CACHE/downloads/arm-sysroot
TOOLCHAIN=$ROOT/cmake/toolchains/armhf-musl.cmake
# The X11, GLX, GL and EGL headers the program compiles against (it loads
# the libraries at run time, so no library is needed). These packages are
# Multi-Arch: same, so their headers are the same for every architecture.
HEADER_PACKAGES=(libx11-dev x11proto-dev libgl-dev libglx-dev libegl-dev libxext-dev)
# The host packages that put files into the sysroot, or build them: the
# release's own LLVM, musl, the Linux UAPI headers, and the cross GCC whose
# libgcc and start files the target links.
INPUT_PACKAGES=("${ZB_LLVM_PACKAGES[@]}" musl:armhf musl-dev:armhf gcc-arm-linux-gnueabihf
    linux-libc-dev-armhf-cross "${HEADER_PACKAGES[@]}")
UAPI_DIR=/usr/arm-linux-gnueabihf/include
MUSL_MULTIARCH=arm-linux-musleabihf

add_armhf_architecture
need_packages "${INPUT_PACKAGES[@]}" cmake make python3 xz-utils
# libc++'s build runs Python scripts; older ones import distutils.spawn,
# which Debian's python3 has only with python3-distutils, where the release
# still has it. A bare "import distutils" proves nothing: Debian 12's
# standard library keeps distutils/__init__.py and leaves out the rest.
# apt-cache's answer is read whole: piped into "grep -q", apt-cache could
# die of SIGPIPE once grep had its match, and pipefail made that a no.
if ! python3 -c 'import distutils.spawn' 2>/dev/null &&
    grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy python3-distutils 2>/dev/null)"; then
    need_packages python3-distutils
fi

CLANG_PACKAGE=$(llvm_clang_package)
# The LLVM source package and version that built this clang.
LLVM_SOURCE=$(dpkg-query -W -f='${source:Package}' "$CLANG_PACKAGE")
LLVM_SOURCE_VERSION=$(dpkg-query -W -f='${source:Version}' "$CLANG_PACKAGE")
GCC_LIB_DIR=$(dirname "$(arm-linux-gnueabihf-gcc -print-libgcc-file-name)")
GCC_LIB_PACKAGE=$(dpkg-query -S "$GCC_LIB_DIR/libgcc.a" | cut -d: -f1)

stamp_text() {
    sha256sum scripts/arm/sysroot.sh cmake/toolchains/armhf-musl.cmake | awk '{print $1}'
    dpkg-query -W "${INPUT_PACKAGES[@]}" "$CLANG_PACKAGE" "$GCC_LIB_PACKAGE"
    echo "$LLVM_SOURCE $LLVM_SOURCE_VERSION"
}

# musl, the Linux UAPI headers and libgcc with its start files.
copy_c_runtime() {
    local inc=/usr/include/$MUSL_MULTIARCH lib=/usr/lib/$MUSL_MULTIARCH
    mkdir -p "$SYSROOT/usr/include" "$SYSROOT/usr/lib" "$SYSROOT/lib"
    cp -a "$inc/." "$SYSROOT/usr/include/"
    # Start files, libc.so (the loader itself) and the empty libm.a, libdl.a,
    # libpthread.a that keep -lm, -ldl and -pthread working.
    cp -a "$lib/." "$SYSROOT/usr/lib/"
    # Relative, so that the link resolves inside the sysroot, also for
    # qemu-arm -L, which only prefixes the loader's absolute path.
    ln -sfn ../usr/lib/libc.so "$SYSROOT/lib/ld-musl-armhf.so.1"
    cp -a "$UAPI_DIR/linux" "$UAPI_DIR/asm" "$UAPI_DIR/asm-generic" "$SYSROOT/usr/include/"
    cp -a "$GCC_LIB_DIR"/libgcc.a "$GCC_LIB_DIR"/crtbegin*.o "$GCC_LIB_DIR"/crtend*.o "$SYSROOT/usr/lib/"
}

copy_window_headers() {
    local header
    dpkg-query -L "${HEADER_PACKAGES[@]}" | grep -E '^/usr/include/.+\.h$' | while read -r header; do
        [ -f "$header" ] || continue
        mkdir -p "$SYSROOT$(dirname "$header")"
        cp -a "$header" "$SYSROOT$header"
    done
}

fetch_llvm_source() {
    local version=$1 downloads=$DOWNLOADS
    mkdir -p "$downloads"
    # The release's own source index, seen through a private apt
    # configuration: the system's sources need no deb-src entries.
    apt_view "$ZB_CACHE/apt-views/$(host_codename)-src" deb-src "$(host_codename)"
    local upstream=${version#*:}
    upstream=${upstream%-*}
    # Only the upstream tarball is used; the archive may lack Debian's part
    # of the source, so apt-get's own status does not decide. apt-get skips
    # files it has already fetched and verified.
    (cd "$downloads" && apt-get "${APT_VIEW[@]}" source -qq --download-only "$LLVM_SOURCE=$version" 2>&1 |
        grep -v -e unsandboxed -e '^E: Failed to fetch' || true)
    local tarball
    tarball=$(ls "$downloads"/"${LLVM_SOURCE}_$upstream".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    if [ -z "$tarball" ]; then
        echo "arm-sysroot: cannot fetch the source of $LLVM_SOURCE $version (${LLVM_SOURCE}_$upstream.orig.tar.*)" >&2
        exit 1
    fi
    mkdir -p "$WORK/src"
    local top
    # tar dies of SIGPIPE once head has its line: not an error here.
    top=$({ tar -tf "$tarball" || true; } | head -n 1 | cut -d/ -f1)
    echo "==> unpacking the C++ runtimes from $(basename "$tarball")"
    tar -xf "$tarball" -C "$WORK/src" --strip-components=1 \
        "$top/runtimes" "$top/cmake" "$top/llvm/cmake" "$top/llvm/utils/llvm-lit" \
        "$top/libcxx" "$top/libcxxabi" "$top/libunwind"
}

# Position-independent, since Mesa links the archive into its shared
# libraries: LLVM 14's runtimes built so by default, LLVM 15 and later only
# when asked.
build_cxx_runtimes() {
    local build=$WORK/runtimes-build
    # The toolchain file's bootstrap mode: the target flags without the
    # C++ runtime that is being built, on the sysroot being built.
    ZB_ARMHF_MUSL_SYSROOT=$SYSROOT cmake -S "$WORK/src/runtimes" -B "$build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DZB_ARMHF_MUSL_BOOTSTRAP=ON \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DCMAKE_INSTALL_PREFIX="$SYSROOT/usr" \
        -DLLVM_ENABLE_RUNTIMES="libcxx;libcxxabi;libunwind" \
        -DLIBCXX_HAS_MUSL_LIBC=ON \
        -DLIBCXX_ENABLE_SHARED=OFF \
        -DLIBCXXABI_ENABLE_SHARED=OFF \
        -DLIBUNWIND_ENABLE_SHARED=OFF \
        -DLIBCXX_CXX_ABI=libcxxabi \
        -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
        -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON \
        -DLIBCXXABI_STATICALLY_LINK_UNWINDER_IN_STATIC_LIBRARY=ON \
        -DLIBCXX_INCLUDE_TESTS=OFF \
        -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
        -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBUNWIND_INCLUDE_TESTS=OFF \
        -DLLVM_INCLUDE_TESTS=OFF \
        -DLLVM_INCLUDE_DOCS=OFF >"$WORK/runtimes-configure.log" 2>&1 ||
        { cat "$WORK/runtimes-configure.log" >&2; exit 1; }
    build_tree "$build" >"$WORK/runtimes-build.log" 2>&1 ||
        { tail -n 60 "$WORK/runtimes-build.log" >&2; exit 1; }
    cmake --install "$build" >/dev/null
}

# Fills the folder $1 with the sysroot; its sources and build trees go to a
# folder inside it that is removed at the end.
build_sysroot() {
    SYSROOT=$1
    WORK=$SYSROOT/.work
    echo "==> preparing the arm sysroot in $SYSROOT"
    local start=$SECONDS
    copy_c_runtime
    copy_window_headers
    fetch_llvm_source "$LLVM_SOURCE_VERSION"
    build_cxx_runtimes
    rm -rf "$WORK"
    echo "arm sysroot ready in $((SECONDS - start)) s"
}

if [ -f "$LINK/usr/lib/libc++.a" ] && [ -f "$LINK/inputs.txt" ] && [ "$(cat "$LINK/inputs.txt")" = "$(stamp_text)" ]; then
    echo "arm sysroot up to date: $(readlink "$LINK")"
    exit 0
fi
cached_build "arm-sysroot-$CLANG_PACKAGE" "$(stamp_text)" "$LINK" build_sysroot
echo "arm sysroot: $LINK -> $(readlink "$LINK")"
