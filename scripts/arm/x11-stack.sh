#!/usr/bin/env bash
# Builds the X11 client libraries and Mesa for the armhf-musl target, so that
# tests/arm can run the shipped program under qemu-arm against a real X
# server on the GL stack a musl distribution ships: libX11 (with libxcb and
# its DRI2, DRI3, GLX, Present, RandR, SHM, Sync and XFixes extensions,
# libXau, libXdmcp), libXext, libXi (with libXfixes), libXxf86vm,
# libxshmfence, libdrm (no hardware drivers), libxkbcommon (no X11, Wayland
# or tools parts), and Mesa 22.3 with the DRI loader: GLX through DRI
# (libGL.so.1 on a shared libglapi.so.0, no glvnd), EGL on X11 with GLES 2.0,
# and the gallium swrast driver (softpipe, no LLVM), with zlib and expat.
# Compiled with the same clang, lld and sysroot as the program (run
# scripts/arm/sysroot.sh first), from Debian 12's sources but for libXau,
# libXdmcp and libXi, taken from Debian 13's (TRIXIE_SOURCES below),
# whatever the host's release, so that every host tests against the same
# stack.
#
# Output: build/arm-sysroot/x11-stack/lib holds the shared libraries under
# their usual names (libX11.so.6, libGL.so.1, libEGL.so.1, ...) and dri/ the
# driver. It lies outside the sysroot on purpose: qemu-arm -L <sysroot>
# alone still finds no libX11, and the program run with LD_LIBRARY_PATH at
# that folder and LIBGL_DRIVERS_PATH at its dri/ finds all of them. Mesa's
# own driver search path is the device's, /usr/lib/dri.
#
# The sources come from this machine's own Debian mirrors, seen through
# private apt configurations for bookworm and trixie (scripts/lib.sh,
# apt_view). Where the archive lacks a bookworm source, the script takes the
# upstream tarball Debian ships (.orig) without Debian's diff, a trixie
# .orig, or for the architecture-independent protocol descriptions Debian's
# binary packages. It names each piece the archive does not serve and goes
# on without it, and stops, naming the source, when an upstream tarball or
# a package cannot be fetched.
#
# Built once per machine and toolchain, like the sysroot: an entry of the
# build cache (scripts/lib.sh, cached_build) of the kind arm-x11-stack-<clang
# package>, keyed by a hash of this script (which pins every version), the
# toolchain's versions and the sysroot's own entry;
# build/arm-sysroot/x11-stack links to it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

ROOT=$(pwd)
SYSROOT=$ROOT/build/arm-sysroot/sysroot
LINK=$ROOT/build/arm-sysroot/x11-stack
# The fetched sources, kept between builds.
DOWNLOADS=$ZB_CACHE/downloads/arm-x11-stack

use_debian_tools
PYTHON=/usr/bin/python3

# Host tools: compilers, the two build systems, Mesa's generators (mako,
# bison, flex), libX11's (a native cc for makekeys), and apt's helpers.
# Mesa 22.3 checks mako's version with distutils, which Python 3.12 and
# later lack; setuptools brings a stand-in on every release.
need_packages "${ZB_LLVM_PACKAGES[@]}" build-essential pkg-config make cmake meson ninja-build python3 python3-mako \
    python3-setuptools bison flex patch xz-utils bzip2 gzip dpkg-dev ca-certificates
CLANG_PACKAGE=$(llvm_clang_package)

if [ ! -f "$SYSROOT/inputs.txt" ] || [ ! -f "$SYSROOT/usr/lib/libc++.a" ]; then
    echo "arm-x11-stack: no arm sysroot in $SYSROOT: run scripts/arm/sysroot.sh first" >&2
    exit 1
fi

