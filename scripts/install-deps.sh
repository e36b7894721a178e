#!/usr/bin/env bash
# Installs the Debian 12 packages Tonvara needs to build, test and run. Quiet, and quick when all is there.
set -euo pipefail

packages=(
  juce-modules-source cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
  libgl-dev libgtk-3-dev libwebkit2gtk-4.0-dev libstb-dev
  xvfb xauth xdotool imagemagick fonts-liberation2 fonts-dejavu-core fonts-vlgothic
  lld clang libclang-rt-14-dev python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
