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

# fresh_output_folder DIR: an empty DIR, the user's, for a step run as root
# to write into (scripts/test-fresh-machine.sh --out DIR): root's files and
# the user's can then stand side by side in it, and the next run's user can
# remove them. What an earlier run left may be root's, DIR itself or the
# folder above it too (a script run as root, or one older than this
# helper, made them): what the user cannot do goes through as_root.
fresh_output_folder() {
    rm -rf -- "$1" 2>/dev/null || as_root rm -rf -- "$1"
    mkdir -p -- "$1" 2>/dev/null || as_root install -d -o "$(id -u)" -g "$(id -g)" -- "$1"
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
    # Several sessions share a machine: wait for another apt-get's lock
    # rather than fail on it.
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null; then
        echo "error: apt-get could not install: ${missing[*]} (see its message above)" >&2
        exit 1
    fi
}

# Adds the armhf architecture to dpkg when missing, and then refreshes apt's
# lists, so that armhf packages and cross packages can be installed.
add_armhf_architecture() {
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        echo "==> adding the armhf architecture"
        as_root dpkg --add-architecture armhf
        as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
        ZB_APT_UPDATED=1
    fi
}

# Debian's own tools first (python3 with mako and xcbgen, meson), not copies
# earlier in PATH such as a pyenv python.
use_debian_tools() {
    export PATH=/usr/bin:/bin:$PATH
}

# ---- Debian releases and apt sources --------------------------------------

# The code name of this machine's Debian release (bookworm, trixie, ...).
host_codename() {
    (. /etc/os-release && echo "${VERSION_CODENAME:?/etc/os-release names no release}")
}

# The code name of Debian release NUMBER (12 -> bookworm), from the release
# table of distro-info-data; a code name is passed through unchanged.
release_codename() {
    local release=$1
    case "$release" in
    *[!0-9]*)
        echo "$release"
        return
        ;;
    esac
    # Its report goes to stderr: stdout is the answer.
    need_packages distro-info-data >&2
    local name
    name=$(awk -F, -v n="$release" '$1 == n { print $3 }' /usr/share/distro-info/debian.csv)
    if [ -z "$name" ]; then
        echo "error: Debian $release is not in /usr/share/distro-info/debian.csv" >&2
        return 1
    fi
    echo "$name"
}

# debian_apt_sources [TYPES [SUITE]]: prints this machine's enabled Debian
# apt sources, from the deb822 files and the one-line lists alike, as deb822
# stanzas. Other vendors' sources are left out: a minimal root has none of
# their keys, and they may publish no source index. With TYPES (say
# "deb-src"), every stanza gets those types; with SUITE, this machine's
# release name in the suites becomes SUITE (bookworm-updates becomes
# trixie-updates), so that the same mirrors serve another release.
debian_apt_sources() {
    local types=${1:-} suite=${2:-} host f
    host=$(host_codename)
    [ -n "$suite" ] || suite=$host
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] || continue
            case "$f" in */zintar-balls-*) continue ;; esac
            cat "$f"
            echo
        done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -e "$f" ] || continue
            # deb [signed-by=KEY] URI SUITE COMPONENT...
            awk '$1 == "deb" || $1 == "deb-src" {
                key = ""; n = 2
                if ($2 ~ /^\[/) {
                    while (n <= NF) {
                        opt = $n; gsub(/[][]/, "", opt)
                        if (opt ~ /^signed-by=/) key = substr(opt, 11)
                        if ($n ~ /\]$/) { n++; break }
                        n++
                    }
                }
                comps = ""
                for (i = n + 2; i <= NF; i++) comps = comps " " $i
                print "Types: " $1; print "URIs: " $n; print "Suites: " $(n + 1)
                print "Components:" comps
                if (key != "") print "Signed-By: " key
                print ""
            }' "$f"
        done
    } | awk -v types="$types" -v host="$host" -v suite="$suite" '
        BEGIN { RS = ""; FS = "\n" }
        {
            kind = ""; uris = ""; enabled = "yes"
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) kind = $i
                if ($i ~ /^URIs:/) uris = $i
                if ($i ~ /^Enabled:/) enabled = tolower($i)
            }
            if (kind !~ /[: ]deb( |$)/ || uris !~ /debian/ || enabled ~ /no/) next
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^#/) continue
                if (line ~ /^Types:/ && types != "") line = "Types: " types
                if (line ~ /^Suites:/) {
                    n = split(substr(line, 8), names, " ")
                    line = "Suites:"
                    for (j = 1; j <= n; j++) {
                        name = names[j]
                        if (name == host || index(name, host "-") == 1)
                            name = suite substr(name, length(host) + 1)
                        line = line " " name
                    }
                }
                print line
            }
            print ""
        }'
}