# The sources. bookworm: Debian 12's source package (its patches applied
# when the archive has its Debian part); trixie: only the .orig is
# fetchable here; deb: Debian 12's architecture-independent binary package.
BOOKWORM_SOURCES=(
    "libx11 2:1.8.4-2+deb12u2"
    "libxcb 1.15-1"
    "xtrans 1.4.0-1"
    "libxext 2:1.3.4-1"
    "libxfixes 1:6.0.0-2"
    "libxxf86vm 1:1.1.4-1"
    "libxshmfence 1.3-1"
    "libdrm 2.4.114-1"
    "libxkbcommon 1.5.0-1"
    "mesa 22.3.6-1+deb12u2"
    "zlib 1:1.2.13.dfsg-1"
    "expat 2.5.0-1+deb12u2"
)
TRIXIE_SOURCES=(
    "libxau 1:1.0.11-1"
    "libxdmcp 1:1.1.5-1"
    "libxi 2:1.8.2-1"
)
BINARY_PACKAGES=(
    "x11proto-dev 2022.1-1"
    "xcb-proto 1.15.2-1"
    "python3-xcbgen 1.15.2-1"
)
TOOL_PACKAGES=("${ZB_LLVM_PACKAGES[@]}" "$CLANG_PACKAGE" meson)

stamp_text() {
    sha256sum scripts/arm/x11-stack.sh | awk '{print $1}'
    dpkg-query -W "${TOOL_PACKAGES[@]}"
    echo "sysroot $(cache_key "$(cat "$SYSROOT/inputs.txt")")"
}

# The shared libraries the stack must hold; the program loads the first
# six, the rest are what those and the driver need.
RESULT_LIBRARIES=(libX11.so.6 libxkbcommon.so.0 libXi.so.6 libGL.so.1 libEGL.so.1 libGLESv2.so.2
    libglapi.so.0 dri/swrast_dri.so libX11-xcb.so.1 libXext.so.6 libXfixes.so.3 libXxf86vm.so.1
    libxshmfence.so.1 libdrm.so.2 libxcb.so.1 libxcb-glx.so.0 libxcb-dri2.so.0 libxcb-dri3.so.0
    libxcb-present.so.0 libxcb-randr.so.0 libxcb-sync.so.1 libxcb-xfixes.so.0 libxcb-shm.so.0
    libXau.so.6 libXdmcp.so.6 libz.so.1 libexpat.so.1)

stack_complete() {
    local lib
    for lib in "${RESULT_LIBRARIES[@]}"; do
        [ -e "$1/lib/$lib" ] || return 1
    done
}

if [ -f "$LINK/inputs.txt" ] && [ "$(cat "$LINK/inputs.txt")" = "$(stamp_text)" ] && stack_complete "$LINK"; then
    echo "arm X11 stack up to date: $(readlink "$LINK")"
    exit 0
fi

# ---- Fetching --------------------------------------------------------------

upstream_of() { # 1:1.2.13.dfsg-1 -> 1.2.13.dfsg
    local v=${1#*:}
    echo "${v%-*}"
}

# Private apt configurations on this machine's mirrors: bookworm's sources
# and packages, trixie's sources; the system's own lists are left alone.
declare -A SUITE_APT_READY=()
suite_apt() { # suite: sets APT_VIEW
    local suite=$1 types="deb-src"
    [ "$suite" = trixie ] || types="deb deb-src"
    if [ -z "${SUITE_APT_READY[$suite]:-}" ]; then
        apt_view "$WORK/apt-$suite" "$types" "$suite" || exit 1
        SUITE_APT_READY[$suite]=1
    fi
    apt_view_options "$WORK/apt-$suite"
}

# apt-get's report of a fetch, in this script's words: each file the
# archive does not serve is named with what the build does without it,
# instead of apt's "E: Failed to fetch URL  404  Not Found" lines; a file
# that could not be fetched otherwise is named with apt's reason.
say_what_apt_fetched() {
    local line file reason
    while IFS= read -r line; do
        case "$line" in
        *unsandboxed* | 'E: Failed to fetch some archives'*) ;;
        'E: Failed to fetch '*)
            file=${line#E: Failed to fetch }
            reason=$(echo "${file#* }" | sed -e 's/^ *//' -e 's/ *\[IP: [^]]*\]$//')
            file=${file%% *}
            file=${file##*/}
            case "$reason" in
            404*) echo "    the archive does not serve $file $(without_piece "$file")" ;;
            *) echo "    cannot fetch $file: $reason" ;;
            esac
            ;;
        *) echo "$line" ;;
        esac
    done
}

