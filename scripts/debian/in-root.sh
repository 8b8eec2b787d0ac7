# Helpers of the package test's steps inside a brand-new Debian root
# (scripts/debian/build-package.sh, scripts/debian/install-and-run.sh).
# Source it; do not run it.

fail() {
    echo "debian package: $*" >&2
    exit 1
}

# These steps install packages and change dpkg's settings: only in a root
# that scripts/test-fresh-machine.sh made and throws away.
need_throwaway_root() {
    [ -n "${ZB_THROWAWAY_ROOT:-}" ] ||
        fail "$1 runs inside a brand-new Debian root, not here: run scripts/debian/test-package.sh"
}

# The root is thrown away afterwards: dpkg need not sync every file.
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
