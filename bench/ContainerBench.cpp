//===- ContainerBench.cpp - MutableContainer get and set in both states ----===//
//
// The index containers as the export uses them: set(id, position) for ids
// in order, which keeps the dense store, then get. The sparse store is
// reached with ids 16 apart (a density of 1/16, below the switch at 1/4).
// Every run works on 1M entries. Counter: ns_per_op.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "MutableContainer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvrbbench {

namespace {

constexpr unsigned int ENTRIES = 1000000;
// Ids this far apart fill a sixteenth of the range.
constexpr unsigned int SPARSE_STEP = 16;

typedef kvr::MutableContainer<kvr::node> Index;

/// Id of entry k of a container of `step`; its value is node(k + 1), never
/// the default.
unsigned int idOf(unsigned int k, unsigned int step) { return k * step; }

std::unique_ptr<Index> filled(unsigned int step) {
  auto c = std::make_unique<Index>();
  for (unsigned int k = 0; k < ENTRIES; ++k)
    c->set(idOf(k, step), kvr::node(k + 1));
  return c;
}

/// The entry numbers 0 .. ENTRIES - 1 in a fixed random order.
const std::vector<unsigned int> &shuffled() {
  static const std::vector<unsigned int> order = [] {
    std::vector<unsigned int> v(ENTRIES);
    for (unsigned int k = 0; k < ENTRIES; ++k)
      v[k] = k;
    Rng rng(DEFAULT_SEED);
    for (unsigned int k = ENTRIES - 1; k > 0; --k)
      std::swap(v[k], v[rng.below(k + 1)]);
    return v;
  }();
  return order;
}

template <typename Body> void timed(benchmark::State &state, Body body) {
  double time = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    time += t;
    state.SetIterationTime(t);
  }
  if (state.iterations() != 0)
    state.counters["ns_per_op"] = time * 1e9 / (double(state.iterations()) * ENTRIES);
}

void setBenchmark(benchmark::State &state, unsigned int step) {
  // Building the container is what is timed; releasing it is not.
  std::unique_ptr<Index> c;
  timed(state, [&] {
    c.reset();
    c = std::make_unique<Index>();
    for (unsigned int k = 0; k < ENTRIES; ++k)
      c->set(idOf(k, step), kvr::node(k + 1));
  });
}

void getBenchmark(benchmark::State &state, unsigned int step, bool inOrder) {
  const std::unique_ptr<Index> c = filled(step);
  const std::vector<unsigned int> &order = shuffled();
  timed(state, [&] {
    std::uint64_t sum = 0;
    for (unsigned int k = 0; k < ENTRIES; ++k)
      sum += c->get(idOf(inOrder ? k : order[k], step)).id;
    benchmark::DoNotOptimize(sum);
  });
}

} // namespace

void registerContainer() {
  for (const auto &state : {std::make_pair("VECT", 1u), std::make_pair("HASH", SPARSE_STEP)}) {
    const std::string base = std::string("container/") + state.first + "/";
    benchmark::RegisterBenchmark((base + "set").c_str(), setBenchmark, state.second)->UseManualTime();
    benchmark::RegisterBenchmark((base + "get_in_order").c_str(), getBenchmark, state.second, true)
        ->UseManualTime();
    benchmark::RegisterBenchmark((base + "get_random").c_str(), getBenchmark, state.second, false)
        ->UseManualTime();
  }
}

} // namespace kvrbbench
