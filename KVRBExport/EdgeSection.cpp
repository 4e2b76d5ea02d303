//===- EdgeSection.cpp - file indexes and the edge section -----------------===//
//
// A node's or an edge's file index is its position in the root graph's own
// iteration, so host ids with gaps give dense indexes 0, 1, 2, ... Every
// section after the header names elements by these indexes.
//
// The edge section is one (source index, target index) record per edge of
// the root, in edge index order, with no count in front: the header's edge
// count tells a reader its length.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "RecordBatch.h"

#include <memory>
#include <utility>

namespace kvr {

void KVRBExport::renumber() {
  unsigned int i = 0;
  std::unique_ptr<Iterator<node>> nodes(graph->getNodeIterator());
  while (nodes->hasNext())
    nodeIndex->set(nodes->next().id, node(i++));

  i = 0;
  std::unique_ptr<Iterator<edge>> edges(graph->getEdgeIterator());
  while (edges->hasNext())
    edgeIndex->set(edges->next().id, edge(i++));
}

void KVRBExport::writeEdges(std::ostream &os) {
  // A second walk of the root's edges yields them in the order renumber()
  // saw, so record k describes the edge with index k.
  //
  // A batch first takes the ends' host ids and has them all turned into
  // file indexes once it is full. The ends are scattered over the node
  // index, so most lookups miss the cache; one after another in a tight
  // loop, the 2000 reads of a batch overlap instead of each waiting behind
  // the iterator calls around it.
  RecordBatch vEdges(os);
  auto fileIndex = [this](std::uint32_t *ids, std::size_t n) { getNodes(ids, n); };
  std::unique_ptr<Iterator<edge>> edges(graph->getEdgeIterator());
  while (edges->hasNext()) {
    const std::pair<node, node> &ends = graph->getEdgeEnds(edges->next());
    if (vEdges.stage(ends.first.id, ends.second.id)) {
      vEdges.transform(fileIndex);
      vEdges.flush();
    }
  }
  vEdges.transform(fileIndex);
  vEdges.flush();
}

} // namespace kvr
