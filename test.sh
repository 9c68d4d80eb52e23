#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (Debug, ASan + UBSan) and runs every test.
# Arguments go to ctest. Each test program is one ctest test, which
# tools/run_tests.py runs in as few processes as it can; with -R the tests
# whose names match run instead, each in a process of its own
# (./test.sh -R KyEntity, ./test.sh -R 'KyEntityMgrTest\.Creates').
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The dev test preset leaves out the tests labelled "single"; a name filter
# picks them instead of the whole programs.
select=()
for arg in "$@"; do
  case "$arg" in -R*|--tests-regex) select=(-LE '^program$') ;; esac
done
# KY_TEST_PRESET picks another test preset of the dev build (.ci/run: dev-paced).
ctest --preset "${KY_TEST_PRESET:-dev}" -j"$(nproc)" --output-junit Testing/ctest.xml "${select[@]}" "$@"
