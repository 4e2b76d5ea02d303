//===- AttributeReader.cpp - the attributes section -----------------------===//
//
// One record per graph, in the order the hierarchy section listed them, the
// root first: the graph's id, its attribute set, and the byte ')'. Node and
// edge values in the sets are file indexes, which are the ids of the rebuilt
// elements, so they are checked and kept as they are. The section is the
// last one: no byte may follow it.
//
//===----------------------------------------------------------------------===//
#include "FileReader.h"

#include "DataSet.h"
#include "TypeRegistry.h"
#include "kvrb/Numbering.h"

#include <vector>

namespace kvrb {
namespace detail {

namespace {

constexpr std::uint8_t RECORD_END = 0x29; // ')'

/// Checks that every node and edge value of a set, and of the sets nested in
/// it, names an element of the file or a handle without a position
/// (kvrb/Numbering.h), which becomes the invalid handle. Fails at `at`, the
/// offset of the set.
class AttributeHandles {
public:
  AttributeHandles(std::uint32_t nodes, std::uint32_t edges, std::uint64_t at, std::string where)
      : nodes_(nodes), edges_(edges), at_(at), where_(std::move(where)) {}

  /// DataSet::read bounds the nesting, and with it this recursion.
  void settle(const kvr::DataSet &ds) const {
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
    while (it->hasNext()) {
      std::pair<std::string, kvr::DataType *> entry = it->next();
      const kvr::AttributeKind kind = kvr::attributeKind(*entry.second);
      if (kind == kvr::AttributeKind::Unknown)
        continue; // DataSet::read makes none
      // The read set is ours to settle in place.
      kvr::visitAttribute(*entry.second, kind, [&](auto tag, auto &value) {
        if constexpr (decltype(tag)::namesElements)
          settleAll(entry.first, value);
        else if constexpr (decltype(tag)::kind == kvr::AttributeKind::Set)
          settle(value);
      });
    }
  }

private:
  void settleAll(const std::string &name, kvr::node &n) const { settle(name, "node", n.id, nodes_); }
  void settleAll(const std::string &name, kvr::edge &e) const { settle(name, "edge", e.id, edges_); }
  template <typename H> void settleAll(const std::string &name, std::vector<H> &v) const {
    for (H &h : v)
      settleAll(name, h);
  }
  void settle(const std::string &name, const char *kind, std::uint32_t &id, std::uint32_t count) const {
    if (kvrb::positionOfKvrbIndex(id, count, id))
      return;
    failAt(at_, "attribute " + shown(name) + " of " + where_ + " names " + kind + " " + std::to_string(id) +
                    ", but the file has " + std::to_string(count) + " " + kind + "s");
  }

  std::uint32_t nodes_, edges_;
  std::uint64_t at_;
  std::string where_;
};

} // namespace

void FileReader::readAttributes() {
  for (std::size_t i = 0; i < graphs_.size(); ++i) {
    kvr::Graph *g = graphs_[i];
    std::uint64_t at = in_.offset();
    std::uint32_t id = in_.u32("attribute record graph id");
    if (id != g->getId())
      failAt(at, "attribute record " + std::to_string(i) + " is for graph " + std::to_string(id) +
                     ", but the hierarchy's order puts " + graphName(g) + " (" + std::to_string(g->getId()) +
                     ") there");
    at = in_.offset();
    kvr::DataSet::read(in_, g->getAttributes());
    AttributeHandles(numNodes_, numEdges_, at, graphName(g)).settle(g->getAttributes());
    at = in_.offset();
    std::uint8_t end = in_.u8("attribute record end");
    if (end != RECORD_END)
      failAt(at, "the attribute record of " + graphName(g) + " ends with byte " + std::to_string(end) +
                     " instead of ')'");
  }
  if (!in_.atEnd())
    failAt(in_.offset(), std::to_string(in_.remaining()) + (in_.remaining() == 1 ? " byte follows" : " bytes follow") +
                             " the last attribute record");
}

} // namespace detail
} // namespace kvrb
