#!/usr/bin/env bash
# Installs what is missing, checks the layout and the floors, builds everything with the
# sanitizers, lints the logic sources, runs every test, the fuzz harnesses, the benchmarks once
# and the program itself, and ends with one line that says what passed.
# ORVEL_JOBS=N lowers the parallelism of every step (CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL lower that of the build and of the tests alone).
set -euo pipefail
cd "$(dirname "$0")/.."
build_jobs=${ORVEL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
test_jobs=${ORVEL_JOBS:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}
bash scripts/deps.sh --test
# Layout and floors first: they take seconds, and a file laid out otherwise or an include that
# reaches up a floor fails the run.
bash scripts/format.sh
bash scripts/layering.sh
werror=OFF; [ -n "${CI:-}" ] && werror=ON
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=ON -DORVEL_BENCH=ON -DORVEL_WERROR=$werror
cmake --build build/test -j "$build_jobs"

# Lint of the logic sources (.clang-tidy): any finding fails.
bash scripts/tidy.sh build/test

# Every test has a time limit, so that one that hangs fails instead of holding the run.
suites=$(ctest --test-dir build/test -N | sed -n 's/^Total Tests: //p')
timed=$(ctest --test-dir build/test --show-only=json-v1 | grep -c '"name" : "TIMEOUT"' || true)
if [ "$timed" != "$suites" ]; then
  echo "only $timed of the $suites tests have a time limit (TIMEOUT)" >&2
  exit 1
fi
# Every test of a GoogleTest program runs in exactly one of its entries (one of its shards, for a
# program split into shards), and a walk split into slices has every slice: asked of each entry's
# command with its environment, side by side, in seconds.
cmake -DBUILD_DIR=build/test -DJOBS="$test_jobs" -P scripts/check_test_entries.cmake
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
# The tests and the program run in a temporary directory of a long path, so that none of them
# depends on where a computer keeps its temporary files (the program directory's path goes
# into the messages and the event log).
# Others may pass through it, as through /tmp: tests that read a directory as another user do.
long_tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvel-tests-in-a-temporary-directory-with-a-long-path.XXXXXX")
chmod 755 "$long_tmp"
trap 'rm -rf "$long_tmp"' EXIT
export TMPDIR=$long_tmp
ctest --test-dir build/test --output-on-failure -j "$test_jobs"

# Fuzzing: each file reader's harness runs for a fixed time from the demo files; any finding fails.
bash scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-10}"
harnesses=$(find build/fuzz/tests/fuzz -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | wc -l)

# Benchmark smoke run: every benchmark once, with the least time, so that one that crashes or
# reports an error fails here. The figures are not judged.
bench_log=build/test/bench/smoke.log
if ! build/test/bench/orvel_bench --benchmark_min_time=0 >"$bench_log" 2>&1 || grep -q "ERROR OCCURRED" "$bench_log"; then
  cat "$bench_log"
  echo "benchmark smoke run failed" >&2
  exit 1
fi
benchmarks=$(build/test/bench/orvel_bench --benchmark_list_tests | wc -l)

# The program itself: its command line, and a start ended by SIGTERM.
bash scripts/smoke.sh build/test

echo "test.sh passed: layout, floors, build, lint, $suites test suites, $harnesses fuzz harnesses," \
     "$benchmarks benchmarks (smoke run), the program's smoke run"
