#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table of their counters,
# followed by the targets checked against them; then the Python module's
# figures and targets when the build has the module.
#
# Usage: bench/run.sh [--quick] [--repetitions N] [Google Benchmark flags...]
#   --quick          only the 100k-edge cases and the index container
#   --repetitions N  every benchmark N times, the table shows the medians
#                    (default 3; 1 with --quick)
# BUILD_DIR names the build directory (default: build-bench in the
# repository). Without --quick the GraphML case runs too: /usr/bin/python3
# with python3-igraph makes its file once (bench/graphml_igraph.py, kept in
# KVRB_BENCH_DIR) and times igraph on it, and kvrb_bench times our reading and
# writing of the same file beside igraph's (skipped without igraph). The whole run, every counter included, is also written as
# JSON to $BUILD_DIR/bench-results.json. Then GML's rows (bench/gml_bench.py).
# KVRB_BENCH_DIR names the directory
# of the file sink and the cases (default: the temporary folder; a
# memory-backed one measures the work, not the disk).
set -euo pipefail
export KVRB_BENCH_DIR="${KVRB_BENCH_DIR:-${TMPDIR:-/tmp}}"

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
cmake --build "$build" --target kvrb_bench kvrb_gml_bench >&2

args=(--table --benchmark_out="$build/bench-results.json" --benchmark_out_format=json)
if [ "$quick" -eq 1 ]; then
  args+=(--benchmark_filter='/100k|^container/')
fi
if [ "$reps" -gt 1 ]; then
  args+=(--benchmark_repetitions="$reps" --benchmark_display_aggregates_only=true)
fi
if [ "$quick" -eq 0 ]; then
  # In the sink directory, so that igraph's writing and ours meet the same
  # disk, or none where it is memory-backed.
  graphml_case="$KVRB_BENCH_DIR/kvrb-bench-graphml-case.graphml"
  py=/usr/bin/python3
  if [ ! -s "$graphml_case" ]; then
    echo "making the GraphML case with python3-igraph ..." >&2
    "$py" "$root/bench/graphml_igraph.py" make "$graphml_case.part" && mv "$graphml_case.part" "$graphml_case" || true
  fi
  if [ -s "$graphml_case" ] && times="$("$py" "$root/bench/graphml_igraph.py" time "$graphml_case")"; then
    echo "igraph on the GraphML case: $times" >&2
    export KVRB_GRAPHML_CASE="$graphml_case"
    KVRB_IGRAPH_READ_S="$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["read_s"])' "$times")"
    KVRB_IGRAPH_WRITE_S="$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["write_s"])' "$times")"
    export KVRB_IGRAPH_READ_S KVRB_IGRAPH_WRITE_S
  else
    echo "no GraphML case: /usr/bin/python3 lacks python3-igraph" >&2
  fi
fi
"$build/bench/kvrb_bench" "${args[@]}" "${extra[@]}"

# GML beside igraph's and networkx's (bench/gml_bench.py; its cases are
# kept in KVRB_BENCH_DIR); skipped without the peers.
if [ "$quick" -eq 0 ]; then
  echo
  /usr/bin/python3 "$root/bench/gml_bench.py" "$build/bench/kvrb_gml_bench" "$KVRB_BENCH_DIR" || true
fi

# Node-link JSON beside networkx (bench/peers_json.py), by the kvrb command.
cmake --build "$build" --target kvrb >&2
jsonargs=(--repetitions "$reps")
if [ "$quick" -eq 1 ]; then jsonargs+=(--quick --no-scale); fi
echo
/usr/bin/python3 "$root/bench/peers_json.py" "$build/tools/kvrb" "${jsonargs[@]}" || true

# DOT beside Graphviz's gc and networkx's read_dot/write_dot
# (bench/peers_dot.py), by the kvrb command.
echo
/usr/bin/python3 "$root/bench/peers_dot.py" "$build/tools/kvrb" "${jsonargs[@]}" || true

# Edge lists and Pajek beside igraph, pandas and networkx
# (bench/peers_edgelist.py; its cases are kept in KVRB_BENCH_DIR).
if [ "$quick" -eq 0 ]; then
  echo
  cmake --build "$build" --target kvrb kvrbexport >&2
  /usr/bin/python3 "$root/bench/peers_edgelist.py" "$build/tools/kvrb" "$KVRB_BENCH_DIR" || true
fi

# The Python module against its own targets (bench/python_bench.py), where
# the build has it.
if grep -q '^KVRB_BUILD_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target kvrb-python >&2
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  pyargs=(--repetitions "$reps")
  if [ "$quick" -eq 1 ]; then pyargs+=(--quick); fi
  echo
  PYTHONPATH="$build/python" "$python" "$root/bench/python_bench.py" "${pyargs[@]}"
fi

# CSV edge tables beside igraph and pandas (bench/peers_csv.py), by the kvrb
# command.
csvargs=(--repetitions 1)
if [ "$quick" -eq 1 ]; then csvargs+=(--quick); fi
echo
/usr/bin/python3 "$root/bench/peers_csv.py" "$build/tools/kvrb" "${csvargs[@]}" || true

# GEXF beside our GraphML reader and networkx (bench/peers_gexf.py), by the
# kvrb command; its cases are kept in KVRB_BENCH_DIR.
gexfargs=(--repetitions "$reps")
if [ "$quick" -eq 1 ]; then gexfargs+=(--quick); fi
echo
/usr/bin/python3 "$root/bench/peers_gexf.py" "$build/tools/kvrb" "$KVRB_BENCH_DIR" "${gexfargs[@]}" || true
