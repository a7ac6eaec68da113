#!/usr/bin/env bash
# Counts what the demo lot costs the processor: the benchmarks' whole lot (trays to trays,
# 1000 chips, programming 10 s, its program directory in memory) runs once under callgrind,
# which counts the instructions of the lot alone (WholeLot::run_lot, from the lot's start to its
# end, without the set-up around it), and prints them per chip done. One build gives the same
# count from run to run to within a few hundredths of a percent; it takes a few seconds. A
# measurement, not a test.
#   bash scripts/instructions-per-chip.sh [build-directory]    (default build/rel, a Release
#   tree with ORVEL_BENCH=ON, target orvel_bench; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/rel}
bench=$build/bench/orvel_bench
[ -x "$bench" ] || { echo "no $bench: configure a Release tree with -DORVEL_BENCH=ON and build orvel_bench" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --toggle-collect='WholeLot::run_lot*' \
  "$bench" --benchmark_filter='^BM_WholeLot/in_memory:1/P:10(/|$)' >"$work/lot.out" 2>"$work/valgrind.err" ||
  { cat "$work/lot.out" "$work/valgrind.err" >&2; echo "the lot under callgrind failed" >&2; exit 1; }
lot=$(grep '^whole lot' "$work/lot.out" || true)
instructions=$(awk '$1 == "summary:" || $1 == "totals:" { print $2; exit }' "$work/callgrind.out")
done_chips=$(sed -nE 's/.*: ended, ([0-9]+) chips done.*/\1/p' <<<"$lot")
if [ -z "$done_chips" ] || [ "$done_chips" = 0 ] || [ -z "$instructions" ] || [ "$instructions" = 0 ]; then
  cat "$work/lot.out" "$work/valgrind.err" >&2
  echo "the lot did not end, or callgrind counted nothing of it" >&2
  exit 1
fi
echo "$lot"
awk -v i="$instructions" -v n="$done_chips" 'BEGIN {
  printf "%.0f instructions per chip (%.0f for the lot of %d chips done, counted by callgrind)\n", i / n, i, n }'
