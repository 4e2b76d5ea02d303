//===- HierarchyReader.cpp - the subgraph hierarchy section ---------------===//
//
// Subgraph records come parents first, so each parent id names the root or a
// record already read. Members are added in the order of the range records,
// which gives each subgraph back the iteration order it was saved with.
//
// A subgraph holds a subset of its parent's elements, and a graph that holds
// an edge holds both its ends. The file lists a subgraph's nodes before its
// edges, so both rules are checked against what was just read rather than
// repaired: a file that breaks them contradicts itself.
//
//===----------------------------------------------------------------------===//
#include "FileReader.h"

#include <type_traits>
#include <unordered_set>
#include <vector>

namespace kvrb {
namespace detail {

namespace {

// Smallest subgraph record: id, parent id and two empty range lists, 4 bytes
// each.
constexpr std::size_t MIN_SUBGRAPH_RECORD = 16;
constexpr std::size_t RANGE_RECORD_SIZE = 8;

} // namespace

void FileReader::readHierarchy() {
  std::uint32_t count = in_.u32("subgraph count");
  in_.requireItems(count, MIN_SUBGRAPH_RECORD, "subgraph record");
  graphs_.reserve(std::size_t(count) + 1);
  byId_.reserve(std::size_t(count) + 1);
  for (std::uint32_t i = 0; i < count; ++i)
    readSubGraph(i);
}

void FileReader::readSubGraph(std::uint32_t record) {
  std::uint64_t at = in_.offset();
  std::uint32_t id = in_.u32("subgraph id");
  auto failId = [&](const char *why) {
    failAt(at, "subgraph record " + std::to_string(record) + " has id " + std::to_string(id) + ", " + why);
  };
  if (id == ROOT_ID)
    failId("the root's id");
  if (id == kvr::INVALID_ID)
    failId("which no graph may have");
  if (graphById(id) != nullptr)
    failId("which an earlier record has");

  at = in_.offset();
  std::uint32_t parentId = in_.u32("parent id");
  kvr::Graph *parent = graphById(parentId);
  if (parent == nullptr)
    failAt(at, "subgraph " + std::to_string(id) + " names parent " + std::to_string(parentId) +
                   ", which is neither the root (" + std::to_string(ROOT_ID) + ") nor an earlier subgraph");

  kvr::Graph *sg = parent->addSubGraph(id);
  byId_.emplace(id, sg);
  graphs_.push_back(sg);
  readRanges<kvr::node>(sg, parent, "node", numNodes_);
  readRanges<kvr::edge>(sg, parent, "edge", numEdges_);
}

namespace {

// Node and edge forms of the host's bulk calls.
std::size_t countIn(const kvr::Graph *g, kvr::node, const std::vector<kvr::IdRun> &runs) {
  return g->countNodes(runs.data(), runs.size());
}
std::size_t countIn(const kvr::Graph *g, kvr::edge, const std::vector<kvr::IdRun> &runs) {
  return g->countEdges(runs.data(), runs.size());
}
std::size_t addRuns(kvr::Graph *g, kvr::node, const std::vector<kvr::IdRun> &runs) {
  return g->addNodeRuns(runs.data(), runs.size());
}
std::size_t addRuns(kvr::Graph *g, kvr::edge, const std::vector<kvr::IdRun> &runs) {
  return g->addEdgeRuns(runs.data(), runs.size());
}

} // namespace

template <typename Handle>
void FileReader::readRanges(kvr::Graph *sg, const kvr::Graph *parent, const char *kind, std::uint32_t count) {
  std::uint32_t ranges = in_.u32("range count");
  in_.requireItems(ranges, RANGE_RECORD_SIZE, "range record");
  const std::uint64_t base = in_.offset();
  const unsigned char *p = in_.bytes(std::size_t(ranges) * RANGE_RECORD_SIZE, "range records");
  // Messages are built only on the way out.
  auto range = [&](std::uint32_t r) {
    return std::string(kind) + " range " + std::to_string(r) + " of subgraph " + std::to_string(sg->getId());
  };
  // First every record on its own, then the whole list in a few bulk calls
  // into the host; a list that fails one of those is walked again to find
  // the first member at fault.
  runs_.clear();
  runs_.reserve(ranges);
  std::size_t total = 0;
  for (std::uint32_t r = 0; r < ranges; ++r) {
    const std::uint64_t at = base + std::uint64_t(r) * RANGE_RECORD_SIZE;
    const std::uint32_t first = kvr::loadLE32(p + std::size_t(r) * RANGE_RECORD_SIZE);
    const std::uint32_t last = kvr::loadLE32(p + std::size_t(r) * RANGE_RECORD_SIZE + 4);
    if (first > last)
      failAt(at, range(r) + " runs from " + std::to_string(first) + " down to " + std::to_string(last) +
                     "; first must not exceed last");
    if (last >= count)
      failAt(at + 4, range(r) + " ends at " + kind + " " + std::to_string(last) + ", but the file has " +
                         std::to_string(count) + " " + kind + "s");
    // At most count - 1 - 0 + 1 = count, which fits.
    const std::uint32_t members = last - first + 1;
    charge(members, at, [&] { return range(r); });
    runs_.push_back(kvr::IdRun{first, members});
    total += members;
  }
  auto fail = [&](std::uint32_t r, std::uint64_t k, const std::string &why) {
    failAt(base + std::uint64_t(r) * RANGE_RECORD_SIZE, std::string(kind) + " " + std::to_string(k) +
                                                             " of subgraph " + std::to_string(sg->getId()) + " (" +
                                                             kind + " range " + std::to_string(r) + ") " + why);
  };
  /// The range of the first member, in list order, for which `bad` holds.
  auto first = [&](auto bad, const std::string &why) {
    for (std::uint32_t r = 0; r < ranges; ++r)
      for (std::uint64_t k = runs_[r].first; k < std::uint64_t(runs_[r].first) + runs_[r].count; ++k)
        if (bad(static_cast<std::uint32_t>(k)))
          fail(r, k, why);
  };
  if (countIn(parent, Handle(), runs_) != total)
    first([&](std::uint32_t k) { return !parent->isElement(Handle(k)); }, "is not in its parent, " + graphName(parent));
  if constexpr (std::is_same<Handle, kvr::edge>::value) {
    const kvr::edge leaving = sg->firstEdgeLeaving(runs_.data(), runs_.size());
    if (leaving.isValid()) {
      const std::pair<kvr::node, kvr::node> &ends = root_->getEdgeEnds(leaving);
      const kvr::node outside = sg->isElement(ends.first) ? ends.second : ends.first;
      first([&](std::uint32_t k) { return k == leaving.id; },
            "ends at node " + std::to_string(outside.id) + ", which the subgraph's node ranges do not list");
    }
  }
  // The subgraph is new and gets this list only, so a member that it had
  // already is one that the list names twice.
  if (addRuns(sg, Handle(), runs_) != total) {
    std::unordered_set<std::uint32_t> seen;
    first([&](std::uint32_t k) { return !seen.insert(k).second; }, "is listed twice");
  }
}

} // namespace detail
} // namespace kvrb
