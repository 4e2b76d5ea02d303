#!/usr/bin/env bash
# Compares the .kvrb file of every benchmark case (bench/Generator.h) at the
# 1M and 10M scales, as this tree's build writes it, with the one a
# baseline tree's build writes, byte for byte with cmp. Each side's files
# come from bench/CaseFiles.cpp compiled against that side's headers and
# linked with that side's host library, loading that side's plugin.
#
# Usage: bench/compare_files.sh BASELINE_SOURCE BASELINE_BUILD [SCALE...]
#   BASELINE_SOURCE  the baseline's source tree (a worktree of its commit)
#   BASELINE_BUILD   a build of it holding host/libkavro-core.so and the
#                    plugin (a Release one, such as its build-bench)
#   SCALE            1M, 10M (the default: both) or 100k
# BUILD_DIR names this tree's build (default: build-bench in the repository,
# configured and built here in Release as bench/run.sh does). The files go
# to a folder under TMPDIR (they take about 2 GB a side at 10M), removed at
# the end. With KVRB_GENERAL_PATHS=1 this tree's side takes the general
# paths (include/FastPaths.h), which must write the same files too.
# Exit status: 0 when every file is the same, 1 otherwise.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,18p' "$0" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_src="$(cd "$1" && pwd)"
base_build="$(cd "$2" && pwd)"
shift 2
scales=("$@")
build="${BUILD_DIR:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVRB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kavro-core kvrbexport >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/kvrb-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# case_files SIDE SOURCE BUILD: that side's files in $work/SIDE.
case_files() {
  local side="$1" src="$2" bld="$3"
  local plugin
  plugin="$(find "$bld/KVRBExport" -maxdepth 1 -name 'libkvrbexport-*.so' | head -n 1)"
  if [ -z "$plugin" ] || [ ! -e "$bld/host/libkavro-core.so" ]; then
    echo "compare_files: $bld holds no plugin or host library" >&2
    exit 2
  fi
  mkdir -p "$work/$side"
  "${CXX:-c++}" -O2 -std=c++17 -I"$src/include" -I"$src/bench" -DKVRB_PLUGIN_PATH="\"$plugin\"" \
    "$root/bench/CaseFiles.cpp" -o "$work/$side/case_files" \
    -L"$bld/host" -lkavro-core -Wl,-rpath,"$bld/host" -ldl
  "$work/$side/case_files" "$work/$side" "${scales[@]}" >/dev/null
}

echo "writing the baseline's files ..." >&2
case_files baseline "$base_src" "$base_build"
echo "writing this tree's files ..." >&2
case_files current "$root" "$build"

status=0
for f in "$work"/baseline/*.kvrb; do
  name="$(basename "$f")"
  if cmp "$f" "$work/current/$name"; then
    echo "same       $name ($(stat -c %s "$f") bytes)"
  else
    echo "DIFFERENT  $name"
    status=1
  fi
done
exit $status