without_piece() {
    case "$1" in
    *.asc) echo "(the upstream signature, which the build does not check): going on without it" ;;
    *.dsc) echo "(the package's description, which the build does not read): going on without it" ;;
    *.diff.gz | *.debian.tar.*) echo "(Debian's changes): going on with the upstream tarball as it is" ;;
    *) echo "(which the build needs)" ;;
    esac
}

# Fetches one source package's files into $DOWNLOADS. The .orig tarball is
# required; the archive may not serve Debian's part, the description or the
# signature, so apt-get's own status (it fails then) does not decide.
fetch_source() {
    local suite=$1 pkg=$2 version=$3 upstream
    upstream=$(upstream_of "$version")
    if ! ls "$DOWNLOADS/${pkg}_${upstream}".orig.tar.* >/dev/null 2>&1; then
        echo "==> fetching the source of $pkg $version ($suite)"
        suite_apt "$suite"
        (cd "$DOWNLOADS" && apt-get "${APT_VIEW[@]}" source -qq --download-only "$pkg=$version" 2>&1 |
            say_what_apt_fetched || true)
    fi
    if ! ls "$DOWNLOADS/${pkg}_${upstream}".orig.tar.* >/dev/null 2>&1; then
        echo "arm-x11-stack: cannot fetch the source of $pkg $version from Debian $suite" \
            "(${pkg}_${upstream}.orig.tar.*); the X11 stack cannot be built" >&2
        exit 1
    fi
}

fetch_binary() {
    local pkg=$1 version=$2
    if ! ls "$DOWNLOADS/${pkg}_${version#*:}"_all.deb >/dev/null 2>&1; then
        echo "==> fetching the package $pkg $version"
        suite_apt bookworm
        (cd "$DOWNLOADS" && apt-get "${APT_VIEW[@]}" download -qq "$pkg=$version" 2>&1 | say_what_apt_fetched || true)
    fi
    if ! ls "$DOWNLOADS/${pkg}_${version#*:}"_all.deb >/dev/null 2>&1; then
        echo "arm-x11-stack: cannot fetch Debian's package $pkg $version; the X11 stack cannot be built" >&2
        exit 1
    fi
}

