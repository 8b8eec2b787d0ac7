#!/usr/bin/env bash
# Fuzz stage: builds the libFuzzer targets (clang, ASan + UBSan) with the
# `fuzz` preset and runs each for a bounded time from its checked-in seed
# corpus. Fails on any crash, sanitizer report or broken check.
# ZB_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_FUZZ_PACKAGES[@]}"

seconds="${ZB_FUZZ_SECONDS:-20}"

configure_and_build fuzz

run_fuzzer() {
    local name=$1
    local binary="build/fuzz/fuzz/zb_fuzz_$name"
    local seeds="fuzz/corpus/$name"
    # New inputs go to a scratch corpus under build/, never into the seeds.
    local work="build/fuzz/corpus/$name"
    local artifacts="build/fuzz/artifacts/$name/"
    local log="build/fuzz/$name.log"
    mkdir -p "$work" "$artifacts"
    echo "==> fuzzing $name for ${seconds}s (log: $log)"
    local status=0
    # Inputs longer than 64 bytes take no path that shorter ones do not.
    "$binary" -max_total_time="$seconds" -max_len=64 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        echo "fuzz: $name failed (status $status); the input is saved under $artifacts"
        return 1
    fi
    # A run that executed nothing would also exit 0.
    if ! grep -Eq '^Done [1-9][0-9]* runs' "$log"; then
        tail -n 20 "$log"
        echo "fuzz: $name ran no input"
        return 1
    fi
    grep -E '^Done [0-9]+ runs|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log"
}

run_fuzzer hex_to_color
run_fuzzer xft_dpi
run_fuzzer startup_id
