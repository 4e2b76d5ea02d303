//===- GraphMLBench.cpp - GraphML reading and writing beside igraph's -----===//
//
// The GraphML case is a file python3-igraph writes (bench/graphml_igraph.py:
// 200k nodes, 2M edges, a double and a string node attribute, a double edge
// weight). bench/run.sh makes it, times igraph's C reader and writer on it,
// and passes the file and igraph's seconds on:
//   KVRB_GRAPHML_CASE     the file; without it there is no GraphML case
//   KVRB_IGRAPH_READ_S    igraph's reading time, seconds
//   KVRB_IGRAPH_WRITE_S   igraph's writing time, seconds
// graphml/read reads the file with readGraphML; graphml/write writes the
// hierarchy read to a file beside it, where igraph writes too. Counters:
// MBps (10^6 bytes of the file a second), igraph_s, x_igraph (igraph's time
// over ours: 3 means three times as fast).
//
// graphml/empty_properties/<k>/write writes 1M nodes and k string node
// properties that hold no value (made in memory, written to a counting
// sink): the time follows the values written, so k = 1000 should take
// about what k = 1 takes. Counter: ns_per_node.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "Sinks.h"
#include "Properties.h"
#include "kvrb/GraphML.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace kvrbbench {
namespace {

double envSeconds(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr ? std::atof(v) : 0.0;
}

std::unique_ptr<kvr::Graph> readCase(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot open the GraphML case " + path);
  return kvrb::readGraphML(in);
}

void report(benchmark::State &state, double total, double bytes, const char *igraphVar) {
  if (state.iterations() == 0 || total == 0)
    return;
  const double per = total / double(state.iterations());
  state.counters["MBps"] = bytes / per / 1e6;
  state.counters["bytes"] = bytes;
  const double igraph = envSeconds(igraphVar);
  if (igraph > 0) {
    state.counters["igraph_s"] = igraph;
    state.counters["x_igraph"] = igraph / per;
  }
}

void readBenchmark(benchmark::State &state, std::string path) {
  double total = 0, bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<kvr::Graph> g = readCase(path);
    const auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double>(t1 - t0).count();
    total += t;
    state.SetIterationTime(t);
    state.PauseTiming();
    g.reset(); // releasing the hierarchy is not reading it
    state.ResumeTiming();
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  bytes = double(in.tellg());
  report(state, total, bytes, "KVRB_IGRAPH_READ_S");
}

void writeBenchmark(benchmark::State &state, std::string path) {
  std::unique_ptr<kvr::Graph> g = readCase(path);
  const std::string out = path + ".kvrb-out";
  double total = 0, bytes = 0;
  for (auto _ : state) {
    // A fresh file each time, as igraph's write gets: cutting the last
    // one's 241 MB short would be timed as ours alone.
    std::remove(out.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::ofstream os(out, std::ios::binary | std::ios::trunc);
      kvrb::writeGraphML(os, *g);
      os.close();
      if (!os)
        state.SkipWithError("the GraphML could not be written");
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double>(t1 - t0).count();
    total += t;
    state.SetIterationTime(t);
  }
  std::ifstream in(out, std::ios::binary | std::ios::ate);
  bytes = double(in.tellg());
  std::remove(out.c_str());
  report(state, total, bytes, "KVRB_IGRAPH_WRITE_S");
}

void emptyPropertiesBenchmark(benchmark::State &state, unsigned int properties) {
  constexpr unsigned int NODES = 1000000;
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(NODES);
  for (unsigned int k = 0; k < properties; ++k)
    g->getLocalProperty<kvr::StringProperty>("p" + std::to_string(k));
  double total = 0;
  for (auto _ : state) {
    CountingBuf buf;
    std::ostream os(&buf);
    const auto t0 = std::chrono::steady_clock::now();
    kvrb::writeGraphML(os, *g);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buf.size());
  }
  if (state.iterations() != 0)
    state.counters["ns_per_node"] = total / double(state.iterations()) / NODES * 1e9;
}

} // namespace

void registerGraphML() {
  for (unsigned int k : {1u, 1000u})
    benchmark::RegisterBenchmark(("graphml/empty_properties/" + std::to_string(k) + "/write").c_str(),
                                 emptyPropertiesBenchmark, k)
        ->Unit(benchmark::kMillisecond);
  const char *path = std::getenv("KVRB_GRAPHML_CASE");
  if (path == nullptr || *path == '\0')
    return;
  benchmark::RegisterBenchmark("graphml/read", readBenchmark, std::string(path))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("graphml/write", writeBenchmark, std::string(path))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace kvrbbench
