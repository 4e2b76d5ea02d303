#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table of their counters,
# followed by the targets checked against them.
#
# Usage: bench/run.sh [--quick] [--repetitions N] [Google Benchmark flags...]
#   --quick          only the 100k-edge cases and the index container
#   --repetitions N  every benchmark N times, the table shows the medians
#                    (default 3; 1 with --quick)
# BUILD_DIR names the build directory (default: build-bench in the
# repository). The whole run, every counter included, is also written as
# JSON to $BUILD_DIR/bench-results.json. KVRB_BENCH_DIR names the directory
# of the file sink (default /dev/shm).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
quick=0
reps=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --repetitions) reps="$2"; shift ;;
    *) extra+=("$1") ;;
  esac
  shift
done
if [ -z "$reps" ]; then
  if [ "$quick" -eq 1 ]; then reps=1; else reps=3; fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVRB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kvrb_bench >&2

args=(--table --benchmark_out="$build/bench-results.json" --benchmark_out_format=json)
if [ "$quick" -eq 1 ]; then
  args+=(--benchmark_filter='/100k|^container/')
fi
if [ "$reps" -gt 1 ]; then
  args+=(--benchmark_repetitions="$reps" --benchmark_display_aggregates_only=true)
fi
"$build/bench/kvrb_bench" "${args[@]}" "${extra[@]}"
