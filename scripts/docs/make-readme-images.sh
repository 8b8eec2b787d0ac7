#!/usr/bin/env bash
# Writes the pictures the README shows into docs/: the program icon at its
# 64 px size and enlarged 4x (nearest neighbour, so its pixels stay sharp).
# The images are checked in; rerun this after the icon changes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

need_packages build-essential cmake libpng-dev

stage "icon PNG tool (preset readme-images, build/readme-images)"
configure_and_build readme-images
icon_png=build/readme-images/tools/icon_gen/zb_icon_png

stage "docs/icon.png, docs/icon-4x.png"
mkdir -p docs
"$icon_png" write 64 docs/icon.png
"$icon_png" write 64 docs/icon-4x.png 4
"$icon_png" verify 64 docs/icon.png
echo "wrote docs/icon.png and docs/icon-4x.png"

stage "docs/screenshot.png"
# The run command without a display saves a screenshot of the settled logo.
env -u DISPLAY bash scripts/run.sh
cp build/zintar-balls-screenshot.png docs/screenshot.png
echo "wrote docs/screenshot.png"
