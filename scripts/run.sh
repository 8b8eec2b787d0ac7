#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it.
# With a display (DISPLAY set) the window opens there until you close it.
# Without one, the program runs for a few seconds in a private X server,
# a screenshot is saved under build/, its path printed, and the window closed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}"

# The program alone: the test trees and their packages stay out of this build.
configure_and_build program
program=build/program/src/zintar-balls
tool=build/program/tools/window_tool/zb_window_tool

if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
fi

# No display: a private X server with Mesa's software GL.
start_private_xvfb 1024x768x24
trap stop_private_xvfb EXIT

echo "No DISPLAY: running in a private X server ($DISPLAY) for a few seconds."
"$program" &
program_pid=$!
screenshot="$PWD/build/zintar-balls-screenshot.png"
settled_screenshot "$tool" "$program_pid" "$screenshot"
echo "Screenshot saved: $screenshot"
echo "The program closed with status $PROGRAM_STATUS."
exit "$PROGRAM_STATUS"
