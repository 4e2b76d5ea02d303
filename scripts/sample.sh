#!/usr/bin/env bash
# The main job on the bundled sample: set-up, build, convert the Les
# Miserables network to .kvrb through the plugin, and show what the file holds.
#   bash scripts/sample.sh [output.kvrb]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The Python module too, where it is configured, so the README's Python line
# works on what this script wrote.
targets=(kvrb kvrbexport)
[ -d "$build/python" ] && targets+=(kvrb-python)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

out=${1:-out/lesmis.kvrb}
mkdir -p "$(dirname "$out")"
"$build/tools/kvrb" convert samples/lesmis.graphml "$out"
"$build/tools/kvrb" info "$out"
