#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the game on data/.
# With no display (no DISPLAY or WAYLAND_DISPLAY) it runs headless.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target kygame >/dev/null
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]-} " in *" --headless "*) ;; *) args+=("--headless");; esac
fi
exec ./build/release/kygame --data "$PWD/data" "${args[@]}"
