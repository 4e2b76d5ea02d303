//===- ElementIndex.cpp - positions of nodes and edges in the root --------===//
#include "kvrb/ElementIndex.h"

#include <memory>

namespace kvrb {
namespace {

// Takes ownership of raw. Items keep the iterator's order, while pos is indexed by id and filled
// with NO_POSITION in the gaps: ids 2, 0 give pos {1, NO_POSITION, 0}.
template <typename T>
void collect(kvr::Iterator<T> *raw, std::vector<T> &items, std::vector<unsigned int> &pos) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  while (it->hasNext()) {
    T x = it->next();
    if (x.id >= pos.size())
      pos.resize(static_cast<std::size_t>(x.id) + 1, NO_POSITION);
    pos[x.id] = static_cast<unsigned int>(items.size());
    items.push_back(x);
  }
}

} // namespace

ElementIndex::ElementIndex(const kvr::Graph &g) {
  const kvr::Graph *root = g.getRootGraph();
  nodes_.reserve(root->nodeCount());
  edges_.reserve(root->edgeCount());
  collect(root->getNodeIterator(), nodes_, nodePos_);
  collect(root->getEdgeIterator(), edges_, edgePos_);
}

} // namespace kvrb
