#!/usr/bin/env bash
# Sets up a Debian 12 machine for this project (installs what is missing) and builds it.
# Usage: ./build.sh [PRESET]   (PRESET: ci (default), dev, release)
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-ci}

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libssl-dev clang libclang-rt-14-dev bsdextrautils locales qt6-base-dev
          qt6-svg-dev xvfb xauth)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
