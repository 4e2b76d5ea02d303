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
// ranges is known only at the end of a list: a list of up to 1000 ranges is
// held until then, a longer one has its count go out as 0 and patched in
// place afterwards. The export needs a stream that can report and change its
// write position once it has subgraphs.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "ByteOrder.h"
#include "Elements.h"
#include "PreOrder.h"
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

/// One range list being written: file indexes come in the members' order,
/// each extending the open range when it follows it, else closing it and
/// opening the next. A list that fits one batch (1000 ranges) goes out
/// whole with its count in front; a longer one goes out batch by batch
/// behind a count of 0 that finish() patches in place. Most lists are
/// short, and each patch costs a position query and two moves, which on a
/// file are system calls and buffer flushes, two per subgraph.
class RangeList {
public:
  explicit RangeList(std::ostream &os) : os_(os), batch_(os) {}

  /// The file indexes [from, to], in order.
  void take(std::uint32_t from, std::uint32_t to) {
    if (!open_) {
      first_ = from;
    } else if (from != last_ + 1) {
      stage();
      first_ = from;
    }
    last_ = to;
    open_ = true;
  }

  /// Closes the list; false when a long list met a stream that cannot
  /// report its write position, which the count patching needs.
  bool finish() {
    if (open_)
      stage();
    if (failed_)
      return false;
    if (countPos_ == std::streampos(-1)) {
      writeLE32(os_, count_);
      batch_.flush();
      return true;
    }
    batch_.flush();
    // Come back to where the list ended rather than to the end of the
    // stream, which may hold bytes past this export's output.
    const std::streampos listEnd = os_.tellp();
    if (listEnd == std::streampos(-1))
      return false;
    os_.seekp(countPos_);
    writeLE32(os_, count_);
    os_.seekp(listEnd);
    return true;
  }

private:
  /// Stores the open range; a full batch goes out first, behind the count
  /// to be patched, since more ranges follow it.
  void stage() {
    if (failed_)
      return;
    if (full_) {
      if (countPos_ == std::streampos(-1)) {
        countPos_ = os_.tellp();
        if (countPos_ == std::streampos(-1)) {
          failed_ = true;
          return;
        }
        writeLE32(os_, 0);
      }
      batch_.flush();
    }
    ++count_;
    full_ = batch_.stage(first_, last_);
  }

  std::ostream &os_;
  RecordBatch batch_;
  std::streampos countPos_ = std::streampos(-1); // where the count to patch is; -1 until a batch went out
  std::uint32_t count_ = 0;
  bool open_ = false; // a range is open: first_ to last_
  bool full_ = false;  // the batch holds CAPACITY ranges, not yet written
  bool failed_ = false;
  std::uint32_t first_ = 0, last_ = 0;
};

/// Feeds `list` the file indexes of the `n` host ids in `ids`, which it
/// rewrites; the lookups of a batch run in one tight loop.
template <typename Numbering>
void takeIds(RangeList &list, std::uint32_t *ids, std::size_t n, const Numbering &numbering) {
  numbering.indexOf(ids, n);
  for (std::size_t k = 0; k < n; ++k)
    list.take(ids[k], ids[k]);
}

/// Feeds `list` the file indexes, from `numbering` (Numbering<node>
/// or Numbering<edge>), of the members that `members` yields.
template <typename ELEMENT, typename Numbering>
void takeMembers(RangeList &list, Iterator<ELEMENT> &members, const Numbering &numbering) {
  ELEMENT batch[RecordBatch::CAPACITY];
  std::uint32_t ids[RecordBatch::CAPACITY];
  while (const std::size_t n = members.nextBatch(batch, RecordBatch::CAPACITY)) {
    for (std::size_t k = 0; k < n; ++k)
      ids[k] = batch[k].id;
    takeIds(list, ids, n, numbering);
  }
}

/// The same for a graph that holds its members as runs: a run whose ids are
/// their own file indexes goes in whole, so a subgraph of a few long runs
/// costs per run, not per member.
template <typename Numbering>
void takeRuns(RangeList &list, Iterator<IdRun> &runs, const Numbering &numbering) {
  IdRun batch[RecordBatch::CAPACITY];
  std::uint32_t ids[RecordBatch::CAPACITY];
  while (const std::size_t n = runs.nextBatch(batch, RecordBatch::CAPACITY)) {
    for (std::size_t r = 0; r < n; ++r) {
      const IdRun run = batch[r];
      if (numbering.keeps(run.first, run.count)) {
        list.take(run.first, run.first + (run.count - 1));
        continue;
      }
      for (std::uint32_t done = 0; done < run.count;) {
        const std::uint32_t k = std::min<std::uint32_t>(run.count - done, RecordBatch::CAPACITY);
        for (std::uint32_t i = 0; i < k; ++i)
          ids[i] = run.first + done + i;
        takeIds(list, ids, k, numbering);
        done += k;
      }
    }
  }
}

/// Writes one range list of `sg`'s nodes (H node) or edges: by runs where
/// the host holds them as runs and the export takes the shortcuts, else
/// member by member. False as RangeList::finish().
template <typename H> bool writeRanges(std::ostream &os, const Graph &sg, const Numbering<H> &numbering) {
  std::unique_ptr<Iterator<IdRun>> runs(numbering.fast() ? Elements<H>::iterateRuns(sg) : nullptr);
  RangeList list(os);
  if (runs != nullptr) {
    takeRuns(list, *runs, numbering);
  } else {
    std::unique_ptr<Iterator<H>> it(Elements<H>::iterate(sg));
    takeMembers(list, *it, numbering);
  }
  return list.finish();
}

} // namespace

void KVRBExport::getSubGraphs(Graph *g, std::vector<Graph *> &vsg) {
  assert(g != nullptr && "getSubGraphs needs a graph");
  kvr::walkPreOrder(*g, [g, &vsg](Graph &sg, std::size_t) {
    if (&sg != g)
      vsg.push_back(&sg);
  });
}

bool KVRBExport::writeSubGraphs(std::ostream &os, std::vector<Graph *> &vSubGraphs) {
  getSubGraphs(graph, vSubGraphs);
  writeLE32(os, static_cast<std::uint32_t>(vSubGraphs.size()));
  for (Graph *sg : vSubGraphs) {
    unsigned char ids[8];
    storeLE32(ids, sg->getId());
    storeLE32(ids + 4, sg->getParentGraph()->getId());
    os.write(reinterpret_cast<const char *>(ids), sizeof ids);
    // Asked once, before the first list whatever it holds, so that a
    // stream which cannot give it fails at the same place however long
    // the lists are.
    if (sg == vSubGraphs.front() && os.tellp() == std::streampos(-1))
      return false;
    if (!writeRanges(os, *sg, Numbering<node>{*this}) || !writeRanges(os, *sg, Numbering<edge>{*this}))
      return false;
  }
  return true;
}

} // namespace kvr
