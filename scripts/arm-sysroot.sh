#!/usr/bin/env bash
# Prepares build/arm-sysroot/sysroot, the target root for the armhf-musl
# preset (cmake/toolchains/armhf-musl.cmake): musl's headers, start files and
# libc.so with its loader, the ARM Linux UAPI headers, libgcc, and libc++ with
# libc++abi and libunwind merged into one static libc++.a, built here with
# clang from the source of Debian's LLVM package (Debian ships no musl C++
# runtime). qemu-arm uses the same folder as its -L prefix.
#
# Built once per machine: the sysroot is an entry of the build cache
# (scripts/lib.sh, cached_build) keyed by a hash of this script, the
# toolchain file and the versions of every package that goes in, and
# build/arm-sysroot/sysroot links to it. When nothing changed the script
# only checks that and returns.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ROOT=$(pwd)
LINK=$ROOT/build/arm-sysroot/sysroot
# Where the LLVM source is kept between builds.
DOWNLOADS=$ZB_CACHE/downloads/arm-sysroot
TOOLCHAIN=$ROOT/cmake/toolchains/armhf-musl.cmake
# The X11, GLX, GL and EGL headers the program compiles against (it loads
# the libraries at run time, so no library is needed). These packages are
# Multi-Arch: same, so their headers are the same for every architecture.
HEADER_PACKAGES=(libx11-dev x11proto-dev libgl-dev libglx-dev libegl-dev libxext-dev)
# The host packages that put files into the sysroot, or build them.
INPUT_PACKAGES=(clang-14 lld-14 llvm-14 musl:armhf musl-dev:armhf
    libgcc-12-dev-armhf-cross linux-libc-dev-armhf-cross "${HEADER_PACKAGES[@]}")
GCC_LIB_DIR=/usr/lib/gcc-cross/arm-linux-gnueabihf/12
UAPI_DIR=/usr/arm-linux-gnueabihf/include
MUSL_MULTIARCH=arm-linux-musleabihf

# Prints deb822 stanzas that repeat each Debian "deb" source as "deb-src",
# from both the deb822 files and the one-line lists, so that
# `apt-get source` works. Other vendors' sources are left out: they may
# publish no source index.
deb_src_stanzas() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        case "$f" in */zintar-balls-deb-src.sources) continue ;; esac
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            types = ""; uris = ""; enabled = "yes"
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) types = $i
                if ($i ~ /^URIs:/) uris = $i
                if ($i ~ /^Enabled:/) enabled = tolower($i)
            }
            if (types !~ /[: ]deb( |$)/ || uris !~ /debian/ || enabled ~ /no/) next
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^#/) continue
                print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
            }
            print ""
        }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        # deb [signed-by=KEY] URI SUITE COMPONENT...
        awk '$1 == "deb" {
            key = ""; n = 2
            if ($2 ~ /^\[/) {
                while (n <= NF) {
                    opt = $n; gsub(/[][]/, "", opt)
                    if (opt ~ /^signed-by=/) key = substr(opt, 11)
                    if ($n ~ /\]$/) { n++; break }
                    n++
                }
            }
            if ($n !~ /debian/) next
            comps = ""
            for (i = n + 2; i <= NF; i++) comps = comps " " $i
            print "Types: deb-src"; print "URIs: " $n; print "Suites: " $(n + 1)
            print "Components:" comps
            if (key != "") print "Signed-By: " key
            print ""
        }' "$f"
    done
}

# Adds the armhf architecture and the deb-src entries when missing.
prepare_apt() {
    add_armhf_architecture
    local refresh=
    if ! apt-cache showsrc llvm-toolchain-14 2>/dev/null | grep -q '^Package:'; then
        local file=/etc/apt/sources.list.d/zintar-balls-deb-src.sources
        local wanted
        wanted=$(deb_src_stanzas)
        if [ -z "$wanted" ]; then
            echo "arm-sysroot: found no Debian apt source to add a deb-src entry for" >&2
            exit 1
        fi
        if [ ! -f "$file" ] || [ "$(cat "$file")" != "$wanted" ]; then
            echo "==> adding deb-src entries in $file"
            printf '%s\n' "$wanted" | as_root tee "$file" >/dev/null
        fi
        refresh=1
    fi
    if [ -n "$refresh" ]; then
        as_root apt-get update -qq
        ZB_APT_UPDATED=1
    fi
}

# The LLVM source version that matches the installed compiler.
llvm_source_version() {
    dpkg-query -W -f='${source:Version}' clang-14
}

stamp_text() {
    sha256sum scripts/arm-sysroot.sh cmake/toolchains/armhf-musl.cmake | awk '{print $1}'
    dpkg-query -W "${INPUT_PACKAGES[@]}"
    echo "llvm-toolchain-14 $(llvm_source_version)"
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
    # apt-get skips files it has already fetched and verified.
    (cd "$downloads" && apt-get source -qq --download-only "llvm-toolchain-14=$version")
    local upstream=${version#*:}
    upstream=${upstream%-*}
    local tarball
    tarball=$(ls "$downloads"/llvm-toolchain-14_"$upstream".orig.tar.*)
    mkdir -p "$WORK/src"
    local top
    # tar dies of SIGPIPE once head has its line: not an error here.
    top=$({ tar -tf "$tarball" || true; } | head -n 1 | cut -d/ -f1)
    echo "==> unpacking the C++ runtimes from $(basename "$tarball")"
    tar -xf "$tarball" -C "$WORK/src" --strip-components=1 \
        "$top/runtimes" "$top/cmake" "$top/llvm/cmake" "$top/llvm/utils/llvm-lit" \
        "$top/libcxx" "$top/libcxxabi" "$top/libunwind"
}

build_cxx_runtimes() {
    local build=$WORK/runtimes-build
    # The toolchain file's bootstrap mode: the target flags without the
    # C++ runtime that is being built, on the sysroot being built.
    ZB_ARMHF_MUSL_SYSROOT=$SYSROOT cmake -S "$WORK/src/runtimes" -B "$build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DZB_ARMHF_MUSL_BOOTSTRAP=ON \
        -DCMAKE_BUILD_TYPE=Release \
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
    cmake --build "$build" -j"$(nproc)" >"$WORK/runtimes-build.log" 2>&1 ||
        { tail -n 60 "$WORK/runtimes-build.log" >&2; exit 1; }
    cmake --install "$build" >/dev/null
}

prepare_apt
# libc++'s build runs Python scripts that import distutils, which Debian's
# python3 has only with python3-distutils.
need_packages "${INPUT_PACKAGES[@]}" cmake make python3 python3-distutils xz-utils
# Fills the folder $1 with the sysroot; its sources and build trees go to a
# folder inside it that is removed at the end.
build_sysroot() {
    SYSROOT=$1
    WORK=$SYSROOT/.work
    echo "==> preparing the arm sysroot in $SYSROOT"
    local start=$SECONDS
    copy_c_runtime
    copy_window_headers
    fetch_llvm_source "$(llvm_source_version)"
    build_cxx_runtimes
    rm -rf "$WORK"
    echo "arm sysroot ready in $((SECONDS - start)) s"
}

if [ -f "$LINK/usr/lib/libc++.a" ] && [ -f "$LINK/inputs.txt" ] && [ "$(cat "$LINK/inputs.txt")" = "$(stamp_text)" ]; then
    echo "arm sysroot up to date: $(readlink "$LINK")"
    exit 0
fi
cached_build arm-sysroot "$(stamp_text)" "$LINK" build_sysroot
echo "arm sysroot: $LINK -> $(readlink "$LINK")"
