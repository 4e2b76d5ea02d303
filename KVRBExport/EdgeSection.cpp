//===- EdgeSection.cpp - file indexes and the edge section -----------------===//
//
// A node's or an edge's file index is its position in the root graph's own
// iteration, so host ids with gaps give dense indexes 0, 1, 2, ... Every
// section after the header names elements by these indexes.
//
// The edge section is one (source index, target index) record per edge of
// the root, in edge index order, with no count in front: the header's edge
// count tells a reader its length. The node indexes are given first, on a
// walk of the root's nodes; the edge indexes as the edge section walks the
// edges.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "RecordBatch.h"

#include <memory>
#include <utility>

namespace kvr {

template <typename H> void Numbering<H>::indexOf(unsigned int *ids, std::size_t n) const {
  ex.fileIndexes<H>().getIds(ids, n);
}
template struct Numbering<node>;
template struct Numbering<edge>;

void KVRBExport::renumberNodes() {
  node batch[RecordBatch::CAPACITY];
  std::unique_ptr<Iterator<node>> nodes(graph->getNodeIterator());
  while (const std::size_t n = nodes->nextBatch(batch, RecordBatch::CAPACITY))
    nodeIndex->addAll(batch, n);
}

void KVRBExport::writeEdges(std::ostream &os) {
  // The edges are numbered on this walk rather than on one of their own
  // before it: the k-th edge yielded gets index k and goes out as record
  // k, which is what a numbering walk followed by a writing walk gives, as
  // an unchanged graph yields its edges in one order. Nothing reads an
  // edge's index before this section ends.
  //
  // The edges come a batch at a time, as many as a record batch holds,
  // with their ends; the ends' host ids are turned into file indexes
  // together. The ends are scattered over the node index, so most lookups
  // miss the cache; one after another in a tight loop, the 2000 reads of a
  // batch overlap instead of each waiting behind the calls around it.
  //
  // A full batch of consecutive edge ids whose ends are all their own file
  // indexes (a root that was only added to) is already its records in the
  // host's array of ends, on a little-endian machine: it goes out from
  // there, with the write the batch would have made.
  static_assert(sizeof(std::pair<node, node>) == RecordBatch::RECORD_SIZE,
                "the ends of an edge lie as its record's two integers");
  RecordBatch vEdges(os);
  FileIndexes<edge> &numbering = *edgeIndex;
  edge batch[RecordBatch::CAPACITY];
  std::pair<node, node> ends[RecordBatch::CAPACITY];
  std::uint32_t ids[2 * RecordBatch::CAPACITY];
  std::unique_ptr<Iterator<edge>> edges(graph->getEdgeIterator());
  while (const std::size_t n = edges->nextBatch(batch, RecordBatch::CAPACITY)) {
    numbering.addAll(batch, n);
    // The numbering stays IDENTITY only while every batch runs on from the
    // edges numbered before it, so the batch is then a run of ids.
    if (fast_ && NATIVE_LITTLE_ENDIAN && n == RecordBatch::CAPACITY && vEdges.empty() &&
        numbering.form() == FileIndexes<edge>::IDENTITY) {
      const std::pair<node, node> *inPlace = graph->getEdgeEndsRun(batch[0], n);
      if (nodeIndex->keepsPairs(inPlace, n)) {
        vEdges.writeFull(reinterpret_cast<const unsigned char *>(inPlace));
        continue;
      }
    }
    graph->getEdgeEnds(batch, n, ends);
    for (std::size_t k = 0; k < n; ++k) {
      ids[2 * k] = ends[k].first.id;
      ids[2 * k + 1] = ends[k].second.id;
    }
    Numbering<node>{*this}.indexOf(ids, 2 * n);
    vEdges.addAll(ids, n);
  }
  vEdges.flush();
}

} // namespace kvr
