//===- HostBench.cpp - what the host layer costs per element ---------------===//
//
// The walks that an export makes, one at a time, on case H: the root's node
// and edge iterators (with the edge ends), the members of every subgraph,
// the non-default values of a property, and the host's value writers into an
// 8000-byte block reused like the export's staging block. The walks named
// *_batch take the elements 1000 at a time with nextBatch (and the ends of
// each batch of edges with one call), as the export does. vector_iterator
// is the yardstick of the walks by single steps: the least an iterator
// costs through the virtual interface, a VectorIterator over as many nodes
// as the root has, made before the clock starts (Yardstick.cpp). Counter: ns_per_elem, per
// element walked.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "Elements.h"
#include "Properties.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace kvrbbench {

namespace {

/// Times `walk(prepared)` in every iteration, where `prepare()` makes what
/// it walks before the clock starts and `walk` returns the number of
/// elements it visited; reports the time per element.
template <typename Prepare, typename Walk>
void timePerElement(benchmark::State &state, Prepare prepare, Walk walk) {
  std::uint64_t elements = 0;
  double time = 0;
  for (auto _ : state) {
    auto prepared = prepare();
    const auto t0 = std::chrono::steady_clock::now();
    elements += walk(prepared);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    time += t;
    state.SetIterationTime(t);
  }
  if (elements != 0)
    state.counters["ns_per_elem"] = time * 1e9 / double(elements);
}

/// Runs `walk` on case H and reports the time per element.
void walkBenchmark(benchmark::State &state, Scale s, const std::function<std::uint64_t(kvr::Graph &)> &walk) {
  kvr::Graph &g = hierarchy(Case::H, s);
  timePerElement(state, [&g] { return &g; }, [&walk](kvr::Graph *graph) { return walk(*graph); });
}

template <typename T> std::uint64_t drain(kvr::Iterator<T> *raw) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  std::uint64_t n = 0;
  while (it->hasNext()) {
    benchmark::DoNotOptimize(it->next());
    ++n;
  }
  return n;
}

constexpr std::size_t BATCH = 1000;

template <typename T> std::uint64_t drainBatches(kvr::Iterator<T> *raw) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  T batch[BATCH];
  std::uint64_t n = 0;
  while (const std::size_t got = it->nextBatch(batch, BATCH)) {
    benchmark::DoNotOptimize(batch);
    n += got;
  }
  return n;
}

std::uint64_t rootNodes(kvr::Graph &g) { return drain(g.getNodeIterator()); }

std::uint64_t rootNodesBatch(kvr::Graph &g) { return drainBatches(g.getNodeIterator()); }

std::uint64_t rootEdgesWithEndsBatch(kvr::Graph &g) {
  std::unique_ptr<kvr::Iterator<kvr::edge>> it(g.getEdgeIterator());
  kvr::edge batch[BATCH];
  std::pair<kvr::node, kvr::node> ends[BATCH];
  std::uint64_t n = 0;
  while (const std::size_t got = it->nextBatch(batch, BATCH)) {
    g.getEdgeEnds(batch, got, ends);
    benchmark::DoNotOptimize(ends);
    n += got;
  }
  return n;
}

std::uint64_t nonDefaultEdgesBatch(kvr::Graph &g) {
  return drainBatches(g.getLocalProperty("weight")->getNonDefaultValuatedEdges(nullptr));
}

std::uint64_t rootEdgesWithEnds(kvr::Graph &g) {
  std::unique_ptr<kvr::Iterator<kvr::edge>> it(g.getEdgeIterator());
  std::uint64_t n = 0;
  while (it->hasNext()) {
    benchmark::DoNotOptimize(g.getEdgeEnds(it->next()));
    ++n;
  }
  return n;
}

std::uint64_t subGraphMembers(kvr::Graph &g) {
  std::uint64_t n = 0;
  std::unique_ptr<kvr::Iterator<kvr::Graph *>> tops(g.getChildGraphs());
  std::vector<kvr::Graph *> pending;
  while (tops->hasNext())
    pending.push_back(tops->next());
  while (!pending.empty()) {
    kvr::Graph *sg = pending.back();
    pending.pop_back();
    n += drain(sg->getNodeIterator()) + drain(sg->getEdgeIterator());
    std::unique_ptr<kvr::Iterator<kvr::Graph *>> children(sg->getChildGraphs());
    while (children->hasNext())
      pending.push_back(children->next());
  }
  return n;
}

std::uint64_t nonDefaultEdges(kvr::Graph &g) {
  return drain(g.getLocalProperty("weight")->getNonDefaultValuatedEdges(nullptr));
}

/// An 8000-byte block written over and over, like the export's staging
/// block: the value writers find room in its put area, as they do there.
class ReusedBlock final : public std::streambuf {
public:
  ReusedBlock() { setp(block_, block_ + sizeof block_); }

protected:
  int_type overflow(int_type c) override {
    setp(block_, block_ + sizeof block_);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

private:
  char block_[8000];
};


/// The non-default nodes or edges (H) of property `name` with their values
/// written into a ReusedBlock.
template <typename H> std::uint64_t writeValues(kvr::Graph &g, const char *name) {
  const kvr::PropertyInterface *p = g.getLocalProperty(name);
  ReusedBlock block;
  std::ostream os(&block);
  std::unique_ptr<kvr::Iterator<H>> it(kvr::Elements<H>::nonDefault(*p));
  std::uint64_t n = 0;
  while (it->hasNext()) {
    kvr::Elements<H>::writeValue(*p, os, it->next());
    ++n;
  }
  return n;
}

void vectorIteratorBenchmark(benchmark::State &state, Scale s) {
  const std::vector<kvr::node> nodes(hierarchy(Case::H, s).nodeCount(), kvr::node(1));
  timePerElement(state, [&nodes] { return newVectorWalk(nodes); }, [](kvr::Iterator<kvr::node> *it) { return drain(it); });
}

} // namespace

void registerHostWalks(const Scale &s) {
  const std::pair<const char *, std::function<std::uint64_t(kvr::Graph &)>> walks[] = {
      {"root_nodes", rootNodes},
      {"root_edges_ends", rootEdgesWithEnds},
      {"subgraph_members", subGraphMembers},
      {"nondefault_edges", nonDefaultEdges},
      {"root_nodes_batch", rootNodesBatch},
      {"root_edges_ends_batch", rootEdgesWithEndsBatch},
      {"nondefault_edges_batch", nonDefaultEdgesBatch},
      {"write_edge_double", [](kvr::Graph &g) { return writeValues<kvr::edge>(g, "weight"); }},
      {"write_edge_int", [](kvr::Graph &g) { return writeValues<kvr::edge>(g, "rank"); }},
      {"write_node_label", [](kvr::Graph &g) { return writeValues<kvr::node>(g, "label"); }},
  };
  for (const auto &w : walks) {
    const std::string name = std::string("host/") + w.first + "/" + s.name;
    benchmark::RegisterBenchmark(name.c_str(), walkBenchmark, s, w.second)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  const std::string yardstick = std::string("host/vector_iterator/") + s.name;
  benchmark::RegisterBenchmark(yardstick.c_str(), vectorIteratorBenchmark, s)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace kvrbbench
