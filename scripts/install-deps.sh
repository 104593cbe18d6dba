#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libgl-dev libasio-dev
          libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
          clang-format help2man nlohmann-json3-dev libasio-dev
          # The Windows build: MinGW-w64, GoogleTest's sources, Wine for its tests, NSIS for
          # its installer; xdotool and xwd (x11-apps) drive and read the Windows GUI's window.
          g++-mingw-w64-x86-64-posix googletest wine64 nsis xdotool x11-apps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
