//===- Multigraph.cpp - whether a graph has parallel edges ----------------===//
#include "Multigraph.h"

#include <algorithm>
#include <cstdint>

namespace kvrb {
namespace gml {

bool parallelEdges(const std::vector<std::pair<kvr::node, kvr::node>> &ends, bool undirected) {
  unsigned int bound = 0;
  for (const auto &e : ends)
    bound = std::max({bound, e.first.id + 1, e.second.id + 1});
  // The other ends, bucketed by the lesser (or first) end: a counting sort,
  // then each bucket sorted on its own, most of them a few edges.
  std::vector<std::uint32_t> start(std::size_t(bound) + 1, 0), other(ends.size());
  auto key = [undirected](const std::pair<kvr::node, kvr::node> &e) {
    const unsigned int a = e.first.id, b = e.second.id;
    return undirected && b < a ? std::make_pair(b, a) : std::make_pair(a, b);
  };
  for (const auto &e : ends)
    ++start[key(e).first + 1];
  for (std::size_t i = 1; i < start.size(); ++i)
    start[i] += start[i - 1];
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (const auto &e : ends) {
    const auto k = key(e);
    other[fill[k.first]++] = k.second;
  }
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    auto first = other.begin() + start[b], last = other.begin() + start[b + 1];
    std::sort(first, last);
    if (std::adjacent_find(first, last) != last)
      return true;
  }
  return false;
}

} // namespace gml
} // namespace kvrb
