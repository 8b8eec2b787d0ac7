# Shared helpers for the project's scripts. Source it; do not run it.

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "error: '$*' needs root, and sudo is not installed; run this script as root" >&2
        return 1
    fi
}

# Installs the Debian packages that are not installed yet; does nothing
# (and needs no network) when all are present. Safe to call repeatedly.
# Ends the script with a message naming the packages when apt-get fails.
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
        if ! as_root apt-get update -qq; then
            echo "error: 'apt-get update' failed; cannot install: ${missing[*]}" >&2
            exit 1
        fi
        ZB_APT_UPDATED=1
    fi
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null; then
        echo "error: apt-get could not install: ${missing[*]} (see its message above)" >&2
        exit 1
    fi
}

# Packages to build the program (and the window tool scripts/run.sh drives
# it with), and nothing more: a configure without tests needs only these.
ZB_BUILD_PACKAGES=(build-essential cmake libx11-dev libgl-dev libegl-dev libxkbcommon-dev libxi-dev libpng-dev)
# Packages to run the program against a private X server with Mesa: GLX, and
# EGL with GLES 2 for the fallback.
ZB_RUNTIME_PACKAGES=(xvfb xauth libx11-6 libxkbcommon0 libxi6 libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0
    libgles2)
# Packages the test trees configure and run with: GoogleTest, the desktop
# entry, AppStream and man page checks.
ZB_TEST_PACKAGES=(libgtest-dev desktop-file-utils appstream groff-base)
# Packages the end-to-end tests build with and drive the program through:
# XTest and DAMAGE clients, their own GL client (libOpenGL and libGLX, as
# CMake's OpenGL package finds them), PNG screenshots, xrdb, unshare and mount.
ZB_E2E_PACKAGES=(xvfb libxtst-dev libxdamage-dev libopengl-dev libpng-dev x11-xserver-utils util-linux mount)
# Packages for the fuzz stage: clang and its libFuzzer and sanitizer runtimes.
ZB_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Packages for the static-analysis stage (run-clang-tidy needs python3).
ZB_STATIC_PACKAGES=(clang-tidy cppcheck python3)
# Packages for scripts/bench.sh: Google Benchmark, and the XTest and DAMAGE
# client libraries of the whole-process probe, matplotlib for its plot,
# valgrind (callgrind) for the driver's work per frame, and GLFW and SDL2
# for the comparators (the same toy written on a common window library).
ZB_BENCH_PACKAGES=(libbenchmark-dev libxtst-dev libxdamage-dev python3 python3-matplotlib valgrind libglfw3-dev libsdl2-dev)

# Starts a private Xvfb with the given screen (default 1024x768x24) on a
# display number the server picks itself (-displayfd): a number guessed
# from lock files can belong to a server in another mount namespace or
# chroot, since X servers share abstract sockets. Exports DISPLAY and
# ZB_XVFB_PID; the caller stops it with stop_private_xvfb (e.g. in a trap).
start_private_xvfb() {
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${1:-1024x768x24}" 3>"$number_file" >/dev/null 2>&1 &
    ZB_XVFB_PID=$!
    local _
    for _ in $(seq 400); do
        if grep -qx '[0-9][0-9]*' "$number_file"; then
            DISPLAY=":$(head -n 1 "$number_file")"
            export DISPLAY
            rm -f "$number_file"
            return 0
        fi
        if ! kill -0 "$ZB_XVFB_PID" 2>/dev/null; then
            break
        fi
        sleep 0.05
    done
    rm -f "$number_file"
    echo "Xvfb did not start (is the xvfb package installed?)" >&2
    return 1
}

stop_private_xvfb() {
    if [ -n "${ZB_XVFB_PID:-}" ]; then
        kill "$ZB_XVFB_PID" 2>/dev/null || true
        wait "$ZB_XVFB_PID" 2>/dev/null || true
        ZB_XVFB_PID=
    fi
}

stage() {
    echo
    echo "==== $* ===="
}
