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

#include "Elements.h"

#include <memory>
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
  readRanges<kvr::node>(sg, parent, numNodes_);
  readRanges<kvr::edge>(sg, parent, numEdges_);
}

template <typename Handle>
void FileReader::readRanges(kvr::Graph *sg, const kvr::Graph *parent, std::uint32_t count) {
  const char *kind = kvr::Elements<Handle>::name;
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
    runs_.push_back(kvr::IdRun{first, members});
    total += members;
  }
  // What the host will hold for the list, before it makes any of it: a
  // member each, or a run each where it keeps the runs alone.
  charge(kvr::memberSetCost(runs_.data(), runs_.size()), base, [&] {
    return std::string(kind) + " ranges of subgraph " + std::to_string(sg->getId());
  });
  auto fail = [&](std::uint32_t r, std::uint64_t k, const std::string &why) {
    failAt(base + std::uint64_t(r) * RANGE_RECORD_SIZE, std::string(kind) + " " + std::to_string(k) +
                                                             " of subgraph " + std::to_string(sg->getId()) + " (" +
                                                             kind + " range " + std::to_string(r) + ") " + why);
  };
  /// Fails at the range of the first member, in list order, for which
  /// `bad` holds, saying why().
  auto first = [&](auto bad, auto why) {
    for (std::uint32_t r = 0; r < ranges; ++r)
      for (std::uint64_t k = runs_[r].first; k < std::uint64_t(runs_[r].first) + runs_[r].count; ++k)
        if (bad(static_cast<std::uint32_t>(k)))
          fail(r, k, why());
  };
  // The host would add the members to the parent too where it lacks them,
  // and a subgraph's node too where its edge's end is not listed; both are
  // faults of the file. They are checked before anything is added, by
  // counts and bounds that take no memory, so a list that names a stranger
  // never makes a graph up the chain turn its runs into members. The fault
  // named is the first in list order.
  if (kvr::Elements<Handle>::countIn(*parent, runs_.data(), runs_.size()) != total)
    first([&](std::uint32_t k) { return !parent->isElement(Handle(k)); },
          [&] { return "is not in its parent, " + graphName(parent); });
  if constexpr (std::is_same<Handle, kvr::edge>::value) {
    if (!sg->holdsEnds(runs_.data(), runs_.size())) {
      kvr::node outside;
      first(
          [&](std::uint32_t k) {
            const std::pair<kvr::node, kvr::node> &ends = root_->getEdgeEnds(kvr::edge(k));
            outside = !sg->isElement(ends.first) ? ends.first : ends.second;
            return !sg->isElement(outside);
          },
          [&] { return "ends at node " + std::to_string(outside.id) + ", which the subgraph's node ranges do not list"; });
    }
  }
  // Checked: the host need not ask the parent or look at the ends again.
  std::size_t added = 0;
  if constexpr (std::is_same<Handle, kvr::edge>::value)
    added = sg->addHeldEdgeRuns(runs_.data(), runs_.size());
  else
    added = sg->addHeldNodeRuns(runs_.data(), runs_.size());
  // The subgraph is new and gets this list only, so a member that it had
  // already is one that the list names twice.
  if (added != total) {
    std::unordered_set<std::uint32_t> seen;
    first([&](std::uint32_t k) { return !seen.insert(k).second; }, [] { return std::string("is listed twice"); });
  }
}

} // namespace detail
} // namespace kvrb
