//===- ExportBench.cpp - the export of each case to each sink --------------===//
//
// Every iteration makes a new plugin object, as the host does for each
// export, opens the sink anew and times exportGraph with the flush that
// follows it. It then times the floor in the same iteration: the same
// number of bytes written to a freshly opened sink of the same kind in
// 8000-byte writes. Counters:
//   ns_per_edge   export time per edge of the root graph
//   MBps          bytes of the file per export time (10^6 bytes a second)
//   bytes         length of the file
//   x_floor       export time / floor time, summed over the iterations
//   floor_MBps    what the sink takes without the export
//   mem_B_per_elem  heap bytes the export needed beyond the hierarchy (peak
//                 of the live bytes less those before it), per node and
//                 edge of the root
//   mem_vs_limit  that extra memory over the allowance of 4.2 bytes per node
//                 and edge plus 1 MiB: at most 1 is within it
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "CountingAllocator.h"
#include "PluginLoader.h"
#include "Sinks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace kvrbbench {

namespace {

typedef std::chrono::steady_clock Clock;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The allowance for the export's own memory: the two index containers at 4
// bytes per entry with a little slack, and fixed buffers within 1 MiB.
// Example: 1M nodes and 10M edges allow 4.2 * 11M + 1 MiB = 47.25 MB.
constexpr double ALLOWED_PER_ELEMENT = 4.2;
constexpr double ALLOWED_FIXED = 1024.0 * 1024.0;

void exportBenchmark(benchmark::State &state, Case c, Scale s, SinkKind kind) {
  kvr::Graph &g = hierarchy(c, s);
  const double elements = double(g.nodeCount()) + double(g.edgeCount());
  double exportTime = 0, floorTime = 0;
  std::uint64_t bytes = 0;
  std::size_t extra = 0;
  for (auto _ : state) {
    std::unique_ptr<kvr::ExportModule> ex = makeExporter(&g);
    {
      SinkStream sink(kind);
      const std::size_t before = liveBytes();
      resetPeak();
      const Clock::time_point t0 = Clock::now();
      const bool ok = ex->exportGraph(sink.stream());
      sink.stream().flush();
      const Clock::time_point t1 = Clock::now();
      extra = std::max(extra, peakBytes() - before);
      if (!ok) {
        state.SkipWithError("the export failed");
        break;
      }
      bytes = sink.bytes();
      exportTime += seconds(t0, t1);
      state.SetIterationTime(seconds(t0, t1));
    }
    ex.reset();
    SinkStream sink(kind);
    const Clock::time_point t2 = Clock::now();
    writeFloor(sink.stream(), bytes);
    sink.stream().flush();
    floorTime += seconds(t2, Clock::now());
  }
  removeBenchFile();
  if (state.iterations() == 0 || exportTime == 0 || floorTime == 0)
    return;
  const double perExport = exportTime / double(state.iterations());
  state.counters["ns_per_edge"] = perExport * 1e9 / std::max(1.0, double(g.edgeCount()));
  state.counters["MBps"] = double(bytes) / perExport / 1e6;
  state.counters["bytes"] = double(bytes);
  state.counters["x_floor"] = exportTime / floorTime;
  state.counters["floor_MBps"] = double(bytes) * double(state.iterations()) / floorTime / 1e6;
  state.counters["mem_B_per_elem"] = double(extra) / std::max(1.0, elements);
  state.counters["mem_vs_limit"] = double(extra) / (ALLOWED_PER_ELEMENT * elements + ALLOWED_FIXED);
}

} // namespace

void registerExport(Case c, const Scale &s) {
  for (SinkKind kind : {SinkKind::MEM, SinkKind::SHM}) {
    const std::string name = std::string("export/") + caseName(c) + "/" + s.name + "/" + sinkName(kind);
    benchmark::RegisterBenchmark(name.c_str(), exportBenchmark, c, s, kind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

} // namespace kvrbbench
