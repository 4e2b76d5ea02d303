//===- PreOrder.h - a graph hierarchy walked parents first ------*- C++ -*-===//
//
// The order of the file's hierarchy section, and of everything that lists
// the graphs of a hierarchy: each graph before its subgraphs, children in
// creation order, so a graph's whole subtree comes before its next sibling.
//
//   root                 position 0
//     1                  1, parent 0
//       3                2, parent 1
//     2                  3, parent 0, subtree end 4
//
// The walk keeps an explicit stack instead of recursing, so a hierarchy of
// any depth fits.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PREORDER_H
#define KVR_PREORDER_H

#include "Graph.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kvr {

/// Calls visit(g, parent) for `top` and then each of its descendants in
/// pre-order, where `parent` is the position in that order of g's parent
/// (0 for `top` itself, which comes first). G is Graph or const Graph.
template <typename G, typename Visit> void walkPreOrder(G &top, Visit visit) {
  std::vector<std::pair<G *, std::size_t>> pending{{&top, 0}}; // graph, its parent's position
  std::size_t at = 0;
  while (!pending.empty()) {
    const std::pair<G *, std::size_t> next = pending.back();
    pending.pop_back();
    visit(*next.first, next.second);
    // Pushed in reverse, so that the first child is taken next.
    const std::size_t base = pending.size();
    std::unique_ptr<Iterator<Graph *>> children(next.first->getChildGraphs());
    while (children->hasNext())
      pending.emplace_back(children->next(), at);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(base), pending.end());
    ++at;
  }
}

/// The position past the last descendant of each graph of a pre-order,
/// from the positions of their parents (parents[0] for the top, unused):
/// graph i's subtree is [i, ends[i]). Example: parents 0 0 1 0 give
/// ends 4 3 3 4.
inline std::vector<std::size_t> subtreeEnds(const std::vector<std::size_t> &parents) {
  std::vector<std::size_t> ends(parents.size());
  // Subtree sizes, children before parents: backwards through the order.
  std::vector<std::size_t> size(parents.size(), 1);
  for (std::size_t i = parents.size(); i-- > 1;)
    size[parents[i]] += size[i];
  for (std::size_t i = 0; i < parents.size(); ++i)
    ends[i] = i + size[i];
  return ends;
}

} // namespace kvr

#endif // KVR_PREORDER_H
