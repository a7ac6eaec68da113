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

# Each harness starts from files of its own format: the demo program directory's, and those the
# program's own writers make (write_fuzz_seeds). A harness without a seed fails the run.
rm -rf build/fuzz/seeds
build/fuzz/tests/fuzz/write_fuzz_seeds build/fuzz/seeds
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
  "$exe" "${len[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="build/fuzz/findings/$name-" "$corpus" 2>"build/fuzz/$name.log" || {
    tail -50 "build/fuzz/$name.log"
    echo "fuzzing $name found a fault (input in build/fuzz/findings)" >&2
    exit 1
  }
done
