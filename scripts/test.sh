#!/usr/bin/env bash
# Installs what is missing, checks the layout, builds everything with the sanitizers, lints the
# logic sources and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
# Layout first: it takes seconds and a file laid out otherwise fails the run.
bash scripts/format.sh
werror=OFF; [ -n "${CI:-}" ] && werror=ON
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=ON -DORVEL_BENCH=ON -DORVEL_WERROR=$werror
cmake --build build/test

# Lint of the logic sources (.clang-tidy): any finding fails.
bash scripts/tidy.sh build/test

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build/test --output-on-failure -j "$(nproc)"

# Fuzzing: each file reader's harness runs for a fixed time from the demo files; any finding fails.
bash scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-10}"

# Benchmark smoke run: every benchmark once, with the least time, so that one that crashes or
# reports an error fails here. The figures are not judged.
bench_log=build/test/bench/smoke.log
if ! build/test/bench/orvel_bench --benchmark_min_time=0 >"$bench_log" 2>&1 || grep -q "ERROR OCCURRED" "$bench_log"; then
  cat "$bench_log"
  echo "benchmark smoke run failed" >&2
  exit 1
fi
