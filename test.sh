#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (Debug, ASan + UBSan) and runs every test.
# Arguments go to ctest (for example ./test.sh -R KyEntity).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset dev -j"$(nproc)" "$@"
