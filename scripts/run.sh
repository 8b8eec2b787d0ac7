#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it.
# With a display (DISPLAY set) the window opens there until you close it.
# Without one, the program runs for a few seconds in a private X server,
# a screenshot is saved under build/, its path printed, and the window closed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target zintar-balls zb_window_tool
program=build/release/src/zintar-balls
tool=build/release/tools/window_tool/zb_window_tool

if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
fi

# No display: a private X server with Mesa's software GL.
display_number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X${display_number}-lock" ]; do
    display_number=$((display_number + 1))
done
Xvfb ":$display_number" -noreset -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display_number}" ] && break
    sleep 0.05
done

echo "No DISPLAY: running in a private X server ($DISPLAY) for a few seconds."
"$program" &
program_pid=$!
"$tool" wait "Zintar Balls" 10
sleep 4 # let the logo pop in and settle
screenshot="$PWD/build/zintar-balls-screenshot.png"
"$tool" screenshot "Zintar Balls" "$screenshot"
"$tool" close "Zintar Balls"
status=0
wait "$program_pid" || status=$?
echo "Screenshot saved: $screenshot"
echo "The program closed with status $status."
exit "$status"
