#!/usr/bin/env bash
# Builds the release preset when something changed and runs the game on data/
# from its first screen (the legal screens, the title, the main menu); with
# --play it goes straight into the first level instead.
# With no display (no DISPLAY or WAYLAND_DISPLAY) it runs headless.
# Ctrl+C (or SIGTERM) ends the game cleanly; a second Ctrl+C ends it at once.
set -euo pipefail
cd "$(dirname "$0")"

# KY_RUN_GAME names a kygame already built (the tests run this script's
# commands on the dev build); without it the release build is made here.
game="${KY_RUN_GAME:-}"
if [ -z "$game" ]; then
  mkdir -p build
  # The package check runs again only when the list of packages changed.
  deps_stamp=build/.install-deps.stamp
  if [ ! -e "$deps_stamp" ] || [ scripts/install-deps.sh -nt "$deps_stamp" ]; then
    ./scripts/install-deps.sh
    touch "$deps_stamp"
  fi

  # The build stays quiet when it works; when it fails, its errors are shown
  # (without the progress lines) and the whole output stays in the log.
  # Configuring runs only for a new build folder or changed presets or
  # top-level lists; ninja itself configures again when other CMake files
  # change, and decides what to rebuild.
  log="$PWD/build/run-build.log"
  ninja_file=build/release/build.ninja
  if [ ! -e "$ninja_file" ] || [ CMakeLists.txt -nt "$ninja_file" ] || [ CMakePresets.json -nt "$ninja_file" ]; then
    if ! cmake --preset release >"$log" 2>&1; then
      cat "$log" >&2
      echo "run.sh: configuring the release build failed (output in $log)" >&2
      exit 1
    fi
  fi
  if ! cmake --build --preset release -j"$(nproc)" --target kygame >"$log" 2>&1; then
    grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    echo "run.sh: the release build failed (output in $log)" >&2
    exit 1
  fi
  game=./build/release/kygame
fi

# The options go to the game as they are; "--front-end" (the menus, which is
# where the game starts anyway) is still taken and means nothing more.
args=()
for arg in "$@"; do
  case "$arg" in
    --front-end) ;;
    *) args+=("$arg") ;;
  esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]-} " in *" --headless "*) ;; *) args+=("--headless");; esac
fi
# exec: the game itself receives Ctrl+C and SIGTERM, and its exit status is the script's.
exec "$game" --data "$PWD/data" "${args[@]}"
