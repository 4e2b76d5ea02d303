#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a
# seed corpus of files the project writes. Fails on the first crash.
#   bash fuzz/run.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKVRB_FUZZ=ON -DKVRB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kvrb_reader_fuzz kvrb_graphml_fuzz kvrb_dot_fuzz kvrb_gml_fuzz kvrb_json_fuzz kvrb_lineformats_fuzz kvrb_compression_fuzz kvrb_csv_fuzz kvrb_gexf_fuzz kvrb kvrbexport

# Seeds: the golden file, the sample, documents in the shapes other tools
# write (fuzz/graphml_seeds.py, and GML as networkx, igraph, graph-tool and
# yEd write it in fuzz/gml_seeds), each of them converted to .kvrb, and that
# written back as our writer's GraphML and GML.
corpus=$build/corpus
mkdir -p "$corpus/reader" "$corpus/graphml" "$corpus/gml" "$corpus/lineformats" "$corpus/compression"
cp tests/data/*.kvrb "$corpus/reader/"
cp samples/*.graphml "$corpus/graphml/"
cp fuzz/gml_seeds/*.gml "$corpus/gml/"
python3 fuzz/graphml_seeds.py "$build/seeds"
cp "$build"/seeds/*.graphml "$corpus/graphml/"
for doc in samples/*.graphml "$build"/seeds/*.graphml; do
  name=$(basename "$doc" .graphml)
  ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert "$doc" "$corpus/reader/$name.kvrb"
  ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert "$corpus/reader/$name.kvrb" "$corpus/graphml/$name.ours.graphml"
  # GML holds what nests as groups; the rest is refused, and gives no seed.
  ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert "$corpus/reader/$name.kvrb" "$corpus/gml/$name.gml" 2>/dev/null || true
done

# DOT: documents in the shapes Graphviz's users write (fuzz/dot_seeds.py).
mkdir -p "$corpus/dot"
python3 fuzz/dot_seeds.py "$corpus/dot"

# JSON seeds: the tests' documents of each dialect, and the corpus's .kvrb
# files written in each dialect that carries them.
mkdir -p "$corpus/json"
cp tests/json/data/*.json "$corpus/json/"
for f in "$corpus"/reader/*.kvrb; do
  for d in node-link d3 cytoscape graphology; do
    ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert "$f" "$corpus/json/$(basename "$f" .kvrb).$d.json" --to "$d" 2>/dev/null || true
  done
done

# Line formats: a first byte choosing the format (0 edgelist, 1 snap, 2
# konect, 3 mtx, 4 pajek), then a document of it.
printf '\0a b 1.5\nb c 2\n# c\n' > "$corpus/lineformats/edgelist"
printf '\1# Undirected graph\n# a b Sign\n0\t1\t-1\n' > "$corpus/lineformats/snap"
printf '\2%% bip weighted\n%% 2 2 3\n1 1 0.5 10\n2 3 1 20\n' > "$corpus/lineformats/konect"
printf '\3%%%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 0.5\n3 3 -1\n' > "$corpus/lineformats/mtx"
printf '\4*Network n\n*Vertices 3 1\n1 "a b" 0.5 0.25 box ic Red bc #102030 x_fact 2\n*Arcs\n1 2 1.5 c Blue l "x"\n*Edges\n2 3\n*Partition p\n*Vertices 3\n1\n2\n3\n' > "$corpus/lineformats/pajek"

# Tables: a first byte of options (0x30: a node and a subgraph table follow
# the edge table, after form feeds), then the tables each .kvrb of the
# corpus is written as, where CSV carries it.
mkdir -p "$corpus/csv" "$build/tables"
for f in "$corpus"/reader/*.kvrb; do
  name=$(basename "$f" .kvrb)
  if ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert "$f" "$build/tables/$name.csv" 2>/dev/null; then
    { printf '\x30'; cat "$build/tables/$name.csv"; printf '\f'; cat "$build/tables/$name.nodes.csv"
      printf '\f'; cat "$build/tables/$name.subgraphs.csv"; } > "$corpus/csv/$name"
  fi
done
printf '\0source;target;w:double\na;b;1.5\n"c ""q""";a;\n' > "$corpus/csv/semicolons"
printf '\x10Source,Target,Type,Weight\n1,2,Undirected,2\n\fId,Label,x,y\n1,one,0.5,1\n2,two,,\n' > "$corpus/csv/gephi"

# GEXF: documents in the shapes Gephi and networkx write (fuzz/gexf_seeds.py).
python3 fuzz/gexf_seeds.py "$corpus/gexf"

# Compressed seeds: the golden file as GraphML through each codec, and two
# gzip members one after another.
for codec in gz bz2 xz zst; do
  ASAN_OPTIONS=detect_leaks=0 "$build/tools/kvrb" -q convert tests/data/golden.kvrb "$corpus/compression/golden.graphml.$codec"
done
cat "$corpus/compression/golden.graphml.gz" "$corpus/compression/golden.graphml.gz" > "$corpus/compression/two.gz"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in reader graphml dot gml json lineformats compression csv gexf; do
  echo "fuzz: kvrb_${target}_fuzz for ${seconds}s" >&2
  mkdir -p "$build/artifacts/$target"
  "$build/fuzz/kvrb_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 "$corpus/$target"
done