# Unpacks a fetched source into $WORK/src/<pkg>, with Debian's part and its
# patches when they were fetched. Prints where the source came from.
unpack_source() {
    local suite=$1 pkg=$2 version=$3 upstream dir=$WORK/src/$2 debian_part=
    upstream=$(upstream_of "$version")
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xf "$(ls "$DOWNLOADS/${pkg}_${upstream}".orig.tar.* | grep -v '\.asc$' | head -n 1)" \
        -C "$dir" --strip-components=1
    local v=${version#*:}
    if [ -f "$DOWNLOADS/${pkg}_${v}.diff.gz" ]; then
        zcat "$DOWNLOADS/${pkg}_${v}.diff.gz" | patch -s -p1 -d "$dir"
        debian_part=diff
    elif [ -f "$DOWNLOADS/${pkg}_${v}.debian.tar.xz" ]; then
        tar -xf "$DOWNLOADS/${pkg}_${v}.debian.tar.xz" -C "$dir"
        debian_part=tarball
    fi
    if [ -n "$debian_part" ] && [ -f "$dir/debian/patches/series" ]; then
        local patch_name
        grep -v -e '^#' -e '^[[:space:]]*$' "$dir/debian/patches/series" | awk '{print $1}' |
            while read -r patch_name; do
                patch -s -p1 -d "$dir" <"$dir/debian/patches/$patch_name"
            done
    fi
    if [ -n "$debian_part" ]; then
        echo "$pkg $version: Debian $suite source package, its patches applied"
    else
        echo "$pkg $upstream: the upstream tarball of Debian $suite's $pkg $version (Debian's part not served)"
    fi
}

# ---- Building --------------------------------------------------------------

TARGET=armv7a-linux-musleabihf
HOST_TRIPLE=arm-linux-musleabihf
LLD=$(command -v ld.lld)
TARGET_FLAGS=(--target=$TARGET "--sysroot=$SYSROOT" -march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard)
# The sysroot has libgcc.a but neither libgcc_s nor libgcc_eh: no unwinder
# from the driver. C++ (Mesa) links the sysroot's static libc++, hidden
# inside the library that uses it (not ALL archives: Mesa makes libGL out of
# its own static archives, whose GL and GLX entry points must stay exported).
LINK_FLAGS=("--ld-path=$LLD" -rtlib=libgcc -unwindlib=none)
CXX_COMPILE_FLAGS=(-stdlib++-isystem "$SYSROOT/usr/include/c++/v1")
CXX_LINK_FLAGS=(-stdlib=libc++ -static-libstdc++ -Wl,--exclude-libs,libc++.a:libgcc.a)
JOBS=$(nproc)
# Link flags of the piece being built alone, for the meson builds.
PIECE_LINK_FLAGS=()

timed() {
    local name=$1 t=$SECONDS
    shift
    # In the background, so that set -e holds inside the step (a function
    # run as the left side of || ignores it).
    "$@" >"$WORK/$name.log" 2>&1 &
    if ! wait $!; then
        tail -n 60 "$WORK/$name.log" >&2
        echo "arm-x11-stack: building $name failed; the whole log: $WORK/$name.log" >&2
        exit 1
    fi
    echo "    $name built in $((SECONDS - t)) s"
}

# libtool drops -rtlib and -unwindlib from LDFLAGS: every target and link
# flag goes into CC itself.
autotools_build() {
    local pkg=$1
    shift
    cd "$WORK/src/$pkg"
    ./configure --build="$(gcc -dumpmachine)" --host=$HOST_TRIPLE --prefix=/usr --sysconfdir=/etc \
        --disable-static --enable-shared \
        CC="clang ${TARGET_FLAGS[*]} ${LINK_FLAGS[*]}" CFLAGS="-O2 -g0" \
        AR=llvm-ar RANLIB=llvm-ranlib NM=llvm-nm STRIP=llvm-strip \
        CC_FOR_BUILD=gcc "$@"
    make -j"$JOBS"
    make install DESTDIR="$STAGE"
    # With DESTDIR the .la files would send later links to /usr/lib.
    find "$STAGE/usr/lib" -name '*.la' -delete
}

meson_cross_file() {
    local file=$WORK/cross.ini
    quoted() { printf "'%s', " "$@"; }
    cat >"$file" <<EOF
[binaries]
c = ['clang', $(quoted "${TARGET_FLAGS[@]}")]
cpp = ['clang++', $(quoted "${TARGET_FLAGS[@]}")]
ar = 'llvm-ar'
nm = 'llvm-nm'
strip = 'llvm-strip'
pkgconfig = 'pkg-config'

[properties]
sys_root = '$STAGE'
pkg_config_libdir = '$PKG_CONFIG_LIBDIR'

[built-in options]
c_link_args = [$(quoted "${LINK_FLAGS[@]}" "${PIECE_LINK_FLAGS[@]}")]
cpp_args = [$(quoted "${CXX_COMPILE_FLAGS[@]}")]
cpp_link_args = [$(quoted "${LINK_FLAGS[@]}" "${CXX_LINK_FLAGS[@]}" "${PIECE_LINK_FLAGS[@]}")]

[host_machine]
system = 'linux'
cpu_family = 'arm'
cpu = 'armv7-a'
endian = 'little'
EOF
    echo "$file"
}

# Meson's compiler checks pass -Werror=unused-command-line-argument: link
# flags stay out of the compiler entry (see meson_cross_file), or every
# header check fails quietly.
meson_build() {
    local pkg=$1
    shift
    cd "$WORK/src/$pkg"
    meson setup "$WORK/build-$pkg" --cross-file "$(meson_cross_file)" --prefix=/usr --libdir=lib \
        --buildtype=release -Db_ndebug=true --wrap-mode=nodownload "$@"
    ninja -C "$WORK/build-$pkg" -j"$JOBS"
    DESTDIR=$STAGE ninja -C "$WORK/build-$pkg" install
}

install_binary_packages() {
    local entry pkg version
    for entry in "${BINARY_PACKAGES[@]}"; do
        read -r pkg version <<<"$entry"
        dpkg-deb -x "$DOWNLOADS/${pkg}_${version#*:}_all.deb" "$STAGE"
        echo "$pkg $version: Debian bookworm's binary package (architecture-independent)"
    done
    # Debian's xcb-proto.pc names its own Python's site directory; xcbgen
    # is where the package was unpacked.
    local pc=$STAGE/usr/share/pkgconfig/xcb-proto.pc
    sed -i "s|^pythondir=.*|pythondir=$STAGE/usr/lib/python3/dist-packages|" "$pc"
    # libxcb's configure asks for it; on musl the pthread functions are in
    # libc, so an empty one is all it needs.
    cat >"$STAGE/usr/lib/pkgconfig/pthread-stubs.pc" <<EOF
Name: pthread stubs
Description: pthread functions are in libc
Version: 0.4
EOF
}

# Debian's expat source is upstream's repository layout, without a
# generated configure: its CMake build.
build_expat() {
    # Its old minimum CMake version keeps the linker flags out of the
    # compiler checks: they go into the compiler command. Debian's patches
    # test "XML_DTD == 1", as its autotools build defines it; CMake's
    # config header would define it empty, so it comes from the flags.
    CC="clang ${LINK_FLAGS[*]}" cmake -S "$WORK/src/expat/expat" -B "$WORK/build-expat" -G "Unix Makefiles" \
        -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=arm \
        -DCMAKE_C_FLAGS="${TARGET_FLAGS[*]}" -DCMAKE_AR="$(command -v llvm-ar)" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
        -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_FUZZERS=OFF \
        -DEXPAT_DTD=OFF -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG -DXML_DTD=1"
    build_tree "$WORK/build-expat"
    DESTDIR=$STAGE cmake --install "$WORK/build-expat"
}

# zlib's version script names functions that its configure's small test
# library lacks, which lld 16 and later refuse by default: without
# --undefined-version (lld's own default before 16) configure gives up on
# the shared library.
build_zlib() {
    cd "$WORK/src/zlib"
    CC="clang ${TARGET_FLAGS[*]} ${LINK_FLAGS[*]} -Wl,--undefined-version" CFLAGS="-O2 -fPIC" AR=llvm-ar RANLIB=llvm-ranlib \
        CHOST=$HOST_TRIPLE ./configure --prefix=/usr --shared
    make -j"$JOBS" shared
    make install-libs DESTDIR="$STAGE"
    cp zlib.h zconf.h "$STAGE/usr/include/"
}

# The X11 client libraries need only core X from libxcb; Mesa's GLX and
# EGL ask for DRI2, DRI3, GLX, Present, SHM, Sync, XFixes (whose .pc
# requires Shape) and, for DRI3, RandR (which needs Render).
XCB_EXTENSIONS=(--enable-dri2 --enable-dri3 --enable-glx --enable-present --enable-randr --enable-render
    --enable-shape --enable-shm --enable-sync --enable-xfixes
    --disable-composite --disable-damage --disable-dbe --disable-dpms --disable-ge --disable-record
    --disable-resource --disable-screensaver --disable-xevie --disable-xfree86-dri --disable-xinerama
    --disable-xinput --disable-xkb --disable-xprint --disable-selinux --disable-xtest --disable-xv --disable-xvmc
    --disable-devel-docs --without-doxygen)
# The cross configure cannot run its malloc(0) probe; musl's malloc(0)
# returns a pointer, not NULL.
X_LIBRARY_OPTIONS=(--disable-malloc0returnsnull --disable-specs --without-xmlto --without-fop --without-xsltproc)

# libdrm for the DRI loader alone: no hardware driver's library.
LIBDRM_OPTIONS=(-Dintel=disabled -Dradeon=disabled -Damdgpu=disabled -Dnouveau=disabled -Dvmwgfx=disabled
    -Domap=disabled -Dexynos=disabled -Dfreedreno=disabled -Dtegra=disabled -Dvc4=disabled -Detnaviv=disabled
    -Dcairo-tests=disabled -Dman-pages=disabled -Dvalgrind=disabled -Dtests=false -Dudev=false
    -Dinstall-test-programs=false)

# As a musl distribution ships it: GLX through the DRI loader, EGL on X11
# with GLES 2.0, one shared glapi, no glvnd; the driver is found in the
# device's /usr/lib/dri unless LIBGL_DRIVERS_PATH says otherwise.
MESA_OPTIONS=(-Dplatforms=x11 -Dglx=dri -Degl=enabled -Dgles2=enabled -Dshared-glapi=enabled -Dglvnd=false
    -Ddri3=enabled -Ddri-search-path=/usr/lib/dri
    -Dgallium-drivers=swrast -Dllvm=disabled -Dgbm=disabled -Dgles1=disabled -Dvulkan-drivers=
    -Dgallium-vdpau=disabled -Dgallium-va=disabled -Dgallium-xa=disabled -Dgallium-nine=false
    -Dgallium-omx=disabled -Dgallium-opencl=disabled -Dgallium-rusticl=false -Dosmesa=false -Dvalgrind=disabled
    -Dlibunwind=disabled -Dlmsensors=disabled -Dzstd=disabled -Dbuild-tests=false -Dxlib-lease=disabled
    -Dselinux=false -Dtools=
    # The NEON unpackers rely on a GCC-only target pragma that clang
    # ignores, and the target has no NEON anyway.
    -Dc_args=-DNO_FORMAT_ASM)

# Mesa 22.3 looks for xcb-randr only for xlib-lease or Vulkan, but its
# DRI3 loader (loader_dri3_helper.c, in libEGL and libGL) calls xcb_randr_*:
# without the library libEGL.so.1 fails to link on those symbols.
patch_mesa_randr_for_dri3() {
    local file=$WORK/src/mesa/meson.build
    sed -i 's/^  if with_xlib_lease or with_any_vk$/  if with_xlib_lease or with_any_vk or with_dri3/' "$file"
    if ! grep -q '^  if with_xlib_lease or with_any_vk or with_dri3$' "$file"; then
        echo "arm-x11-stack: could not make Mesa's DRI3 ask for xcb-randr ($file)" >&2
        exit 1
    fi
}

# Copies the stage's shared libraries to $STACK/lib and the driver to
# $STACK/lib/dri, stripped of debug information but not of their symbol
# tables, which the benchmark's profile under qemu (bench/arm/arm_profile.py)
# needs to name the driver's internal functions; and checks that each one's
# needs are met there or by musl. Mesa installs kms_swrast_dri.so as a hard
# link to swrast_dri.so; stripping each name would write two copies, so
# files that share an inode are stripped once and linked again.
collect_libraries() {
    mkdir -p "$STACK/lib/dri"
    cp -a "$STAGE"/usr/lib/*.so.* "$STACK/lib/"
    cp -a "$STAGE"/usr/lib/dri/*.so "$STACK/lib/dri/"
    local file inode
    local -A stripped=()
    while read -r inode file; do
        if [ -n "${stripped[$inode]:-}" ]; then
            ln -f "${stripped[$inode]}" "$file"
        else
            llvm-strip --strip-debug "$file"
            stripped[$inode]=$file
        fi
    done < <(find "$STACK/lib" -type f -printf '%i %p\n' | sort -n)
    local lib needed missing=
    for lib in "$STACK"/lib/*.so.* "$STACK"/lib/dri/*.so; do
        [ -L "$lib" ] && continue
        for needed in $(llvm-readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            if [ "$needed" != libc.so ] && [ ! -e "$STACK/lib/$needed" ]; then
                missing+=" $(basename "$lib")->$needed"
            fi
        done
    done
    if [ -n "$missing" ]; then
        echo "arm-x11-stack: libraries needed but not built:$missing" >&2
        exit 1
    fi
    for lib in "${RESULT_LIBRARIES[@]}"; do
        [ -e "$STACK/lib/$lib" ] || { echo "arm-x11-stack: $lib was not built" >&2; exit 1; }
    done
}

# Runs "$1 <suite> <package> <version>" for every source package.
each_source() {
    local entry pkg version
    for entry in "${BOOKWORM_SOURCES[@]}"; do
        read -r pkg version <<<"$entry"
        "$1" bookworm "$pkg" "$version"
    done
    for entry in "${TRIXIE_SOURCES[@]}"; do
        read -r pkg version <<<"$entry"
        "$1" trixie "$pkg" "$version"
    done
}

# Fills the folder $1 with the stack: lib/, sources.txt (where each source
# came from) and logs/ (each piece's build log). Sources and build trees go
# to a folder inside it that is removed at the end.
build_stack() {
    STACK=$1
    WORK=$STACK/.work
    # Installed here with prefix /usr (DESTDIR), so that the paths compiled
    # into the libraries are the device's (/usr/share/X11/locale,
    # /usr/share/X11/xkb).
    STAGE=$WORK/stage
    export PKG_CONFIG_LIBDIR=$STAGE/usr/lib/pkgconfig:$STAGE/usr/share/pkgconfig
    export PKG_CONFIG_SYSROOT_DIR=$STAGE
    unset PKG_CONFIG_PATH

    echo "==> building the arm X11 and GL stack in $STACK"
    local start=$SECONDS entry pkg version
    mkdir -p "$DOWNLOADS" "$WORK/src" "$STAGE/usr/lib/pkgconfig"

    each_source fetch_source
    for entry in "${BINARY_PACKAGES[@]}"; do
        read -r pkg version <<<"$entry"
        fetch_binary "$pkg" "$version"
    done
    echo "==> fetched in $((SECONDS - start)) s; sources:"
    {
        each_source unpack_source
        install_binary_packages
    } | tee "$STACK/sources.txt"
    patch_mesa_randr_for_dri3

    local build_start=$SECONDS
    timed zlib build_zlib
    timed expat build_expat
    timed xtrans autotools_build xtrans
    timed libxau autotools_build libxau
    timed libxdmcp autotools_build libxdmcp
    timed libxcb autotools_build libxcb PYTHON=$PYTHON "${XCB_EXTENSIONS[@]}"
    timed libx11 autotools_build libx11 "${X_LIBRARY_OPTIONS[@]}" --disable-xf86bigfont --disable-loadable-i18n
    timed libxext autotools_build libxext "${X_LIBRARY_OPTIONS[@]}"
    timed libxfixes autotools_build libxfixes
    timed libxi autotools_build libxi "${X_LIBRARY_OPTIONS[@]}" --disable-docs
    timed libxxf86vm autotools_build libxxf86vm "${X_LIBRARY_OPTIONS[@]}"
    timed libxshmfence autotools_build libxshmfence
    timed libdrm meson_build libdrm "${LIBDRM_OPTIONS[@]}"
    timed libxkbcommon meson_build libxkbcommon -Denable-x11=false -Denable-wayland=false -Denable-docs=false \
        -Denable-tools=false -Denable-xkbregistry=false
    # The driver's version script names the entry points of every hardware
    # driver, of which this build has none; lld 16 and later refuse that by
    # default (see build_zlib).
    PIECE_LINK_FLAGS=(-Wl,--undefined-version)
    timed mesa meson_build mesa "${MESA_OPTIONS[@]}"
    PIECE_LINK_FLAGS=()
    cd "$ROOT"
    collect_libraries
    mkdir -p "$STACK/logs"
    mv "$WORK"/*.log "$STACK/logs/"
    rm -rf "$WORK"
    echo "arm X11 stack built in $((SECONDS - build_start)) s ($((SECONDS - start)) s with fetching)," \
        "$(du -sh "$STACK/lib" | cut -f1)"
}

cached_build "arm-x11-stack-$CLANG_PACKAGE" "$(stamp_text)" "$LINK" build_stack
echo "arm X11 stack: $LINK -> $(readlink "$LINK")"