# Sets APT_VIEW to the apt-get options that use the view in DIR (apt_view).
# The view lives in the caller's own folders, which apt's sandbox user may
# not reach: apt fetches as the caller.
apt_view_options() {
    APT_VIEW=(-o "Dir::Etc::SourceList=$1/none.list" -o "Dir::Etc::SourceParts=$1/parts"
        -o "Dir::State::Lists=$1/lists" -o "Dir::Cache=$1/cache" -o "APT::Sandbox::User=$(id -un)")
}

# apt_view DIR TYPES SUITE: a private apt configuration in DIR that sees
# only this machine's Debian mirrors for SUITE with TYPES, and leaves the
# system's own lists alone. Sets APT_VIEW to the apt-get options that use
# it, after reading its index; fails with a message when it cannot.
apt_view() {
    local dir=$1 types=$2 suite=$3
    mkdir -p "$dir/lists/partial" "$dir/parts" "$dir/cache/archives/partial"
    : >"$dir/none.list"
    debian_apt_sources "$types" "$suite" >"$dir/parts/debian.sources"
    if [ ! -s "$dir/parts/debian.sources" ]; then
        echo "error: found no Debian apt source in /etc/apt" >&2
        return 1
    fi
    apt_view_options "$dir"
    if ! apt-get "${APT_VIEW[@]}" update -qq; then
        echo "error: cannot read Debian $suite's index ($types) from this machine's mirrors" >&2
        return 1
    fi
}

# ---- The LLVM toolchain ----------------------------------------------------
# Each Debian release has its own default clang (clang, lld, llvm and
# libclang-rt-dev without a version point at it); the scripts use that one,
# whatever its version.
ZB_LLVM_PACKAGES=(clang lld llvm)

# The versioned package that holds the release's default clang (clang-14 on
# Debian 12, clang-19 on Debian 13); the LLVM packages must be installed.
llvm_clang_package() {
    dpkg-query -S "$(readlink -f "$(command -v clang)")" | cut -d: -f1
}

# ---- The build cache -------------------------------------------------------
# What the ARM scripts build once per machine (the musl sysroot, the X11 and
# Mesa stack) lives outside the clone, shared by every clone on the machine:
#   $ZB_CACHE/<kind>/<key>/   one finished entry; <key> hashes its inputs
#   $ZB_CACHE/<kind>.lock     held while an entry of that kind is built
# An entry is built in a temporary folder beside it and renamed into place,
# so a folder under its key is always complete; the build/ folders of a
# clone only link to it.
ZB_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/zintar-balls

# The key of a text describing an entry's inputs.
cache_key() {
    printf '%s\n' "$1" | sha256sum | cut -c1-20
}

# cached_build KIND KEY_TEXT LINK BUILDER: makes LINK a symbolic link to the
# entry of KIND for KEY_TEXT, first running "BUILDER <folder>" to fill a new
# folder when there is no such entry. A second run at the same time waits
# for the first (flock) and then uses its entry. After a build the kind's
# other entries, built from older inputs, are removed.
cached_build() {
    local kind=$1 key_text=$2 link=$3 builder=$4
    local dir=$ZB_CACHE/$kind key
    key=$(cache_key "$key_text")
    local entry=$dir/$key
    mkdir -p "$dir" "$(dirname "$link")"
    if [ ! -d "$entry" ]; then
        local lock_fd
        exec {lock_fd}>"$ZB_CACHE/$kind.lock"
        if ! flock -n "$lock_fd"; then
            echo "==> waiting for another run that builds the $kind"
            flock "$lock_fd"
        fi
        if [ ! -d "$entry" ]; then
            local tmp
            tmp=$(mktemp -d "$dir/.building-$key.XXXXXX")
            chmod 755 "$tmp"
            # A failed build leaves its folder for the logs; the next build
            # of the kind clears it.
            "$builder" "$tmp"
            printf '%s\n' "$key_text" >"$tmp/inputs.txt"
            mv -T "$tmp" "$entry"
            prune_cache "$kind" "$key"
        fi
        exec {lock_fd}>&-
    fi
    # A clone made before the cache holds a real folder here.
    if [ -e "$link" ] && [ ! -L "$link" ]; then
        rm -rf "$link"
    fi
    ln -sfn "$entry" "$link"
}

