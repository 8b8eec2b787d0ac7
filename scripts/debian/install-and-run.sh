#!/usr/bin/env bash
# The package test's second step, inside another brand-new Debian root:
# `apt-get install ./zintar-balls_*.deb` from /out (no recommends), the
# installed game started the way the desktop entry starts it on the X
# server DISPLAY outside the root (the test outside takes the screenshot
# and closes the window; it waits for /out/started), then `apt-get purge`,
# after which none of the files `dpkg -L` listed may remain. Run by
# scripts/debian/test-package.sh.
#
#   bash scripts/debian/install-and-run.sh DISPLAY
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/debian/in-root.sh
need_throwaway_root install-and-run.sh

display=${1:?"install-and-run.sh needs the X server's display, such as :1"}
fast_throwaway_dpkg
cd /out
apt-get update -qq
apt_get install -y -qq --no-install-recommends ./zintar-balls_*.deb >/dev/null
mapfile -t installed < <(dpkg -L zintar-balls | grep -vx '/\.')
for expected in /usr/games/zintar-balls /usr/share/man/man6/zintar-balls.6.gz \
    /usr/share/applications/zintar-balls.desktop; do
    printf '%s\n' "${installed[@]}" | grep -qx "$expected" || fail "$expected is not installed"
done

# A desktop session runs the entry's command through the login PATH, where
# Debian puts the games folder: an ordinary user's login PATH, as
# /etc/profile (base-files) sets it on every release; Debian 13's minimal
# root has no /etc/login.defs.
login_path=$(runuser -u nobody -- env -i /bin/sh -c '. /etc/profile; echo "$PATH"')
command=$(sed -n 's/^Exec=//p' /usr/share/applications/zintar-balls.desktop)
[ "$(PATH=$login_path command -v "$command")" = /usr/games/zintar-balls ] ||
    fail "the desktop entry's Exec=$command does not find /usr/games/zintar-balls on the login PATH ($login_path)"
echo "==> running '$command' on the outside X server $display"
touch /out/started
status=0
# The test outside closes the window; the time limit only ends a run it
# could not close.
env -i PATH="$login_path" DISPLAY="$display" timeout 120 "$command" || status=$?
[ "$status" -eq 0 ] || fail "the installed game exited with status $status"

# What was a file or a link must be gone after the purge, and so must every
# folder no other package owns any more.
files=() folders=() left=()
for path in "${installed[@]}"; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        folders+=("$path")
    else
        files+=("$path")
    fi
done
apt_get purge -y -qq zintar-balls >/dev/null
for path in "${files[@]}"; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done
for path in "${folders[@]}"; do
    if [ -e "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path/")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left after apt-get purge: ${left[*]}"
echo "==> purged: none of its ${#files[@]} files and ${#folders[@]} folders is left behind"
