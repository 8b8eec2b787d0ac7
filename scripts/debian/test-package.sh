#!/usr/bin/env bash
# The Debian package, built and installed as a user would, each in a
# brand-new Debian root of the same release (scripts/test-fresh-machine.sh):
#  1. scripts/debian/build-package.sh: from a clean clone, the build
#     dependencies, `dpkg-buildpackage -b` and lintian;
#  2. scripts/debian/install-and-run.sh, in a second root: the package
#     installed, the game started as its desktop entry starts it, and
#     purged. The game's X server is a private Xvfb run here, outside that
#     root: an X server installed in the root would bring GL libraries with
#     it and hide a missing dependency. The screenshot of the settled logo
#     taken here must show the logo.
#
#   bash scripts/debian/test-package.sh [--release N]
#
# --release N: Debian 12 (the default) or 13. Needs root. The package, the
# build log, lintian's report and the screenshot are left in
# build/debian-package/<N>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

fail() {
    echo "debian package: $*" >&2
    exit 1
}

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
fresh_output_folder "$out"

echo "==> building the package in a brand-new Debian $release root"
as_root bash scripts/test-fresh-machine.sh --release "$release" --out "$out" bash scripts/debian/build-package.sh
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
    bash scripts/debian/install-and-run.sh "$DISPLAY" &
root_pid=$!
# Installing takes a while; the game starts once it is in.
until [ -e "$out/started" ]; do
    kill -0 "$root_pid" 2>/dev/null || fail "the install in the fresh root ended before the game started"
    sleep 0.5
done
settled_screenshot "$tool" "$root_pid" "$out/zintar-balls-screenshot.png" 20
root_pid=
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the install, run or purge in the fresh root failed (status $PROGRAM_STATUS)"
"$check" "$out/zintar-balls-screenshot.png"
end=$(date +%s)
echo "debian-package stage, Debian $release: $((end - start)) s (build and lintian $((built - start)) s, install, run and purge $((end - built)) s)"
