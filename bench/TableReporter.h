//===- TableReporter.h - one summary table after the run --------*- C++ -*-===//
//
// Passes every run on to a console reporter on standard error, so progress
// shows while the benchmarks run, and prints one table of the counters to
// standard output at the end, followed by the targets checked against it.
// With repetitions, a benchmark's row shows the median of its runs.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_TABLEREPORTER_H
#define KVRB_BENCH_TABLEREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kvrbbench {

class TableReporter final : public benchmark::BenchmarkReporter {
public:
  TableReporter();
  bool ReportContext(const Context &context) override;
  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

private:
  struct Row {
    std::string name;
    std::map<std::string, double> counters;
  };
  void keep(const Run &run);
  const Row *find(const std::string &name) const;
  void printTable() const;
  void printTargets() const;

  benchmark::ConsoleReporter progress_;
  int cpus_ = 0;
  std::vector<Row> rows_; // in run order; a median replaces the single runs
};

} // namespace kvrbbench

#endif // KVRB_BENCH_TABLEREPORTER_H
