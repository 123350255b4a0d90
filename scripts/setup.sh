#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds the given CMake preset.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libhidapi-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libcsv-dev
  xvfb xauth imagemagick fonts-liberation2
  fonts-freefont-ttf qt6-translations-l10n
)
[ -f scripts/extra-packages ] && mapfile -t -O "${#PACKAGES[@]}" PACKAGES < <(grep -v '^#' scripts/extra-packages | sed '/^$/d')

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for preset in "$@"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
