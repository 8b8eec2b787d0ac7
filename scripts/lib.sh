# Shared helpers for the project's scripts. Source it; do not run it.

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs the Debian packages that are not installed yet; does nothing
# (and needs no network) when all are present. Safe to call repeatedly.
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "==> installing: ${missing[*]}"
    if [ -z "${ZB_APT_UPDATED:-}" ]; then
        as_root apt-get update -qq
        ZB_APT_UPDATED=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Packages to build the program and its host tests.
ZB_BUILD_PACKAGES=(build-essential cmake libgtest-dev libx11-dev libgl-dev libegl-dev libxkbcommon-dev libxi-dev libpng-dev desktop-file-utils)
# Packages to run the program against a private X server with Mesa.
ZB_RUNTIME_PACKAGES=(xvfb xauth libx11-6 libxkbcommon0 libxi6 libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0)
# Packages the end-to-end tests build with and drive the program through:
# XTest and DAMAGE clients, PNG screenshots, xrdb, unshare and mount.
ZB_E2E_PACKAGES=(xvfb libxtst-dev libxdamage-dev libpng-dev x11-xserver-utils util-linux mount)
# Packages for the fuzz stage: clang and its libFuzzer and sanitizer runtimes.
ZB_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Packages for the static-analysis stage (run-clang-tidy needs python3).
ZB_STATIC_PACKAGES=(clang-tidy cppcheck python3)
# Packages for scripts/bench.sh: Google Benchmark, and the XTest and DAMAGE
# client libraries of the whole-process probe.
ZB_BENCH_PACKAGES=(libbenchmark-dev libxtst-dev libxdamage-dev python3)

stage() {
    echo
    echo "==== $* ===="
}
