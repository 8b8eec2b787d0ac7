#!/usr/bin/env bash
# Runs a command in a clean clone of this repository inside a brand-new,
# minimal Debian root (mmdebstrap's "apt" variant: the essential packages
# and apt, like a stock container image), so that a set-up step the scripts
# forgot shows up at once instead of on a new user's machine.
#
#   bash scripts/test-fresh-machine.sh [--release N] [--out DIR] [COMMAND...]
#
# --release N picks the Debian release (12, the default, or 13; a code name
# serves too), fetched from this machine's own Debian mirrors.
# COMMAND defaults to "bash scripts/run.sh". It runs as root in /src, a
# clone of the committed HEAD (uncommitted changes are not in it), with a
# clean environment (no DISPLAY) but for ZB_THROWAWAY_ROOT=1, which tells
# the command it may change the root as it likes. --out DIR makes the host folder DIR
# visible as /out inside the root, for files the command should hand back;
# what the command writes there is root's. A DIR that is missing is made,
# as root too: a script run by a user makes it first (fresh_output_folder
# in scripts/lib.sh), so that it stays the user's.
#
# Needs root. The base root is built once per release from this machine's
# own Debian apt sources, read now, and cached as a tarball under ZB_FRESH_CACHE
# (default /var/tmp/zintar-balls-fresh-root), keyed by those sources; every
# run unpacks a new copy and deletes it afterwards, whatever happens.
# Downloaded .deb files are kept in the cache, so a second run installs the
# same packages without fetching them again. The exit status is the
# command's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

out_dir=""
release=12
while [ $# -gt 0 ]; do
    case "$1" in
    --out)
        out_dir=${2:?"--out needs a folder"}
        shift 2
        ;;
    --release)
        release=${2:?"--release needs a Debian release number, such as 13"}
        shift 2
        ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || set -- bash scripts/run.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "test-fresh-machine: must run as root (it builds a root with mmdebstrap and mounts into it)" >&2
    exit 2
fi
need_packages mmdebstrap git mount
codename=$(release_codename "$release")

repo=$(pwd)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "test-fresh-machine: note: uncommitted changes are not part of the clone" >&2
fi

cache=${ZB_FRESH_CACHE:-/var/tmp/zintar-balls-fresh-root}
mkdir -p "$cache/apt-archives-$codename/partial"

# This machine's Debian mirrors, as they are now, for the release asked for.
sources=$(mktemp --suffix=.sources)
debian_apt_sources "" "$codename" >"$sources"
if [ ! -s "$sources" ]; then
    echo "test-fresh-machine: found no Debian apt source in /etc/apt" >&2
    exit 2
fi
key=$(sha256sum <"$sources" | cut -c1-16)
base=$cache/$codename-apt-$key.tar
if [ ! -s "$base" ]; then
    echo "==> building the Debian $release base root (once per set of apt sources)"
    mmdebstrap --quiet --variant=apt --format=tar --aptopt='Acquire::Check-Valid-Until "false"' \
        "$codename" "$base.part" "$sources"
    mv "$base.part" "$base"
fi
rm -f "$sources"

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
# The same apt settings as this machine (a proxy or a pinned archive date),
# but not the files a package installed: the root's own packages bring
# theirs, and a copy that differs stops their installation at a conffile
# prompt.
for f in /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && ! dpkg-query -S "$f" >/dev/null 2>&1 && cp -a "$f" "$root/etc/apt/apt.conf.d/"
done
# Debian's container images drop downloaded packages; keep ours for reuse.
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
git clone -q "$repo" "$root/src"

bind() { # source target
    mkdir -p "$2"
    mount --rbind "$1" "$2"
    mounted+=("$2")
    mount --make-rslave "$2"
}
# The root its own mount point, as / is on a real machine: tools that
# change the propagation of / (unshare --propagation, which the end-to-end
# tests use to hide libraries; mmdebstrap) refuse a plain folder.
bind "$root" "$root"
for fs in proc sys dev; do
    bind "/$fs" "$root/$fs"
done
for fs in tmp run dev/shm; do
    mkdir -p "$root/$fs"
    mount -t tmpfs tmpfs "$root/$fs"
    mounted+=("$root/$fs")
done
chmod 1777 "$root/tmp" "$root/dev/shm"
bind "$cache/apt-archives-$codename" "$root/var/cache/apt/archives"
if [ -n "$out_dir" ]; then
    mkdir -p "$out_dir"
    bind "$(cd "$out_dir" && pwd)" "$root/out"
fi

echo "==> in a fresh Debian $release root: $*"
status=0
chroot "$root" /usr/bin/env -i ZB_THROWAWAY_ROOT=1 HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /src && "$@"' test-fresh-machine "$@" || status=$?
echo "==> in a fresh Debian $release root: '$*' exited with status $status"
exit "$status"
