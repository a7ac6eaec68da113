#!/usr/bin/env bash
# Checks that every C++ file is laid out as .clang-format says; with --fix lays them out.
# One pinned version, because each version of the formatter lays some lines out differently.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=clang-format-14
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h')
fi
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "${ORVEL_JOBS:-$(nproc)}" -n 20 "$fmt" -i
else
  printf '%s\0' "${files[@]}" | xargs -0 -P "${ORVEL_JOBS:-$(nproc)}" -n 20 "$fmt" --dry-run --Werror
fi
