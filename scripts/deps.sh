#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (as root), when it is missing.
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools libqt6serialport6-dev
      libgl-dev libsqlite3-dev libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb socat xauth
      clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
