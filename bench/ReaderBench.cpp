//===- ReaderBench.cpp - reading the exported files back -------------------===//
//
// Times readKvrb on the whole file in memory, the same bytes the export
// benchmarks write; releasing the rebuilt hierarchy is not timed. Counters:
// MBps (10^6 bytes of file a second), ns_per_edge, bytes; and from one more
// read, untimed: members_MB, what the subgraphs' node and edge memberships
// hold (10^6 bytes, as the host counts them), and peak_x_file, the highest
// heap the read builds (counted by the benchmark's allocator) plus the file
// held once, as readKvrbFile holds it, over the file's size.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "CountingAllocator.h"
#include "KvrbReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kvrbbench {

namespace {

void readBenchmark(benchmark::State &state, Case c, Scale s) {
  const std::string &file = exportedFile(c, s);
  double readTime = 0;
  unsigned int edges = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<kvr::Graph> g = kvrb::readKvrb(file.data(), file.size());
    const auto t1 = std::chrono::steady_clock::now();
    edges = g->edgeCount();
    const double t = std::chrono::duration<double>(t1 - t0).count();
    readTime += t;
    state.SetIterationTime(t);
  }
  if (state.iterations() == 0 || readTime == 0)
    return;
  const std::size_t before = liveBytes();
  resetPeak();
  std::unique_ptr<kvr::Graph> g = kvrb::readKvrb(file.data(), file.size());
  const std::size_t peak = peakBytes() - before;
  std::size_t members = 0;
  std::vector<kvr::Graph *> stack{g.get()};
  while (!stack.empty()) {
    kvr::Graph *at = stack.back();
    stack.pop_back();
    if (!at->isRoot())
      members += at->membershipBytes();
    std::unique_ptr<kvr::Iterator<kvr::Graph *>> children(at->getChildGraphs());
    while (children->hasNext())
      stack.push_back(children->next());
  }
  state.counters["members_MB"] = double(members) / 1e6;
  state.counters["peak_x_file"] = double(peak + file.size()) / double(file.size());
  const double perRead = readTime / double(state.iterations());
  state.counters["MBps"] = double(file.size()) / perRead / 1e6;
  state.counters["ns_per_edge"] = perRead * 1e9 / std::max(1u, edges);
  state.counters["bytes"] = double(file.size());
}

} // namespace

void registerRead(Case c, const Scale &s) {
  const std::string name = std::string("read/") + caseName(c) + "/" + s.name;
  benchmark::RegisterBenchmark(name.c_str(), readBenchmark, c, s)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace kvrbbench
