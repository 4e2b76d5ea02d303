//===- ChainBench.cpp - a chain of nested graphs to .kvrb and back --------===//
//
// The chain of tests/tools/ChainDocument.h (and bench/chain_graphml.py): the
// graph at depth d holds nodes a<d>, b<d> and an edge a<d> -> b<d>, and b<d>
// holds the graph of depth d + 1. What `kvrb convert` does with it, from
// memory:
//   graphml/chain/<depth>/to_kvrb    readGraphML, then the export to the shm
//                                    sink (std::ofstream, as the host writes)
//   graphml/chain/<depth>/from_kvrb  readKvrb of that file's bytes, then
//                                    writeGraphML to the mem sink
// Counters: us_per_level (microseconds per graph of the chain) and
// peak_B_per_level (the heap's peak above what was live before, per graph).
// Where the work is linear in the depth both stay level from 10k to 100k;
// each subgraph holding its whole subtree, anything that walks the members
// of every graph grows tenfold.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "ChainDocument.h"
#include "CountingAllocator.h"
#include "KvrbReader.h"
#include "PluginLoader.h"
#include "Sinks.h"
#include "kvrb/GraphML.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

namespace kvrbbench {
namespace {

using Clock = std::chrono::steady_clock;

struct Chain {
  const char *name;
  unsigned int depth;
};

/// The document and its .kvrb, made once per depth and kept for both
/// directions.
struct ChainFiles {
  unsigned int depth = 0;
  std::string graphml, kvrb;
};

const ChainFiles &chainFiles(unsigned int depth) {
  static ChainFiles files;
  if (files.depth != depth) {
    files = ChainFiles();
    files.graphml = kvrbtest::chainDocument(depth);
    std::istringstream in(files.graphml);
    std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in);
    std::ostringstream out;
    if (!makeExporter(g.get())->exportGraph(out))
      throw std::runtime_error("the export of the chain failed");
    files.kvrb = out.str();
    files.depth = depth;
  }
  return files;
}

/// Times `step` once an iteration and reports the counters per level.
template <typename Step> void perLevel(benchmark::State &state, unsigned int depth, Step step) {
  double total = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes();
    resetPeak();
    const Clock::time_point t0 = Clock::now();
    if (!step()) {
      state.SkipWithError("the conversion failed");
      return;
    }
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    peak = std::max(peak, peakBytes() - before);
    total += t;
    state.SetIterationTime(t);
  }
  if (state.iterations() == 0)
    return;
  state.counters["us_per_level"] = total / double(state.iterations()) / depth * 1e6;
  state.counters["peak_B_per_level"] = double(peak) / depth;
}

void toKvrb(benchmark::State &state, Chain c) {
  const ChainFiles &files = chainFiles(c.depth);
  perLevel(state, c.depth, [&files] {
    std::istringstream in(files.graphml);
    std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in);
    SinkStream sink(SinkKind::SHM);
    const bool ok = makeExporter(g.get())->exportGraph(sink.stream());
    sink.stream().flush();
    return ok && sink.bytes() == files.kvrb.size();
  });
  removeBenchFile();
}

void fromKvrb(benchmark::State &state, Chain c) {
  const ChainFiles &files = chainFiles(c.depth);
  perLevel(state, c.depth, [&files] {
    std::unique_ptr<kvr::Graph> g = kvrb::readKvrb(files.kvrb.data(), files.kvrb.size());
    SinkStream sink(SinkKind::MEM);
    kvrb::writeGraphML(sink.stream(), *g);
    return sink.bytes() != 0;
  });
}

} // namespace

void registerChain() {
  for (Chain c : {Chain{"10k", 10000}, Chain{"100k", 100000}}) {
    for (auto [direction, fn] : {std::make_pair("to_kvrb", &toKvrb), std::make_pair("from_kvrb", &fromKvrb)})
      benchmark::RegisterBenchmark((std::string("graphml/chain/") + c.name + "/" + direction).c_str(), fn, c)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
}

} // namespace kvrbbench
