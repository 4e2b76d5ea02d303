//===- AttributeSection.cpp - the attributes section of a .kvrb file ------===//
//
// The file's last section: one record per graph, the root first, then every
// subgraph before its own subgraphs, children in getChildGraphs() order:
//
//   graph id (4 bytes), the attribute set as DataSet::write writes it, ")"
//
// Attribute values that name nodes or edges, in the set itself or in a set
// nested in it, are written as file indexes.
// They are renumbered in a copy of the set: the graph's own set is never
// touched, so an exception halfway leaves it as it was.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "ByteOrder.h"
#include "DataSet.h"
#include "TypeRegistry.h"

#include <cassert>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kvr {

namespace {

/// A node or an edge as its file index; every element of a vector so.
node renumbered(const KVRBExport &ex, node n) { return ex.getNode(n); }
edge renumbered(const KVRBExport &ex, edge e) { return ex.getEdge(e); }
template <typename H> std::vector<H> renumbered(const KVRBExport &ex, const std::vector<H> &v) {
  std::vector<H> out(v);
  for (H &x : out)
    x = renumbered(ex, x);
  return out;
}

/// A copy of `set` with its node and edge values renumbered; none when no
/// entry needs it, so that most sets are written without a copy.
std::optional<DataSet> renumberedCopy(const KVRBExport &ex, const DataSet &set) {
  std::optional<DataSet> copy;
  if (set.empty())
    return copy;
  std::unique_ptr<Iterator<std::pair<std::string, DataType *>>> it(set.getValues());
  while (it->hasNext()) {
    const std::pair<std::string, DataType *> entry = it->next();
    const AttributeKind kind = attributeKind(*entry.second);
    if (kind == AttributeKind::Unknown)
      continue; // DataSet::write refuses it
    // Setting a name that the copy holds replaces the value in place, so
    // the entries keep their order.
    visitAttribute(*entry.second, kind, [&](auto tag, const auto &value) {
      if constexpr (decltype(tag)::namesElements) {
        if (!copy)
          copy.emplace(set);
        copy->set(entry.first, renumbered(ex, value));
      } else if constexpr (decltype(tag)::kind == AttributeKind::Set) {
        // A nested set may hold handles too; left as they are they would
        // name the exporting host's ids, which mean nothing in the file.
        std::optional<DataSet> inner = renumberedCopy(ex, value);
        if (!inner)
          return;
        if (!copy)
          copy.emplace(set);
        copy->set(entry.first, *inner);
      }
    });
  }
  return copy;
}

void writeAttributeRecord(std::ostream &os, const KVRBExport &ex, const Graph &g) {
  const DataSet &set = g.getAttributes();
  const std::optional<DataSet> renumbered = renumberedCopy(ex, set);
  writeLE32(os, g.getId());
  DataSet::write(os, renumbered ? *renumbered : set);
  os.put(')');
}

} // namespace

void KVRBExport::writeAttributes(std::ostream &os, Graph *g) {
  assert(g != nullptr && "writeAttributes needs a graph");
  // g first, then its descendants in the hierarchy section's order;
  // getSubGraphs walks without recursion, so any depth fits.
  std::vector<Graph *> graphs{g}; // borrowed
  getSubGraphs(g, graphs);
  for (Graph *current : graphs)
    writeAttributeRecord(os, *this, *current);
}

} // namespace kvr
