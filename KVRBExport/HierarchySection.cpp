//===- HierarchySection.cpp - the subgraph hierarchy section ---------------===//
//
// Section layout (unsigned 32-bit little-endian integers):
//   subgraph count
//   per subgraph, parents before children:
//     id, parent id
//     node ranges: count, then (first, last) file index pairs
//     edge ranges: the same for edges
//
// A range stands for every index from first to last. Ranges follow the
// order in which the subgraph yields its members and are neither sorted nor
// merged: indexes yielded as 5 6 7 2 3 give (5, 7) (2, 3). The number of
// ranges is known only at the end of a list, so its count goes out as 0 and
// is patched in place afterwards; that needs a stream that can report and
// change its write position.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "ByteOrder.h"
#include "RecordBatch.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace kvr {

namespace {

typedef std::unique_ptr<Iterator<node>> NodeIterator;
typedef std::unique_ptr<Iterator<edge>> EdgeIterator;

/// Appends the direct subgraphs of `g` (borrowed, like `pending`'s graphs)
/// so that the first child ends up on top, next to be taken.
void pushChildren(const Graph *g, std::vector<Graph *> &pending) {
  const std::size_t base = pending.size();
  std::unique_ptr<Iterator<Graph *>> children(g->getChildGraphs());
  while (children->hasNext())
    pending.push_back(children->next());
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(base), pending.end());
}

/// Writes one range list of the members that `members` yields, turned into
/// file indexes by `fileIndex(ids, n)`, which rewrites the n host ids in
/// `ids` in place. False when the stream cannot report its write position,
/// which the count patching needs; the export then ends.
template <typename ELEMENT, typename FileIndex>
bool writeRanges(std::ostream &os, std::unique_ptr<Iterator<ELEMENT>> members,
                 FileIndex fileIndex) {
  RecordBatch vRanges(os);
  // The position is asked for every list, an empty one too, so a stream
  // that cannot give it fails at the same place whatever the subgraph holds.
  const std::streampos numRangesPos = os.tellp();
  if (numRangesPos == std::streampos(-1))
    return false;
  writeLE32(os, 0);

  std::uint32_t numRanges = 0;
  bool pendingWrite = false; // a run is open
  std::uint32_t first = 0, last = 0;
  // The members' ids are turned into file indexes a batch at a time: the
  // lookups of a batch then run in one tight loop.
  ELEMENT batch[RecordBatch::CAPACITY];
  std::uint32_t ids[RecordBatch::CAPACITY];
  while (const std::size_t n = members->nextBatch(batch, RecordBatch::CAPACITY)) {
    for (std::size_t k = 0; k < n; ++k)
      ids[k] = batch[k].id;
    fileIndex(ids, n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t current = ids[k];
      if (!pendingWrite) {
        first = current;
      } else if (current != last + 1) {
        vRanges.add(first, last);
        ++numRanges;
        first = current;
      }
      last = current;
      pendingWrite = true;
    }
  }
  if (!pendingWrite)
    return true; // no member: the zero count stands
  vRanges.add(first, last);
  ++numRanges;
  vRanges.flush();

  // Come back to where the list ended rather than to the end of the stream,
  // which may hold bytes past this export's output.
  const std::streampos listEnd = os.tellp();
  if (listEnd == std::streampos(-1))
    return false;
  os.seekp(numRangesPos);
  writeLE32(os, numRanges);
  os.seekp(listEnd);
  return true;
}

} // namespace

void KVRBExport::getSubGraphs(Graph *g, std::vector<Graph *> &vsg) {
  assert(g != nullptr && "getSubGraphs needs a graph");
  // Depth-first with a stack of graphs still to visit instead of recursion,
  // so a hierarchy of any depth fits: taking a graph appends it and puts its
  // children on top, so its whole subtree comes before its next sibling.
  std::vector<Graph *> pending;
  pushChildren(g, pending);
  while (!pending.empty()) {
    Graph *sg = pending.back();
    pending.pop_back();
    vsg.push_back(sg);
    pushChildren(sg, pending);
  }
}

bool KVRBExport::writeSubGraphs(std::ostream &os, std::vector<Graph *> &vSubGraphs) {
  getSubGraphs(graph, vSubGraphs);
  writeLE32(os, static_cast<std::uint32_t>(vSubGraphs.size()));
  for (Graph *sg : vSubGraphs) {
    unsigned char ids[8];
    storeLE32(ids, sg->getId());
    storeLE32(ids + 4, sg->getParentGraph()->getId());
    os.write(reinterpret_cast<const char *>(ids), sizeof ids);
    if (!writeRanges(os, NodeIterator(sg->getNodeIterator()),
                     [this](std::uint32_t *ids, std::size_t n) { getNodes(ids, n); }) ||
        !writeRanges(os, EdgeIterator(sg->getEdgeIterator()),
                     [this](std::uint32_t *ids, std::size_t n) { getEdges(ids, n); }))
      return false;
  }
  return true;
}

} // namespace kvr
