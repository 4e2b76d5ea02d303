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

template <typename Handle>
void FileReader::readRanges(kvr::Graph *sg, const kvr::Graph *parent, const char *kind, std::uint32_t count) {
  std::uint32_t ranges = in_.u32("range count");
  in_.requireItems(ranges, RANGE_RECORD_SIZE, "range record");
  for (std::uint32_t r = 0; r < ranges; ++r) {
    std::uint64_t at = in_.offset();
    std::uint32_t first = in_.u32("range first");
    std::uint32_t last = in_.u32("range last");
    // Messages are built only on the way out: the member loop below runs
    // once per member.
    auto range = [&] {
      return std::string(kind) + " range " + std::to_string(r) + " of subgraph " + std::to_string(sg->getId());
    };
    if (first > last)
      failAt(at, range() + " runs from " + std::to_string(first) + " down to " + std::to_string(last) +
                     "; first must not exceed last");
    if (last >= count)
      failAt(at + 4, range() + " ends at " + kind + " " + std::to_string(last) + ", but the file has " +
                         std::to_string(count) + " " + kind + "s");
    charge(std::uint64_t(last - first) + 1, at, range);
    auto fail = [&](std::uint64_t k, const std::string &why) {
      failAt(at, std::string(kind) + " " + std::to_string(k) + " of subgraph " + std::to_string(sg->getId()) +
                     " (" + kind + " range " + std::to_string(r) + ") " + why);
    };
    for (std::uint64_t k = first; k <= last; ++k) {
      Handle h(static_cast<std::uint32_t>(k));
      if (!parent->isElement(h))
        fail(k, "is not in its parent, " + graphName(parent));
      if (sg->isElement(h))
        fail(k, "is listed twice");
      if constexpr (std::is_same<Handle, kvr::edge>::value) {
        const std::pair<kvr::node, kvr::node> &ends = root_->getEdgeEnds(h);
        for (kvr::node end : {ends.first, ends.second})
          if (!sg->isElement(end))
            fail(k, "ends at node " + std::to_string(end.id) + ", which the subgraph's node ranges do not list");
        sg->addEdge(h);
      } else {
        sg->addNode(h);
      }
    }
  }
}

} // namespace detail
} // namespace kvrb
