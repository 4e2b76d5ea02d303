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

#include <cassert>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kvr {

namespace {

/// The handle-valued types that are renumbered, tested in this order.
enum class HandleValue { NONE, NODE, EDGE, NODES, EDGES };

HandleValue handleValue(const DataType &d) {
  const std::string type = d.getTypeName();
  if (type == typeid(node).name())
    return HandleValue::NODE;
  if (type == typeid(edge).name())
    return HandleValue::EDGE;
  if (type == typeid(std::vector<node>).name())
    return HandleValue::NODES;
  if (type == typeid(std::vector<edge>).name())
    return HandleValue::EDGES;
  return HandleValue::NONE;
}

template <typename T, typename Renumber>
std::vector<T> renumberAll(const DataType &d, Renumber renumber) {
  std::vector<T> v = *static_cast<const std::vector<T> *>(d.value);
  for (T &x : v)
    x = renumber(x);
  return v;
}

/// Stores in `copy` the renumbered value of entry (`name`, `d`).
void renumberEntry(const KVRBExport &ex, const std::string &name, const DataType &d,
                   HandleValue kind, DataSet &copy) {
  auto nodeIndex = [&ex](node n) { return ex.getNode(n); };
  auto edgeIndex = [&ex](edge e) { return ex.getEdge(e); };
  switch (kind) {
  case HandleValue::NODE:
    copy.set(name, nodeIndex(*static_cast<const node *>(d.value)));
    break;
  case HandleValue::EDGE:
    copy.set(name, edgeIndex(*static_cast<const edge *>(d.value)));
    break;
  case HandleValue::NODES:
    copy.set(name, renumberAll<node>(d, nodeIndex));
    break;
  case HandleValue::EDGES:
    copy.set(name, renumberAll<edge>(d, edgeIndex));
    break;
  case HandleValue::NONE:
    break;
  }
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
    const HandleValue kind = handleValue(*entry.second);
    if (kind == HandleValue::NONE) {
      // A nested set may hold handles too; left as they are they would name
      // the exporting host's ids, which mean nothing in the file.
      if (entry.second->getTypeName() != typeid(DataSet).name())
        continue;
      std::optional<DataSet> inner =
          renumberedCopy(ex, *static_cast<const DataSet *>(entry.second->value));
      if (!inner)
        continue;
      if (!copy)
        copy.emplace(set);
      copy->set(entry.first, *inner);
      continue;
    }
    if (!copy)
      copy.emplace(set);
    // Setting a name that the copy holds replaces the value in place, so
    // the entries keep their order.
    renumberEntry(ex, entry.first, *entry.second, kind, *copy);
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
