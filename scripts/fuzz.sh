#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for the given seconds (default 10),
# seeded from demo/. A crash, a sanitizer report or a broken round trip fails the run; the
# input that did it is left in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEL_FUZZ=ON -DORVEL_TESTS=OFF -DORVEL_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzzers -j "${ORVEL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"

# The demo files each harness starts from.
declare -A seeds=(
  [fuzz_profile]="demo/winorvel.ini demo/share/JOB/DEMO4711.ini"
  [fuzz_package_file]="demo/package/044PLCC.txt"
  [fuzz_image]="demo/share/AktJob.txt demo/package/044PLCC.txt"
  [fuzz_help]="demo/Orvel.HLP"
  [fuzz_statistics]="demo/share/BATCH/SETREV.BAT"
  [fuzz_job_files]="demo/share/AktJob.txt demo/share/JOB/DEMO4711.ini"
  [fuzz_programmer_reports]="demo/share/PROG1/default.job demo/share/JOB/DEMO4711.ser"
  [fuzz_travel_times]="demo/share/AktJob.txt"
  [fuzz_event_log]="demo/log/log.BAK demo/log/log1.MDB"
  [fuzz_serial_replies]="demo/share/BATCH/SETREV.BAT"
)
mkdir -p build/fuzz/findings
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for exe in build/fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$exe")
  corpus=build/fuzz/corpus/$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  for f in ${seeds[$name]:-}; do cp "$f" "$corpus/"; done
  echo "fuzzing $name for ${seconds}s"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="build/fuzz/findings/$name-" "$corpus" 2>"build/fuzz/$name.log" || {
    tail -50 "build/fuzz/$name.log"
    echo "fuzzing $name found a fault (input in build/fuzz/findings)" >&2
    exit 1
  }
done
