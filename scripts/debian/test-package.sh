#!/usr/bin/env bash
# The Debian package, built and installed as a user would, each in a
# brand-new Debian root of the same release (scripts/test-fresh-machine.sh):
#  1. from a clean clone, its build dependencies from debian/control, then
#     `dpkg-buildpackage -b -us -uc` and lintian (any error or warning fails);
#  2. in a second root, `apt-get install ./zintar-balls_*.deb` (no
#     recommends), the installed game started the way the desktop entry
#     starts it, against a private Xvfb run here, outside that root: an X
#     server installed in the root would bring GL libraries with it and hide
#     a missing dependency; the screenshot must show the logo. Then
#     `apt-get purge`, and none of the files `dpkg -L` listed may remain.
#
#   bash scripts/debian/test-package.sh [--release N]
#
# --release N: Debian 12 (the default) or 13. Needs root. The package, the
# build log, lintian's report and the screenshot are left in
# build/debian-package/<N>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

title="Zintar Balls"

fail() {
    echo "debian package: $*" >&2
    exit 1
}

# Both roots are thrown away afterwards: dpkg need not sync every file.
fast_throwaway_dpkg() {
    export DEBIAN_FRONTEND=noninteractive
    echo force-unsafe-io >/etc/dpkg/dpkg.cfg.d/throwaway-root
}

# apt-get, waiting while another fresh root holds the download cache they
# share (scripts/test-fresh-machine.sh), which apt-get would give up on.
apt_get() {
    local tries=0 log
    log=$(mktemp)
    until apt-get "$@" 2>"$log"; do
        if ! grep -q 'Could not get lock /var/cache/apt/archives/lock' "$log" || [ $((tries += 1)) -gt 120 ]; then
            cat "$log" >&2
            return 1
        fi
        sleep 5
    done
    grep -v '^debconf: delaying package configuration' "$log" >&2 || true
    rm -f "$log"
}

# In the first root, in the clone (/src).
build_in_root() {
    local t0
    t0=$(date +%s)
    fast_throwaway_dpkg
    # Nothing here reads the build tools' manuals, documentation or
    # translations, and the man-db index would be rebuilt for nothing.
    printf 'path-exclude=/usr/share/%s/*\n' man doc info locale >/etc/dpkg/dpkg.cfg.d/build-root-no-docs
    echo 'man-db man-db/auto-update boolean false' | debconf-set-selections
    apt-get update -qq
    apt_get build-dep -y -qq --no-install-recommends ./ >/dev/null
    apt_get install -y -qq --no-install-recommends lintian >/dev/null
    echo "==> build dependencies and lintian installed in $(($(date +%s) - t0)) s"
    if ! dpkg-buildpackage -b -us -uc >/out/build.log 2>&1; then
        tail -n 40 /out/build.log
        fail "dpkg-buildpackage failed (the whole log: build/debian-package/<release>/build.log)"
    fi
    echo "==> dpkg-buildpackage -b done after $(($(date +%s) - t0)) s"
    cp ../zintar-balls_*.deb /out/
    echo "==> lintian"
    # As an ordinary user, as lintian asks.
    runuser -u nobody -- lintian --display-info --fail-on error,warning ../zintar-balls_*.changes |
        tee /out/lintian.txt
    [ -s /out/lintian.txt ] || echo "lintian: no tags"
}

# In the second root; the package is in /out, the X server is DISPLAY ($1).
install_in_root() {
    local display=$1
    fast_throwaway_dpkg
    cd /out
    apt-get update -qq
    apt_get install -y -qq --no-install-recommends ./zintar-balls_*.deb >/dev/null
    local installed
    mapfile -t installed < <(dpkg -L zintar-balls | grep -vx '/\.')
    local expected
    for expected in /usr/games/zintar-balls /usr/share/man/man6/zintar-balls.6.gz \
        /usr/share/applications/zintar-balls.desktop; do
        printf '%s\n' "${installed[@]}" | grep -qx "$expected" || fail "$expected is not installed"
    done

    # A desktop session runs the entry's command through the login PATH,
    # where Debian puts the games folder.
    local login_path command
    # An ordinary user's login PATH, as /etc/profile (base-files) sets it
    # on every release; Debian 13's minimal root has no /etc/login.defs.
    login_path=$(runuser -u nobody -- env -i /bin/sh -c '. /etc/profile; echo "$PATH"')
    command=$(sed -n 's/^Exec=//p' /usr/share/applications/zintar-balls.desktop)
    [ "$(PATH=$login_path command -v "$command")" = /usr/games/zintar-balls ] ||
        fail "the desktop entry's Exec=$command does not find /usr/games/zintar-balls on the login PATH ($login_path)"
    echo "==> running '$command' on the outside X server $display"
    touch /out/started
    local status=0
    # The test outside closes the window; the time limit only ends a run it
    # could not close.
    env -i PATH="$login_path" DISPLAY="$display" timeout 120 "$command" || status=$?
    [ "$status" -eq 0 ] || fail "the installed game exited with status $status"

    # What was a file or a link must be gone after the purge, and so must
    # every folder no other package owns any more.
    local files=() folders=() path left=()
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
}

case "${1:-}" in
--build-in-root)
    build_in_root
    exit
    ;;
--install-in-root)
    install_in_root "${2:?--install-in-root needs the display}"
    exit
    ;;
esac

release=12
if [ "${1:-}" = "--release" ]; then
    release=${2:?"--release needs a Debian release number, such as 13"}
fi

start=$(date +%s)
need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}"
# The window tool and the screenshot check run here, from the release build.
configure_and_build release --target zb_window_tool zb_logo_screenshot_check_tool >/dev/null
tool=build/release/tools/window_tool/zb_window_tool
check=build/release/tests/fresh/zb_logo_screenshot_check
out=build/debian-package/$release
rm -rf "$out"
mkdir -p "$out"

echo "==> building the package in a brand-new Debian $release root"
as_root bash scripts/test-fresh-machine.sh --release "$release" --out "$out" bash scripts/debian/test-package.sh --build-in-root
built=$(date +%s)

echo "==> installing it in another brand-new Debian $release root"
root_pid=
finish() {
    stop_private_xvfb
    [ -z "$root_pid" ] || wait "$root_pid" 2>/dev/null || true
}
trap finish EXIT
start_private_xvfb 1024x768x24
as_root bash scripts/test-fresh-machine.sh --release "$release" --out "$out" \
    bash scripts/debian/test-package.sh --install-in-root "$DISPLAY" &
root_pid=$!
# Installing takes a while; the game starts once it is in.
until [ -e "$out/started" ]; do
    kill -0 "$root_pid" 2>/dev/null || fail "the install in the fresh root ended before the game started"
    sleep 0.5
done
"$tool" wait "$title" 20
sleep 4 # let the logo pop in and settle
"$tool" screenshot "$title" "$out/zintar-balls-screenshot.png"
"$tool" close "$title"
status=0
wait "$root_pid" || status=$?
root_pid=
[ "$status" -eq 0 ] || fail "the install, run or purge in the fresh root failed (status $status)"
"$check" "$out/zintar-balls-screenshot.png"
end=$(date +%s)
echo "debian-package stage, Debian $release: $((end - start)) s (build and lintian $((built - start)) s, install, run and purge $((end - built)) s)"