# Removes the entries of KIND other than KEY and unfinished builds; called
# with the kind's lock held. Each goes out of sight by a rename first, so no
# half-removed folder ever stands under a key.
prune_cache() {
    local kind=$1 key=$2 other
    for other in "$ZB_CACHE/$kind"/* "$ZB_CACHE/$kind"/.building-*; do
        [ -d "$other" ] || continue
        [ "$(basename "$other")" = "$key" ] && continue
        local doomed
        doomed=$(mktemp -d "$ZB_CACHE/$kind/.removing.XXXXXX")
        mv -T "$other" "$doomed/entry" && rm -rf "$doomed"
    done
    rm -rf "$ZB_CACHE/$kind"/.removing.*
}

# Packages to build the program (and the window tool scripts/run.sh drives
# it with), and nothing more: a configure without tests needs only these.
ZB_BUILD_PACKAGES=(build-essential cmake libx11-dev libgl-dev libegl-dev libpng-dev libxext-dev)
# Packages to run the program against a private X server with Mesa: GLX, and
# EGL with GLES 2 for the fallback. The program loads its X11 and GL
# libraries with dlopen, libxkbcommon and libXi among them: they are here,
# and none of their -dev packages is needed to build it.
ZB_RUNTIME_PACKAGES=(xvfb xauth libx11-6 libxkbcommon0 libxi6 libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0
    libgles2)
# Packages the test trees configure and run with: GoogleTest, the desktop
# entry, AppStream and man page checks.
ZB_TEST_PACKAGES=(libgtest-dev desktop-file-utils appstream groff-base)
# Packages the end-to-end tests build with and drive the program through:
# XTest and DAMAGE clients, their own GL client (libOpenGL and libGLX, as
# CMake's OpenGL package finds them), PNG screenshots, xrdb, unshare and mount,
# and two window managers to run the program under.
ZB_E2E_PACKAGES=(xvfb libxtst-dev libxdamage-dev libopengl-dev libpng-dev x11-xserver-utils util-linux mount
    openbox metacity)
# Packages for the fuzz stage: clang and its libFuzzer and sanitizer runtimes.
ZB_FUZZ_PACKAGES=(clang libclang-rt-dev)
# Packages for the static-analysis stage (run-clang-tidy and the document
# check need python3; the document check reads Markdown with markdown-it and
# lists the files with git).
ZB_STATIC_PACKAGES=(clang-tidy cppcheck clang-format git python3 python3-markdown-it)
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

# settled_screenshot TOOL PID FILE [WAIT]: the program's window on DISPLAY,
# through the window tool TOOL: waits up to WAIT seconds (default 10) for
# it, lets the logo pop in and settle, saves a screenshot to FILE, closes
# the window and waits for PID, the process that runs the program. Sets
# PROGRAM_STATUS to that process's exit status; fails when the tool does.
settled_screenshot() {
    local tool=$1 pid=$2 file=$3 seconds=${4:-10} title="Zintar Balls"
    "$tool" wait "$title" "$seconds" || return
    sleep 4
    "$tool" screenshot "$title" "$file" || return
    "$tool" close "$title" || return
    PROGRAM_STATUS=0
    wait "$pid" || PROGRAM_STATUS=$?
}

# ---- Steps done once per run ----------------------------------------------
# A script that runs others (scripts/test.sh) does not want them to
# configure, build or prepare again what it has already done. ZB_RUN_DONE
# lists the steps this run has finished: "configure:PRESET", "build:PRESET"
# (the preset's whole build), "build:PRESET:TARGET", and the names given to
# once. Exported, so that the scripts a script starts see what it did; a
# script run alone starts with an empty list and does everything itself.
# A step run in a subshell (a pipeline, $(...)) marks nothing in its caller.
export ZB_RUN_DONE=${ZB_RUN_DONE:-}

done_in_run() {
    case " $ZB_RUN_DONE " in *" $1 "*) return 0 ;; esac
    return 1
}

mark_done_in_run() {
    done_in_run "$1" || ZB_RUN_DONE+=" $1"
}

# once NAME COMMAND...: runs COMMAND unless a step called NAME has already
# succeeded in this run.
once() {
    local name=$1
    shift
    if done_in_run "$name"; then
        echo "==> $name: done earlier in this run"
        return 0
    fi
    "$@" || return
    mark_done_in_run "$name"
}

# configure_and_build PRESET [--target NAME...]: configures the CMake preset
# (quietly) and builds it, or only the targets named, on every core; unless
# this run has built that already.
configure_and_build() {
    local preset=$1
    shift
    local steps=() step
    if [ $# -eq 0 ]; then
        steps=("build:$preset")
    elif [ "$1" = --target ] && [ $# -gt 1 ]; then
        for step in "${@:2}"; do
            steps+=("build:$preset:$step")
        done
    else
        echo "configure_and_build: expected --target NAME..., got: $*" >&2
        return 1
    fi
    if done_in_run "build:$preset" || all_done_in_run "${steps[@]}"; then
        echo "==> $preset${2:+ (${*:2})}: built earlier in this run"
        return 0
    fi
    configure_preset "$preset" || return
    cmake --build --preset "$preset" -j"$(nproc)" "$@" || return
    for step in "${steps[@]}"; do
        mark_done_in_run "$step"
    done
}

all_done_in_run() {
    local step
    for step in "$@"; do
        done_in_run "$step" || return 1
    done
}

# Configures the CMake preset quietly, without building it; unless this run
# has configured it already.
configure_preset() {
    done_in_run "configure:$1" && return 0
    cmake --preset "$1" >/dev/null || return
    mark_done_in_run "configure:$1"
}

# Builds the CMake build tree DIR, outside the presets (a third-party
# source), on every core.
build_tree() {
    cmake --build "$1" -j"$(nproc)"
}

stage() {
    echo
    echo "==== $* ===="
}
