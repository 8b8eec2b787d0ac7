#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero when
# any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_RUNTIME_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" "${ZB_FUZZ_PACKAGES[@]}" "${ZB_E2E_PACKAGES[@]}" \
    "${ZB_STATIC_PACKAGES[@]}"

stage "release build and unit tests"
# The stages below that need this tree (the package test's tools, static
# analysis, the ARM tests' host side) find it built in this run and reuse it.
configure_and_build release
ctest --preset unit

# Debian 12 and 13, the releases the README names.
for release in 12 13; do
    stage "a brand-new Debian $release root: the README's run command from a fresh clone"
    fresh_start=$(date +%s)
    fresh_output_folder "build/fresh-machine/$release"
    as_root bash scripts/test-fresh-machine.sh --release "$release" --out "build/fresh-machine/$release" \
        bash -c 'bash scripts/run.sh && cp build/zintar-balls-screenshot.png /out/'
    build/release/tests/fresh/zb_logo_screenshot_check "build/fresh-machine/$release/zintar-balls-screenshot.png"
    echo "fresh-machine stage, Debian $release: $(($(date +%s) - fresh_start)) s"

    stage "the Debian package: built (with lintian) in a brand-new Debian $release root, installed, run and purged in another"
    bash scripts/debian/test-package.sh --release "$release"
done

stage "end-to-end tests (the program under Xvfb with Mesa)"
ctest --preset e2e

stage "sanitizer build (ASan + UBSan) and unit tests"
configure_and_build sanitize
ctest --preset unit-sanitize

stage "sanitizer build: end-to-end tests (leak checks with tests/sanitizers/lsan.supp)"
ctest --preset e2e-sanitize

stage "soak: a minute of random input and resizes (plain Debug build, GL errors reported)"
configure_and_build plain-debug
ctest --preset soak

stage "fuzzing (libFuzzer, ASan + UBSan)"
bash scripts/check/fuzz.sh

stage "static analysis (include layers, documents, clang-format, clang-tidy, cppcheck)"
bash scripts/check/static.sh

bash scripts/arm/test.sh

echo
echo "all tests passed"
