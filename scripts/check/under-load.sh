#!/usr/bin/env bash
# Runs the end-to-end tests with every core kept busy beside them, as on a
# user's machine or a CI runner doing other work: the tests' bounds are
# promises about what the program decides, and must hold there too.
#
#   bash scripts/check/under-load.sh [--runs N] [--load N] [TEST_PRESET...]
#
# Builds the trees the presets need, then runs each preset N times in a row
# (default 3) while stress-ng keeps N workers busy at normal priority
# (default: one per core). Presets default to e2e and e2e-sanitize. Stops at
# the first run that fails; its test log is in the preset's build tree
# (Testing/Temporary/LastTest.log).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

runs=3
load=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
    --runs)
        runs=${2:?"--runs needs a number"}
        shift 2
        ;;
    --load)
        load=${2:?"--load needs a number of busy workers"}
        shift 2
        ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || set -- e2e e2e-sanitize

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" \
    "${ZB_E2E_PACKAGES[@]}" stress-ng

# The configure preset each test preset runs from.
for preset in "$@"; do
    case "$preset" in
    e2e) configure_and_build release ;;
    e2e-sanitize) configure_and_build sanitize ;;
    *)
        echo "under-load: no build known for test preset '$preset'" >&2
        exit 2
        ;;
    esac
done

stress-ng --cpu "$load" --timeout 0 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null || true' EXIT

for preset in "$@"; do
    for run in $(seq "$runs"); do
        stage "$preset, run $run of $runs, beside $load busy workers"
        start=$(date +%s)
        ctest --preset "$preset"
        echo "$preset run $run: passed in $(($(date +%s) - start)) s"
    done
done
echo
echo "under-load: every run passed"
