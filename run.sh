#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the game on data/.
# With no display (no DISPLAY or WAYLAND_DISPLAY) it runs headless.
# Ctrl+C (or SIGTERM) ends the game cleanly; a second Ctrl+C ends it at once.
set -euo pipefail
cd "$(dirname "$0")"

# KY_RUN_GAME names a kygame already built (the tests run this script's
# commands on the dev build); without it the release build is made here.
game="${KY_RUN_GAME:-}"
if [ -z "$game" ]; then
  ./scripts/install-deps.sh

  # The build stays quiet when it works; when it fails, its errors are shown
  # (without the progress lines) and the whole output stays in the log.
  mkdir -p build
  log="$PWD/build/run-build.log"
  if ! cmake --preset release >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: configuring the release build failed (output in $log)" >&2
    exit 1
  fi
  if ! cmake --build --preset release -j"$(nproc)" --target kygame >"$log" 2>&1; then
    grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    echo "run.sh: the release build failed (output in $log)" >&2
    exit 1
  fi
  game=./build/release/kygame
fi

# Straight into the first level of the playlist, unless "--front-end" asks
# for the menus (or the run is to end at the front end).
args=()
play=1
for arg in "$@"; do
  case "$arg" in
    --front-end) play=0 ;;
    --exit-at-front-end|--play|--play-frames) play=0; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
if [ "$play" = 1 ]; then args+=("--play"); fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]-} " in *" --headless "*) ;; *) args+=("--headless");; esac
fi
# exec: the game itself receives Ctrl+C and SIGTERM, and its exit status is the script's.
exec "$game" --data "$PWD/data" "${args[@]}"
