#!/usr/bin/env bash
# The package test's first step, inside a brand-new Debian root, in the
# clean clone: the build dependencies from debian/control, then
# `dpkg-buildpackage -b -us -uc` and lintian as an ordinary user (any error
# or warning fails). Leaves the .deb, the build log and lintian's report in
# /out. Run by scripts/debian/test-package.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/debian/in-root.sh
need_throwaway_root build-package.sh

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
