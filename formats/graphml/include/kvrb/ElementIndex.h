//===- kvrb/ElementIndex.h - positions of nodes and edges in the root -*- C++ -*-===//
//
// Files name nodes and edges by their position in the root graph's
// iteration, not by host id. This maps each way for one hierarchy; it is a
// snapshot, so the hierarchy must not change while it is used.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_ELEMENTINDEX_H
#define KVRB_ELEMENTINDEX_H

#include "Graph.h"
#include "kvrb/Numbering.h"

#include <vector>

namespace kvrb {

class ElementIndex {
public:
  /// Walks the root of `g`'s hierarchy.
  explicit ElementIndex(const kvr::Graph &g);

  /// The position of `n` in the root's nodes; NO_POSITION for a node the
  /// root does not hold (kvrb/Numbering.h).
  unsigned int nodeIndex(kvr::node n) const { return lookup(nodePos_, n.id); }
  unsigned int edgeIndex(kvr::edge e) const { return lookup(edgePos_, e.id); }
  /// The root's nodes and edges in iteration order.
  const std::vector<kvr::node> &nodes() const { return nodes_; }
  const std::vector<kvr::edge> &edges() const { return edges_; }

private:
  static unsigned int lookup(const std::vector<unsigned int> &pos, unsigned int id) {
    return id < pos.size() ? pos[id] : NO_POSITION;
  }

  std::vector<kvr::node> nodes_;
  std::vector<kvr::edge> edges_;
  std::vector<unsigned int> nodePos_, edgePos_; // by host id; NO_POSITION in gaps
};

} // namespace kvrb

#endif // KVRB_ELEMENTINDEX_H
