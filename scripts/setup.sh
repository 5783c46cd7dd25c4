#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libsqlite3-dev libxlsxwriter-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-zenhei xvfb xdotool x11-xserver-utils imagemagick
          poppler-utils unzip sqlite3 qt6-translations-l10n dpkg-dev desktop-file-utils
          libofx-dev zlib1g-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libcups2-dev libpq-dev postgresql-15)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
