#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the logic sources, on all cores, with the
# compile database of build/test (scripts/test.sh configures it). Any finding fails.
# The Qt windows and main.cpp are left out: they link Qt, the logic does not.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
tidy=${CLANG_TIDY:-clang-tidy}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure $build first (scripts/test.sh)" >&2
  exit 1
fi
log=$build/tidy.log
# gcc's warning options that clang does not know are not findings.
if ! find src -name '*.cpp' -not -path '*/windows/*' -not -path 'src/app/*' -print0 | sort -z |
     xargs -0 -P "${ORVEL_JOBS:-$(nproc)}" -n 2 "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
     >"$log" 2>&1; then
  grep -E -A3 '(warning|error):' "$log" >&2 || cat "$log" >&2
  echo "clang-tidy reported findings (all of them in $log)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
