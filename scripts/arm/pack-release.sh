#!/usr/bin/env bash
# The release archive for the shipped target, 32-bit ARM hard-float with
# musl: the program built without tests (preset armhf-musl-release),
# installed stripped with its desktop entry, AppStream file, man page and
# theme icons into a staging folder, and packed as
#
#   build/dist/zintar-balls-<version>-armv7-musl.tar.gz
#
# holding one folder of the same name with bin/ and share/, to unpack into
# a prefix such as /usr/local. The last line printed is the archive's path.
#
#   bash scripts/arm/pack-release.sh
#
# The theme icons are drawn by the host's icon tool (preset readme-images):
# the cross build cannot run its own. Owners, modes, order and times in the
# archive come from no machine (times from SOURCE_DATE_EPOCH, else the last
# commit), so the same files pack to the same bytes. tests/arm unpacks the
# archive and runs the program in it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

need_packages build-essential cmake libpng-dev "${ZB_LLVM_PACKAGES[@]}" tar gzip

stage "release archive: sysroot"
once arm-sysroot bash scripts/arm/sysroot.sh

stage "release archive: the host's icon tool (preset readme-images)"
configure_and_build readme-images

stage "release archive: the program for armhf-musl (preset armhf-musl-release)"
configure_and_build armhf-musl-release
build=build/armhf-musl-release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
name=zintar-balls-$version-armv7-musl

stage "release archive: $name.tar.gz"
dist=build/dist
staging=$dist/staging
rm -rf "$staging"
mkdir -p "$staging"
cmake --install "$build" --prefix "$staging/$name" --strip >/dev/null

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
archive=$dist/$name.tar.gz
# Written beside the archive and renamed: never a half archive under its name.
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" --mode='u+rwX,go+rX,go-w' \
    --directory="$staging" "$name" | gzip -9 --no-name >"$archive.partial"
mv "$archive.partial" "$archive"
rm -rf "$staging"

tar --list --verbose --file="$archive"
echo "$(du -k "$archive" | cut -f1) KiB"
realpath "$archive"
