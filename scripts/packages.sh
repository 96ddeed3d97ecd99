#!/usr/bin/env bash
# Installs, with apt, whichever of the packages the build and tests need are missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qtbase5-dev libqwt-qt5-dev
  qt5-style-plugin-plastique   # the Plastique style of the dials
  fonts-liberation2            # a metric-compatible "Arial" for the style sheets
  tzdata                       # the zones of the daylight-saving time stamp tests
  xvfb xauth
  clang libclang-rt-14-dev     # ThreadSanitizer run and the fuzz targets
  libbenchmark-dev
  clang-format                 # the house format check
  g++-mingw-w64-x86-64-posix   # the Windows branch's compile check (brings the Windows headers)
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "== packages: all present"
  exit 0
fi

echo "== packages: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
