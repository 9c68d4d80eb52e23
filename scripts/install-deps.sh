#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need.
# Idempotent: runs apt-get only when something is missing, and updates the
# package lists only then.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld mold
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev zlib1g-dev libxxhash-dev libtinyxml2-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri xvfb xauth
  libbox2d-dev libhidapi-dev libstb-dev fonts-dejavu-core fonts-wqy-microhei python3
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpng-dev libjpeg62-turbo-dev libvorbis-dev libogg-dev
  libcurl4-openssl-dev libcjson-dev
  # Only a reference in bench_engine_heap (opened at run time); the game never links it.
  libmimalloc-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
