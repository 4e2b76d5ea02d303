//===- TableReporter.cpp - one summary table after the run -----------------===//
#include "TableReporter.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

namespace kvrbbench {

namespace {

/// True when `s` ends with `tail`.
bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// The name without the suffixes that manual timing and a fixed number of
/// iterations add: "peer/gt_save/P/10M/iterations:1/manual_time" gives
/// "peer/gt_save/P/10M".
std::string baseName(const benchmark::BenchmarkReporter::Run &run) {
  std::string name = run.run_name.str();
  const std::string suffix = "/manual_time";
  if (endsWith(name, suffix))
    name.resize(name.size() - suffix.size());
  const std::size_t iterations = name.rfind("/iterations:");
  if (iterations != std::string::npos)
    name.resize(iterations);
  return name;
}

struct Column {
  const char *counter;
  const char *title;
  const char *format; // printf format of the value, width included
};

// Host walks report per element, container operations per operation; they
// share a column.
const Column COLUMNS[] = {
    {"ns_per_edge", "ns/edge", "%9.2f"},   {"MBps", "MB/s", "%9.1f"},
    {"bytes", "bytes", "%12.0f"},          {"x_floor", "x_floor", "%8.2f"},
    {"floor_MBps", "floor MB/s", "%11.1f"}, {"mem_B_per_elem", "mem B/elem", "%11.2f"},
    {"mem_vs_limit", "mem/limit", "%10.3f"}, {"ns_per_elem", "ns/elem|op", "%11.2f"},
    {"x_igraph", "x igraph", "%9.2f"},     {"peak_x_file", "peak/file", "%10.2f"},
    {"members_MB", "members MB", "%11.1f"}, {"us_per_level", "us/level", "%9.2f"},
    {"peak_B_per_level", "peak B/level", "%13.0f"},
};

} // namespace

TableReporter::TableReporter() {
  progress_.SetOutputStream(&std::cerr);
  progress_.SetErrorStream(&std::cerr);
}

bool TableReporter::ReportContext(const Context &context) {
  cpus_ = context.cpu_info.num_cpus;
  return progress_.ReportContext(context);
}

void TableReporter::ReportRuns(const std::vector<Run> &runs) {
  progress_.ReportRuns(runs);
  for (const Run &run : runs)
    keep(run);
}

void TableReporter::keep(const Run &run) {
  const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
  if (run.run_type == Run::RT_Aggregate && !median)
    return;
  Row row;
  row.name = baseName(run);
  for (const auto &c : run.counters)
    row.counters[c.first == "ns_per_op" ? "ns_per_elem" : c.first] = c.second.value;
  if (median) {
    // The median stands for the repetitions reported before it.
    for (auto it = rows_.begin(); it != rows_.end();)
      it = it->name == row.name ? rows_.erase(it) : it + 1;
  }
  rows_.push_back(row);
}

const TableReporter::Row *TableReporter::find(const std::string &name) const {
  for (const Row &r : rows_)
    if (r.name == name)
      return &r;
  return nullptr;
}

void TableReporter::printTable() const {
  std::size_t width = 9;
  for (const Row &r : rows_)
    width = std::max(width, r.name.size());
  std::printf("cores (nproc): %d\n", cpus_);
  std::printf("%-*s", static_cast<int>(width), "benchmark");
  for (const Column &c : COLUMNS) {
    char probe[64];
    const int w = std::snprintf(probe, sizeof probe, c.format, 0.0);
    std::printf(" %*s", w, c.title);
  }
  std::printf("\n");
  for (const Row &r : rows_) {
    std::printf("%-*s", static_cast<int>(width), r.name.c_str());
    for (const Column &c : COLUMNS) {
      char cell[64];
      const auto v = r.counters.find(c.counter);
      const int w = std::snprintf(cell, sizeof cell, c.format, 0.0);
      if (v == r.counters.end())
        std::printf(" %*s", w, "-");
      else {
        std::snprintf(cell, sizeof cell, c.format, v->second);
        std::printf(" %s", cell);
      }
    }
    std::printf("\n");
  }
}

void TableReporter::printTargets() const {
  std::printf("\ntargets\n");
  auto counter = [this](const std::string &name, const char *key, double &out) {
    const Row *r = find(name);
    if (r == nullptr || r->counters.count(key) == 0)
      return false;
    out = r->counters.at(key);
    return true;
  };
  auto line = [](const std::string &what, double value, const char *op, double limit, bool ok) {
    std::printf("  %-48s %10.3f  (target %s %g)  %s\n", what.c_str(), value, op, limit, ok ? "ok" : "MISSED");
  };
  double v = 0;
  // The export's time over the floor, on the largest scale that ran: 2.5
  // for the two cases whose ids are their own indexes, 3.5 for the others.
  const std::pair<const char *, double> floors[] = {{"T", 2.5}, {"P", 2.5}, {"H", 3.5}, {"S", 3.5}, {"PD", 3.5}};
  for (const auto &[c, limit] : floors)
    for (const char *scale : {"10M", "1M", "100k"}) {
      const std::string name = std::string("export/") + c + "/" + scale + "/shm";
      if (counter(name, "x_floor", v)) {
        line(name + " x_floor", v, "<=", limit, v <= limit);
        break;
      }
    }
  // graph-tool's save of the same graph against the export to a file.
  for (const char *scale : {"10M", "1M", "100k"}) {
    double peer = 0, own = 0;
    if (counter(std::string("peer/gt_save/P/") + scale, "ns_per_edge", peer) &&
        counter(std::string("export/P/") + scale + "/shm", "ns_per_edge", own) && own > 0) {
      line(std::string("gt_save/P/") + scale + " time / export time", peer / own, ">=", 10, peer / own >= 10);
      break;
    }
  }
  for (const Row &r : rows_)
    if (r.counters.count("mem_vs_limit") != 0 && endsWith(r.name, "/shm")) {
      v = r.counters.at("mem_vs_limit");
      line(r.name + " memory / allowance", v, "<=", 1.0, v <= 1.0);
    }
  // Reading, on the largest scale that ran.
  const std::pair<const char *, double> reads[] = {{"T", 1000}, {"P", 1000}, {"H", 600}, {"S", 600}};
  for (const auto &[c, limit] : reads)
    for (const char *scale : {"10M", "1M", "100k"}) {
      const std::string name = std::string("read/") + c + "/" + scale;
      if (counter(name, "MBps", v)) {
        line(name + " MB/s", v, ">=", limit, v >= limit);
        break;
      }
    }
  // Many small subgraphs: memberships by members, a peak of a few times the
  // file, and no slower than the hierarchy of case H.
  for (const char *scale : {"10M", "100k"}) {
    const std::string m = std::string("read/M/") + scale;
    double h = 0;
    if (!counter(m, "MBps", v))
      continue;
    if (counter(std::string("read/H/") + scale, "MBps", h) && h > 0)
      line(m + " MB/s / read/H MB/s", v / h, ">=", 1.0, v / h >= 1.0);
    if (std::string(scale) == "10M" && counter(m, "members_MB", v))
      line(m + " members MB", v, "<", 50, v < 50);
    if (std::string(scale) == "10M" && counter(m, "peak_x_file", v))
      line(m + " peak / file size", v, "<", 4, v < 4);
    break;
  }
  for (const char *op : {"graphml/read", "graphml/write"})
    if (counter(op, "x_igraph", v))
      line(std::string(op) + " x igraph's speed", v, ">=", 3.0, v >= 3.0);
  // The nested chain: ten times as deep costs ten times as much, per level
  // the same (a walk over every graph's members would make it ten times).
  for (const char *direction : {"to_kvrb", "from_kvrb"}) {
    double small = 0, large = 0;
    const std::string base = std::string("graphml/chain/");
    if (counter(base + "10k/" + direction, "us_per_level", small) &&
        counter(base + "100k/" + direction, "us_per_level", large) && small > 0)
      line(base + "{100k/10k}/" + direction + " us_per_level ratio", large / small, "<=", 2.0, large / small <= 2.0);
  }
  for (const char *c : {"T", "P"})
    for (const char *sink : {"mem", "shm"}) {
      double small = 0, large = 0;
      const std::string base = std::string("export/") + c + "/";
      if (counter(base + "1M/" + sink, "ns_per_edge", small) && counter(base + "10M/" + sink, "ns_per_edge", large))
        line(base + "{10M/1M}/" + sink + " ns_per_edge ratio", large / small, "<=", 1.2, large / small <= 1.2);
    }
}

void TableReporter::Finalize() {
  progress_.Finalize();
  std::fflush(stderr);
  printTable();
  printTargets();
  std::fflush(stdout);
}

} // namespace kvrbbench
