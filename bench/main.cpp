//===- main.cpp - the KVRB benchmarks --------------------------------------===//
//
// Usage: kvrb_bench [--table] [Google Benchmark flags]
//   --table  progress on standard error, one summary table on standard
//            output at the end (bench/run.sh uses it).
// Without --table the output is Google Benchmark's own, so
// --benchmark_format=json carries every counter.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "TableReporter.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

/// Removes `flag` from the arguments; true when it was there.
bool takeFlag(int &argc, char **argv, const char *flag) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0)
      found = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return found;
}

void registerAll() {
  using namespace kvrbbench;
  // One scale after the other, and at each scale every use of a case before
  // the next: each hierarchy is made once.
  for (const Scale &s : {SCALE_100K, SCALE_1M, SCALE_10M}) {
    const bool full = s.edges != SCALE_1M.edges;
    for (Case c : {Case::T, Case::P, Case::H, Case::S, Case::PD}) {
      // The 1M-edge scale is there to compare with 10M: T and P only.
      if (!full && c != Case::T && c != Case::P)
        continue;
      registerExport(c, s);
      registerRead(c, s);
      if (c == Case::H)
        registerHostWalks(s);
      if (c == Case::P && full)
        registerPeer(s);
    }
    if (full)
      registerRead(Case::M, s);
  }
  registerContainer();
  registerGraphML();
  registerChain();
  registerCompression();
}

} // namespace

int main(int argc, char **argv) {
  const bool table = takeFlag(argc, argv, "--table");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  registerAll();
  if (table) {
    kvrbbench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
