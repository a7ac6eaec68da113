#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for the given seconds (default 10),
# seeded from demo/ and from the files the program's writers make. A crash, a sanitizer report or
# a broken round trip fails the run; the input that did it is left in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEL_FUZZ=ON -DORVEL_TESTS=OFF -DORVEL_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzzers -j "${ORVEL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"

# The harnesses and the seed writer make their scratch directories in a temporary directory of
# this run (in memory where there is /dev/shm), and must leave nothing there: not at their end,
# nor when a fault found ends them (a helper of each removes its directory once it is gone).
tmp_base=/dev/shm
if [ ! -d "$tmp_base" ] || [ ! -w "$tmp_base" ]; then tmp_base=${TMPDIR:-/tmp}; fi
run_tmp=$(mktemp -d "$tmp_base/orvel-fuzz-run.XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
left_nothing() {
  if [ -n "$(ls -A "$run_tmp")" ]; then
    echo "$1 left files in its temporary directory: $(ls -A "$run_tmp")" >&2
    exit 1
  fi
}

# Each harness starts from files of its own format: the demo program directory's, and those the
# program's own writers make (write_fuzz_seeds). A harness without a seed fails the run.
rm -rf build/fuzz/seeds
TMPDIR="$run_tmp" build/fuzz/tests/fuzz/write_fuzz_seeds build/fuzz/seeds
left_nothing write_fuzz_seeds
declare -A seeds=(
  [fuzz_profile]="demo/winorvel.ini demo/share/JOB/DEMO4711.ini"
  [fuzz_settings]="demo/winorvel.ini"
  [fuzz_package_file]="demo/package/044PLCC.txt"
  [fuzz_package_load]="demo/package/044PLCC.txt"
  [fuzz_image]="demo/machstat.img"
  [fuzz_image_load]="demo/machstat.img"
  [fuzz_help]="demo/Orvel.HLP"
  [fuzz_job_files]="demo/share/AktJob.txt demo/share/JOB/DEMO4711.ini"
  [fuzz_event_log]="demo/log/log.BAK"
  [fuzz_default_job]="demo/share/JOB/DEMO4711.job"
  [fuzz_log_template]="demo/log/log.BAK"
)
# Longest input of a harness whose whole files are longer than libFuzzer's default of 4096 bytes
# (a runtime.dta is about 9 KB, a package file about 37 KB, a log file or the help file 8 KB).
declare -A max_len=(
  [fuzz_travel_times]=16384
  [fuzz_package_file]=65536
  [fuzz_package_load]=65536
  [fuzz_event_log]=16384
  [fuzz_log_template]=16384
  [fuzz_job_definition]=8192
  [fuzz_help]=16384
)
mkdir -p build/fuzz/findings
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A harness killed while it runs (no exit handler runs, as when a fault found ends it) leaves
# nothing behind once it is gone.
TMPDIR="$run_tmp" build/fuzz/tests/fuzz/fuzz_package_load -max_total_time=60 >/dev/null 2>&1 &
killed=$!
for _ in $(seq 300); do [ -n "$(ls -A "$run_tmp")" ] && break; sleep 0.1; done
kill -KILL "$killed" 2>/dev/null || true
wait "$killed" 2>/dev/null || true
for _ in $(seq 100); do [ -z "$(ls -A "$run_tmp")" ] && break; sleep 0.1; done
left_nothing "fuzz_package_load, killed,"
for exe in build/fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$exe")
  corpus=build/fuzz/corpus/$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  for f in ${seeds[$name]:-}; do cp "$f" "$corpus/"; done
  if [ -d "build/fuzz/seeds/$name" ]; then cp build/fuzz/seeds/"$name"/* "$corpus/"; fi
  if [ -z "$(ls -A "$corpus")" ]; then
    echo "fuzzing $name: no seed of its format" >&2
    exit 1
  fi
  len=()
  if [ -n "${max_len[$name]:-}" ]; then len=(-max_len="${max_len[$name]}"); fi
  echo "fuzzing $name for ${seconds}s"
  TMPDIR="$run_tmp" "$exe" "${len[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="build/fuzz/findings/$name-" "$corpus" 2>"build/fuzz/$name.log" || {
    tail -50 "build/fuzz/$name.log"
    echo "fuzzing $name found a fault (input in build/fuzz/findings)" >&2
    exit 1
  }
  left_nothing "$name"
done
