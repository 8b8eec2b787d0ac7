#!/usr/bin/env bash
# Runs a command in a clean clone of this repository inside a brand-new,
# minimal Debian 12 root (mmdebstrap's "apt" variant: the essential packages
# and apt, like a stock container image), so that a set-up step the scripts
# forgot shows up at once instead of on a new user's machine.
#
#   bash scripts/test-fresh-machine.sh [--out DIR] [COMMAND...]
#
# COMMAND defaults to "bash scripts/run.sh". It runs as root in /src, a
# clone of the committed HEAD (uncommitted changes are not in it), with a
# clean environment (no DISPLAY). --out DIR makes the host folder DIR
# visible as /out inside the root, for files the command should hand back.
#
# Needs root. The base root is built once from this machine's own Debian
# apt sources, read now, and cached as a tarball under ZB_FRESH_CACHE
# (default /var/tmp/zintar-balls-fresh-root), keyed by those sources; every
# run unpacks a new copy and deletes it afterwards, whatever happens.
# Downloaded .deb files are kept in the cache, so a second run installs the
# same packages without fetching them again. The exit status is the
# command's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

out_dir=""
if [ "${1:-}" = "--out" ]; then
    out_dir=${2:?"--out needs a folder"}
    shift 2
fi
[ $# -gt 0 ] || set -- bash scripts/run.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "test-fresh-machine: must run as root (it builds a root with mmdebstrap and mounts into it)" >&2
    exit 2
fi
need_packages mmdebstrap git

repo=$(pwd)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "test-fresh-machine: note: uncommitted changes are not part of the clone" >&2
fi

cache=${ZB_FRESH_CACHE:-/var/tmp/zintar-balls-fresh-root}
mkdir -p "$cache/apt-archives/partial"

# This machine's Debian sources, as they are now (other vendors' sources are
# left out: a minimal root has none of their keys).
sources_dir=$(mktemp -d)
debian_sources() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled: *no/' "$f"
    done >"$sources_dir/debian.sources"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        awk '$1 == "deb" && /debian/' "$f"
    done >"$sources_dir/debian.list"
}
debian_sources
source_files=()
for f in "$sources_dir/debian.sources" "$sources_dir/debian.list"; do
    [ -s "$f" ] && source_files+=("$f")
done
if [ ${#source_files[@]} -eq 0 ]; then
    echo "test-fresh-machine: found no Debian apt source in /etc/apt" >&2
    exit 2
fi

key=$(cat "${source_files[@]}" | sha256sum | cut -c1-16)
base=$cache/bookworm-apt-$key.tar
if [ ! -s "$base" ]; then
    echo "==> building the base root (once per set of apt sources)"
    mmdebstrap --quiet --variant=apt --format=tar --aptopt='Acquire::Check-Valid-Until "false"' \
        bookworm "$base.part" "${source_files[@]}"
    mv "$base.part" "$base"
fi
rm -rf "$sources_dir"

root=$(mktemp -d "$cache/root.XXXXXX")
mounted=()
cleanup() {
    local status=$?
    local p i
    # Whatever the command left running in the root (an X server, say).
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    rm -rf --one-file-system "$root"
    return "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tar -xf "$base" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The same apt settings as this machine (a proxy or a pinned archive date).
cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
# Debian's container images drop downloaded packages; keep ours for reuse.
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
git clone -q "$repo" "$root/src"

bind() { # source target
    mkdir -p "$2"
    mount --rbind "$1" "$2"
    mounted+=("$2")
    mount --make-rslave "$2"
}
for fs in proc sys dev; do
    bind "/$fs" "$root/$fs"
done
for fs in tmp run dev/shm; do
    mkdir -p "$root/$fs"
    mount -t tmpfs tmpfs "$root/$fs"
    mounted+=("$root/$fs")
done
chmod 1777 "$root/tmp" "$root/dev/shm"
bind "$cache/apt-archives" "$root/var/cache/apt/archives"
if [ -n "$out_dir" ]; then
    mkdir -p "$out_dir"
    bind "$(cd "$out_dir" && pwd)" "$root/out"
fi

echo "==> in a fresh Debian 12 root: $*"
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /src && "$@"' test-fresh-machine "$@" || status=$?
echo "==> in a fresh Debian 12 root: '$*' exited with status $status"
exit "$status"
