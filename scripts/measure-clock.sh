#!/usr/bin/env bash
# Measures how the program's main thread spends a demo lot on the real clock: the README's demo
# lot (hardware simulation, the programmers' host simulated) runs offscreen through the program's
# own windows (bench/demo_lot), and the figures come from /proc: the main thread's voluntary
# context switches (its wake-ups) and the process's CPU time. It prints them for the start window
# while it waits, for the lot and for the run window between lots, the lot's wall time against
# the same lot on the virtual clock, and the delays of events posted to the window's thread
# during a second lot. A measurement, not a test: it only says where a figure misses its target.
#   bash scripts/measure-clock.sh [build-directory]    (default build/rel, with ORVEL_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/rel}
driver=$build/bench/orvel_demo_lot
[ -x "$driver" ] || { echo "no $driver: configure with -DORVEL_BENCH=ON and build orvel_demo_lot" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in virtual real probe; do
  mkdir -p "$work/$run"
  cp -r demo/. "$work/$run"/
done
export QT_QPA_PLATFORM=offscreen
# The virtual lot first (seconds), then the two real lots side by side (minutes each).
"$driver" --virtual "$work/virtual" >"$work/virtual.out" 2>"$work/virtual.err" ||
  { cat "$work/virtual.out" "$work/virtual.err" >&2; echo "the virtual lot failed" >&2; exit 1; }
"$driver" "$work/real" >"$work/real.out" 2>"$work/real.err" & real_pid=$!
"$driver" --probe-ms=20 --idle-s=0 "$work/probe" >"$work/probe.out" 2>"$work/probe.err" & probe_pid=$!
rc=0
wait $real_pid || { cat "$work/real.out" "$work/real.err" >&2; echo "the real lot failed" >&2; rc=1; }
wait $probe_pid || { cat "$work/probe.out" "$work/probe.err" >&2; echo "the probed lot failed" >&2; rc=1; }
[ $rc = 0 ] || exit 1

field() {  # field FILE PHASE KEY
  awk -v phase="$2" -v key="$3" '$1 == phase { for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) print kv[2] } }' "$1"
}
phase() {  # phase NAME TARGET_WAKES TARGET_CPU
  local wall wakes cpu hz
  wall=$(field "$work/real.out" "$1" wall_ms)
  wakes=$(field "$work/real.out" "$1" wakes)
  cpu=$(field "$work/real.out" "$1" cpu_ticks)
  hz=$(field "$work/real.out" "$1" hz)
  awk -v n="$1" -v w="$wall" -v k="$wakes" -v c="$cpu" -v hz="$hz" -v tw="$2" -v tc="$3" 'BEGIN {
    s = w / 1000; rate = k / s; pct = 100 * c / hz / s
    printf "%-18s %7.1f s  %7.1f wake-ups/s (target <= %s)  %5.2f %% of a core (target <= %s)%s\n",
           n, s, rate, tw, pct, tc, ((tw != "-" && rate > tw + 0) || pct > tc + 0) ? "  MISSED" : "" }'
}
echo "main thread, real clock, hardware simulation, offscreen:"
phase start-window-idle - 0.2
phase lot 100 1.5
phase between-lots-idle - 1.0
real_ms=$(field "$work/real.out" lot wall_ms)
virtual_ms=$(field "$work/virtual.out" lot tick_ms)
awk -v r="$real_ms" -v v="$virtual_ms" 'BEGIN {
  d = 100 * (r - v) / v
  printf "lot wall time      %.1f s on the real clock, %.1f s on the virtual clock: %+.2f %% (target within 0.5 %%)%s\n",
         r / 1000, v / 1000, d, (d > 0.5 || d < -0.5) ? "  MISSED" : "" }'
awk '$1 == "lot-events" { for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
  printf "posted events      %d during the lot: p50 %.2f ms, p99 %.2f ms (target <= 5), max %.2f ms (target <= 50)%s\n",
         f["count"], f["p50_ms"], f["p99_ms"], f["max_ms"], (f["p99_ms"] > 5 || f["max_ms"] > 50) ? "  MISSED" : "" }' \
  "$work/probe.out"
