//===- PropertySection.cpp - the property section of a .kvrb file ---------===//
//
// The properties defined on the root and then on each subgraph (in the
// hierarchy section's order), after their count. Each record is:
//
//   name (4-byte length, bytes), graph id, type name (4-byte length, bytes),
//   node default, edge default,
//   node value count, node value records, edge value count, edge value records
//
// and a value record is the element's file index followed by its value. The
// value records are staged in batches of up to 1000 and each batch goes out
// with one write. Values of a fixed size are staged in one block that holds
// exactly 1000 records. A record of another size, or a number of records
// other than the count, stops the export rather than leave a file that a
// reader would take apart wrongly.
//
// The two view path properties carry file paths: their defaults and values
// get the bitmap directory replaced by a fixed marker, so the file does not
// carry this installation's directory.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"
#include "StagingBuffer.h"

#include "ByteOrder.h"
#include "Kavro.h"
#include "Properties.h"
#include "Types.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kvr {

namespace {

constexpr unsigned int BATCH_RECORDS = 1000;
constexpr std::size_t INDEX_SIZE = 4;
const char *const BITMAP_MARKER = "KavroBitmapDir/";

bool isViewPathProperty(const std::string &name) {
  return name == "viewFont" || name == "viewTexture";
}

/// Replaces the first occurrence of the bitmap directory in `value`, the
/// caller's own copy, by the marker. An empty directory is found at 0, so
/// the marker then goes in front.
void putBitmapMarker(std::string &value) {
  std::string::size_type p = value.find(KavroBitmapDir);
  if (p != std::string::npos)
    value.replace(p, KavroBitmapDir.size(), BITMAP_MARKER);
}

void writeCounted(std::ostream &os, const std::string &s) {
  writeLE32(os, static_cast<std::uint32_t>(s.size()));
  os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

/// Writes `count`, then one record per element of `elements`: its file index
/// and the value that `writeValue` stages. `indexOf(ids, n)` turns the n host
/// ids in `ids` into file indexes. `valueSize` 0 means values of any size;
/// otherwise every value must be exactly that long. False when a record came
/// out wrong, when the elements are not `count` many, or when the output has
/// failed.
template <typename T, typename IndexOf, typename WriteValue>
bool writeValueRecords(std::ostream &os, unsigned int count, Iterator<T> &elements,
                       unsigned int valueSize, IndexOf indexOf, WriteValue writeValue) {
  writeLE32(os, count);
  const std::size_t recordSize = valueSize + INDEX_SIZE;
  // A fixed block takes exactly one batch: for an int property,
  // 1000 x (4 + 4) = 8000 bytes.
  StagingBuffer buf(valueSize == 0 ? 0 : BATCH_RECORDS * recordSize);
  std::ostream staging(&buf);
  // An allocation failure in the buffer reaches the caller instead of
  // being turned into a failed stream.
  staging.exceptions(std::ios::badbit);
  // A record is staged with the element's host id in its index field; the
  // ids of a whole batch are turned into file indexes together just before
  // it goes out, which costs far less than one lookup per record.
  unsigned int ids[BATCH_RECORDS];
  std::size_t starts[BATCH_RECORDS]; // where each record of the batch begins
  unsigned int held = 0;             // records of the batch
  auto flush = [&] {
    indexOf(ids, held);
    for (unsigned int k = 0; k < held; ++k)
      buf.overwriteLE32(starts[k], ids[k]);
    held = 0;
    buf.flushTo(os);
    return !os.fail();
  };
  unsigned int staged = 0; // records of the whole part
  while (elements.hasNext()) {
    // The count already stands in the file: a record beyond it, or too few
    // records, would make a reader take the rest of the file apart wrongly.
    if (staged == count)
      return false;
    const T e = elements.next();
    const std::size_t start = buf.size();
    ids[held] = e.id;
    starts[held] = start;
    buf.putLE32(e.id);
    writeValue(staging, e);
    if (staging.fail())
      return false;
    if (valueSize != 0 && (buf.overrun() || buf.size() - start != recordSize))
      return false;
    ++staged;
    if (++held == BATCH_RECORDS && !flush())
      return false;
  }
  if (staged != count)
    return false;
  return flush();
}

bool writeNodeValues(std::ostream &os, const KVRBExport &ex, const PropertyInterface &p,
                     bool pnViewProp) {
  const unsigned int count = p.numberOfNonDefaultValuatedNodes(nullptr);
  std::unique_ptr<Iterator<node>> it(p.getNonDefaultValuatedNodes(nullptr));
  auto indexOf = [&ex](unsigned int *ids, std::size_t n) { ex.getNodes(ids, n); };
  if (pnViewProp)
    return writeValueRecords(os, count, *it, 0, indexOf, [&p](std::ostream &s, node n) {
      std::string v = p.getNodeStringValue(n);
      putBitmapMarker(v);
      StringType::write(s, v);
    });
  return writeValueRecords(os, count, *it, p.nodeValueSize(), indexOf,
                           [&p](std::ostream &s, node n) { p.writeNodeValue(s, n); });
}

/// `p` as a graph property, whose edge values are sets of edges; null for
/// any other. The cast also guards against another type that reports the
/// same type name.
const GraphProperty *asGraphProperty(const PropertyInterface &p, const std::string &typeName) {
  if (p.edgeValueSize() != 0 || typeName != GraphProperty::propertyTypename)
    return nullptr;
  return dynamic_cast<const GraphProperty *>(&p);
}

/// `edges` named by file index: the set the file carries for a graph
/// property's edge value or edge default.
std::set<edge> renumbered(const KVRBExport &ex, const std::set<edge> &edges) {
  std::set<edge> rEdges;
  for (edge member : edges)
    rEdges.insert(ex.getEdge(member));
  return rEdges;
}

bool writeEdgeValues(std::ostream &os, const KVRBExport &ex, const PropertyInterface &p,
                     const std::string &typeName, bool pnViewProp) {
  const unsigned int count = p.numberOfNonDefaultValuatedEdges(nullptr);
  std::unique_ptr<Iterator<edge>> it(p.getNonDefaultValuatedEdges(nullptr));
  auto indexOf = [&ex](unsigned int *ids, std::size_t n) { ex.getEdges(ids, n); };
  const unsigned int valueSize = p.edgeValueSize();
  if (const GraphProperty *gp = asGraphProperty(p, typeName))
    return writeValueRecords(os, count, *it, 0, indexOf, [gp, &ex](std::ostream &s, edge e) {
      EdgeSetType::writeb(s, renumbered(ex, gp->getEdgeValue(e)));
    });
  if (pnViewProp)
    return writeValueRecords(os, count, *it, 0, indexOf, [&p](std::ostream &s, edge e) {
      std::string v = p.getEdgeStringValue(e);
      putBitmapMarker(v);
      StringType::write(s, v);
    });
  return writeValueRecords(os, count, *it, valueSize, indexOf,
                           [&p](std::ostream &s, edge e) { p.writeEdgeValue(s, e); });
}

bool writePropertyRecord(std::ostream &os, const KVRBExport &ex, const PropertyInterface &p) {
  const std::string &name = p.getName();
  writeCounted(os, name);
  writeLE32(os, p.getGraph()->getId());
  const bool pnViewProp = isViewPathProperty(name);
  const std::string typeName = p.getPropertyTypeName();
  writeCounted(os, typeName);
  if (pnViewProp) {
    std::string nodeDefault = p.getNodeDefaultStringValue();
    putBitmapMarker(nodeDefault);
    StringType::writeb(os, nodeDefault);
    std::string edgeDefault = p.getEdgeDefaultStringValue();
    putBitmapMarker(edgeDefault);
    StringType::writeb(os, edgeDefault);
  } else if (const GraphProperty *gp = asGraphProperty(p, typeName)) {
    // The edge default is a set of edges like the edge values, so it is
    // renumbered the same way; written as it stands it would name the
    // exporting host's ids, which mean nothing in the file.
    p.writeNodeDefaultValue(os);
    EdgeSetType::writeb(os, renumbered(ex, gp->getEdgeDefaultValue()));
  } else {
    p.writeNodeDefaultValue(os);
    p.writeEdgeDefaultValue(os);
  }
  return writeNodeValues(os, ex, p, pnViewProp) &&
         writeEdgeValues(os, ex, p, typeName, pnViewProp);
}

/// Appends the properties defined on `g` itself (borrowed from the host).
void collectLocalProperties(const Graph &g, std::vector<PropertyInterface *> &props) {
  std::unique_ptr<Iterator<PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext())
    props.push_back(it->next());
}

} // namespace

bool KVRBExport::writeProperties(std::ostream &os, const std::vector<Graph *> &vSubGraphs) {
  // Collected in full first: the count stands before the records.
  std::vector<PropertyInterface *> props; // borrowed from the host
  collectLocalProperties(*graph, props);
  for (const Graph *sg : vSubGraphs)
    collectLocalProperties(*sg, props);
  writeLE32(os, static_cast<std::uint32_t>(props.size()));
  for (const PropertyInterface *p : props)
    if (!writePropertyRecord(os, *this, *p))
      return false;
  return !os.fail();
}

} // namespace kvr
