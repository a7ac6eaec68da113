#!/usr/bin/env bash
# Installs what the build needs on Debian 12, when it is missing; with --test also what the
# tests need. When everything is there it touches nothing: no network, no sudo.
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
      libsqlite3-dev libsodium-dev xvfb xauth)
if [ "${1:-}" = "--test" ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-tidy
        clang-format-14 sqlite3)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
