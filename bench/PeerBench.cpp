//===- PeerBench.cpp - graph-tool's .gt save of case P, for comparison -----===//
//
// The benchmark writes the P hierarchy's root as it stands in the host (the
// edges' ends in the root's edge order, the "rank", "weight" and "label"
// values and the root's "name") into a directory beside the bench file, and
// runs bench/gt_save.py with the distribution's Python, which builds the
// same graph in graph-tool and times its .gt save to the same directory.
// Each iteration is one run of the script and its median save; building
// the graph is not timed. Counters: ns_per_edge, MBps and bytes of the .gt
// file, as for an export; the table sets ns_per_edge against the export of
// the same case and scale.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "Properties.h"
#include "Sinks.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvrbbench {

namespace {

#ifdef KVRB_PYTHON
constexpr int SAVES_PER_RUN = 3;

/// Writes the values of `v` to `path` in the machine's byte order, which
/// the script reads back on the same machine as little-endian: the
/// benchmarks run on x86-64.
template <typename T> void writeArray(const std::string &path, const std::vector<T> &v) {
  std::ofstream os(path, std::ios::binary);
  os.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
  if (!os)
    throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream os(path, std::ios::binary);
  os << text;
  if (!os)
    throw std::runtime_error("cannot write " + path);
}

/// The root of `g` in the files that gt_save.py reads. P's ids are their
/// own file indexes, which the script's vertices are too.
void writeGraphData(const kvr::Graph &g, const std::string &dir) {
  static_assert(sizeof(int) == 4, "ranks are 32-bit ints");
  const auto *rank = dynamic_cast<const kvr::IntegerProperty *>(g.getLocalProperty("rank"));
  const auto *weight = dynamic_cast<const kvr::DoubleProperty *>(g.getLocalProperty("weight"));
  const auto *label = dynamic_cast<const kvr::StringProperty *>(g.getLocalProperty("label"));
  if (rank == nullptr || weight == nullptr || label == nullptr)
    throw std::runtime_error("the hierarchy is not of case P");
  std::vector<int> nodeRank, edgeRank;
  std::vector<double> nodeWeight, edgeWeight;
  std::vector<std::uint32_t> ends;
  std::string labels;
  detail::forEach(g.getNodeIterator(), [&](kvr::node n) {
    nodeRank.push_back(rank->getNodeValue(n));
    nodeWeight.push_back(weight->getNodeValue(n));
    labels += label->getNodeValue(n);
    labels += '\n';
  });
  detail::forEach(g.getEdgeIterator(), [&](kvr::edge e) {
    ends.push_back(g.source(e).id);
    ends.push_back(g.target(e).id);
    edgeRank.push_back(rank->getEdgeValue(e));
    edgeWeight.push_back(weight->getEdgeValue(e));
  });
  std::string name;
  g.getAttribute("name", name);
  writeText(dir + "/counts.txt", std::to_string(g.nodeCount()) + " " + std::to_string(g.edgeCount()) + "\n");
  writeArray(dir + "/ends.u32", ends);
  writeArray(dir + "/node_rank.i32", nodeRank);
  writeArray(dir + "/node_weight.f64", nodeWeight);
  writeArray(dir + "/edge_rank.i32", edgeRank);
  writeArray(dir + "/edge_weight.f64", edgeWeight);
  writeText(dir + "/node_label.txt", labels);
  writeText(dir + "/name.txt", name + "\n");
}

/// Runs the script once; the save times it reports and the file's length.
bool runScript(const std::string &dir, std::vector<double> &seconds, std::uint64_t &bytes, std::string &error) {
  const std::string command = std::string("'") + KVRB_PYTHON + "' '" + KVRB_GT_SCRIPT + "' '" + dir + "' '" + dir +
                              "/graph.gt' " + std::to_string(SAVES_PER_RUN) + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    error = "cannot run " + command;
    return false;
  }
  char line[512];
  std::string output;
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    output += line;
    double s = 0;
    unsigned long long b = 0;
    if (std::sscanf(line, "seconds %lf", &s) == 1)
      seconds.push_back(s);
    else if (std::sscanf(line, "bytes %llu", &b) == 1)
      bytes = b;
  }
  if (pclose(pipe.release()) != 0 || seconds.size() != SAVES_PER_RUN) {
    error = "gt_save.py failed: " + output.substr(0, 300);
    return false;
  }
  return true;
}

void gtSaveBenchmark(benchmark::State &state, Scale s) {
  const kvr::Graph &g = hierarchy(Case::P, s);
  const std::string dir = benchDir() + "/kvrb-gt-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  writeGraphData(g, dir);
  double total = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::vector<double> seconds;
    std::string error;
    if (!runScript(dir, seconds, bytes, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    total += median;
    state.SetIterationTime(median);
  }
  std::filesystem::remove_all(dir);
  if (state.iterations() == 0 || total == 0)
    return;
  const double perSave = total / double(state.iterations());
  state.counters["ns_per_edge"] = perSave * 1e9 / std::max(1.0, double(g.edgeCount()));
  state.counters["MBps"] = double(bytes) / perSave / 1e6;
  state.counters["bytes"] = double(bytes);
}
#else
void gtSaveBenchmark(benchmark::State &state, Scale) {
  for (auto _ : state)
    state.SkipWithError("built without a Python interpreter (Python3_EXECUTABLE)");
}
#endif

} // namespace

void registerPeer(const Scale &s) {
  const std::string name = std::string("peer/gt_save/P/") + s.name;
  benchmark::RegisterBenchmark(name.c_str(), gtSaveBenchmark, s)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

} // namespace kvrbbench
