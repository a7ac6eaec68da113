#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the bundled demo directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TESTS=OFF
cmake --build build/release --target orvel
# Run on a copy, so the bundled directory stays as shipped.
mkdir -p build/demo-run
cp -rn demo/. build/demo-run/
extra=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under xvfb-run." >&2
  exec xvfb-run -a build/release/orvel "$@" build/demo-run
fi
exec build/release/orvel "${extra[@]}" "$@" build/demo-run
