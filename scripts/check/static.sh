#!/usr/bin/env bash
# Static-analysis stage: the layering of includes under src/
# (scripts/check/include_layers.py), the documents against the tree
# (scripts/check/docs.py: links, paths, scripts, presets, and the table of
# messages against the compiled one; its own test first), formatting
# (.clang-format, over every C++ file in the tree), clang-tidy (checks in
# .clang-tidy) and cppcheck (suppressions in
# tests/static/cppcheck-suppressions.txt) over src/, tools/ and the unit
# tests, using the release build's compile commands. Any finding fails the
# stage. The end-to-end tests (tests/e2e/) are formatted
# but not analysed yet.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

# The release configure includes the test trees.
need_packages "${ZB_BUILD_PACKAGES[@]}" "${ZB_TEST_PACKAGES[@]}" "${ZB_E2E_PACKAGES[@]}" "${ZB_STATIC_PACKAGES[@]}"

# Configuring writes compile_commands.json; nothing else needs building,
# since every source the analysis reads is checked in, but the documents
# check reads the program's table of messages from the compiled tool.
configure_and_build release --target zb_message_table
mkdir -p build/static
python3 - build/release/compile_commands.json build/static/compile_commands.json "$PWD" <<'PY'
import json, sys
source, target, root = sys.argv[1], sys.argv[2], sys.argv[3]
wanted = [entry for entry in json.load(open(source))
          if entry["file"].startswith((root + "/src/", root + "/tools/", root + "/tests/"))
          and not entry["file"].startswith(root + "/tests/e2e/")]
json.dump(wanted, open(target, "w"), indent=1)
print(f"{len(wanted)} translation units")
PY

status=0

echo "==> include layers"
python3 scripts/check/include_layers.py || status=1

echo "==> documents"
# Debian's python3, for which python3-markdown-it is installed.
/usr/bin/python3 scripts/check/docs_test.py || status=1
/usr/bin/python3 scripts/check/docs.py || status=1

echo "==> clang-format ($(clang-format --version | grep -o 'version [0-9.]*'))"
if ! git ls-files -z -- '*.cpp' '*.hpp' '*.c' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    echo "clang-format: the files above differ from .clang-format (clang-format -i FILE mends them)"
    status=1
else
    echo "clang-format: every file follows .clang-format"
fi

echo "==> clang-tidy ($(clang-tidy --version | grep -o 'version [0-9.]*'))"
start=$SECONDS
# The compile commands are GCC's; clang need not know every warning flag.
run-clang-tidy -p build/static -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option \
    >build/static/clang-tidy.log 2>&1 || true
if grep -E '(warning|error):' build/static/clang-tidy.log | grep -v '^[0-9]* warnings\? generated' >/dev/null; then
    grep -E -A3 '(warning|error):' build/static/clang-tidy.log
    echo "clang-tidy: findings above (log: build/static/clang-tidy.log)"
    status=1
else
    echo "clang-tidy: no findings ($((SECONDS - start)) s)"
fi

echo "==> cppcheck ($(cppcheck --version))"
start=$SECONDS
if ! cppcheck --project=build/static/compile_commands.json --std=c++20 --library=posix \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=tests/static/cppcheck-suppressions.txt --error-exitcode=1 \
    --quiet -j"$(nproc)" --template='{file}:{line}: {severity}: {message} [{id}]' \
    --cppcheck-build-dir=build/static; then
    echo "cppcheck: findings above"
    status=1
else
    echo "cppcheck: no findings ($((SECONDS - start)) s)"
fi

exit "$status"
