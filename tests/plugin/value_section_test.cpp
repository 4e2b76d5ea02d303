//===- value_section_test.cpp - node and edge values of the property section -===//
//
// The value part of a property record: counts, records of file index and
// value, batches of 1000 records per write, the renumbered edge sets of graph
// properties, and what happens when a property breaks its announced value
// size or throws. ScriptedProperty stands in for properties that the host's
// own types cannot produce.
//
//===----------------------------------------------------------------------===//
#include "PluginHarness.h"
#include "TestStreams.h"

#include "Properties.h"
#include "Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvrbtest::attributeRecord;
using kvrbtest::bytesOf;
using kvrbtest::counted;
using kvrbtest::le32;
using kvrbtest::propertyHead;

// ==== An export seen write by write ==========================================

struct RecordedExport {
  bool ok;
  std::string bytes;
  std::vector<std::size_t> writes;
};

RecordedExport exportRecorded(kvr::Graph *g) {
  kvrbtest::RecordingStreamBuf buf;
  std::ostream os(&buf);
  bool ok = kvrbtest::exportToStream(g, os);
  return {ok, buf.bytes(), buf.writes()};
}

/// The sizes of the writes that made bytes [from, to) of an export without
/// repositioning; a write across either end is a failure.
std::vector<std::size_t> writesWithin(const std::vector<std::size_t> &writes, std::size_t from,
                                      std::size_t to) {
  std::vector<std::size_t> inside;
  std::size_t pos = 0;
  for (std::size_t w : writes) {
    std::size_t end = pos + w;
    if (w != 0 && ((pos < from && end > from) || (pos < to && end > to)))
      ADD_FAILURE() << "a write of " << w << " bytes at " << pos << " crosses " << from << " or "
                    << to;
    if (pos >= from && end <= to && w != 0)
      inside.push_back(w);
    pos = end;
  }
  return inside;
}

/// Root graph whose node and edge ids differ from their file indexes: three
/// nodes and an edge are made and deleted first, so file index i is node id
/// i + 3 and edge id i + 1. Unshifted, the ids are their own indexes.
struct ShiftedGraph {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> nodes;
  std::vector<kvr::edge> edges;
  unsigned int nodeShift = 3, edgeShift = 1;

  ShiftedGraph(unsigned int nbNodes, unsigned int nbEdges, bool shifted = true) {
    if (shifted) {
      std::vector<kvr::node> gone = root->addNodes(3);
      root->delEdge(root->addEdge(gone[0], gone[1]));
      for (kvr::node n : gone)
        root->delNode(n);
    } else {
      nodeShift = edgeShift = 0;
    }
    nodes = root->addNodes(nbNodes);
    for (unsigned int i = 0; i < nbEdges; ++i)
      edges.push_back(root->addEdge(nodes[i % nbNodes], nodes[(i + 1) % nbNodes]));
  }
};

/// The records that the file holds for `elements`: the file index that
/// `indexOf` gives, then the value as `write` writes it. One string per
/// record.
template <typename T, typename IndexOf, typename Write>
std::vector<std::string> expectedRecords(const std::vector<T> &elements, IndexOf indexOf,
                                         Write write) {
  std::vector<std::string> records;
  for (T e : elements)
    records.push_back(le32(indexOf(e)) + bytesOf([&](std::ostream &os) { write(os, e); }));
  return records;
}

std::string joined(const std::vector<std::string> &records) {
  std::string all;
  for (const std::string &r : records)
    all += r;
  return all;
}

/// The byte sizes of the batches of 1000 records that `records` make.
std::vector<std::size_t> batchSizes(const std::vector<std::string> &records) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i % 1000 == 0)
      sizes.push_back(0);
    sizes.back() += records[i].size();
  }
  return sizes;
}

// ==== Batches ================================================================

std::string valueText(const std::string &type, unsigned int i) {
  if (type == "string") // lengths 1 to 37, so batches differ in size
    return std::string(1 + i % 37, static_cast<char>('a' + i % 26));
  if (type == "double")
    return std::to_string(i) + ".5";
  return std::to_string(i + 1);
}

TEST(ValueSectionTest, RecordsGoOutInBatchesOfAThousand) {
  struct Case {
    const char *name;
    const char *type;
    unsigned int nodeValues;
    unsigned int edgeValues;
    bool shifted;
    // Every `gap`-th element (0: none) keeps the default, so the batches
    // are no runs of ids.
    unsigned int gap;
  };
  // 1000 and 1001 sit on the batch boundary; 2500 and 2345 end inside a
  // third batch. Unshifted ids are their own indexes, and runs of them
  // have their values read in place.
  const Case cases[] = {
      {"no value of a fixed-size type", "int", 0, 0, true, 0},
      {"exactly one batch", "int", 1000, 0, true, 0},
      {"one past a batch", "int", 1001, 0, true, 0},
      {"doubles on edges, two and a half batches", "double", 0, 2500, true, 0},
      {"strings of differing lengths", "string", 2345, 2345, true, 0},
      {"unshifted doubles on nodes", "double", 2345, 0, false, 0},
      {"unshifted ints on edges with gaps", "int", 0, 2500, false, 7},
      {"unshifted strings", "string", 1500, 1500, false, 0},
      {"unshifted strings with gaps", "string", 1500, 1500, false, 5},
      {"shifted doubles with gaps", "double", 1500, 1500, true, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShiftedGraph g(std::max(c.nodeValues, c.edgeValues) + 1, c.edgeValues, c.shifted);
    kvr::PropertyInterface *p = g.root->addLocalProperty("p", c.type);
    auto valued = [&c](unsigned int i) { return c.gap == 0 || i % c.gap != c.gap - 1; };
    std::vector<kvr::node> nodes;
    std::vector<kvr::edge> edges;
    for (unsigned int i = 0; i < c.nodeValues; ++i)
      if (valued(i)) {
        ASSERT_TRUE(p->setNodeStringValue(g.nodes[i], valueText(c.type, i)));
        nodes.push_back(g.nodes[i]);
      }
    for (unsigned int i = 0; i < c.edgeValues; ++i)
      if (valued(i)) {
        ASSERT_TRUE(p->setEdgeStringValue(g.edges[i], valueText(c.type, i)));
        edges.push_back(g.edges[i]);
      }

    auto nodeRecords = expectedRecords(
        nodes, [&g](kvr::node n) { return n.id - g.nodeShift; },
        [p](std::ostream &os, kvr::node n) { p->writeNodeValue(os, n); });
    auto edgeRecords = expectedRecords(
        edges, [&g](kvr::edge e) { return e.id - g.edgeShift; },
        [p](std::ostream &os, kvr::edge e) { p->writeEdgeValue(os, e); });
    RecordedExport r = exportRecorded(g.root.get());
    ASSERT_TRUE(r.ok);
    const std::size_t start = kvrbtest::propertySectionOffset(r.bytes);
    EXPECT_EQ(r.bytes.substr(start),
              le32(1) + propertyHead(*p) + le32(static_cast<std::uint32_t>(nodes.size())) + joined(nodeRecords) +
                  le32(static_cast<std::uint32_t>(edges.size())) + joined(edgeRecords) +
                  attributeRecord(*g.root, kvr::DataSet()));

    const std::size_t nodesFrom = start + 4 + propertyHead(*p).size() + 4;
    const std::size_t nodesTo = nodesFrom + joined(nodeRecords).size();
    EXPECT_EQ(writesWithin(r.writes, nodesFrom, nodesTo), batchSizes(nodeRecords));
    const std::size_t edgesFrom = nodesTo + 4;
    const std::size_t edgesTo = edgesFrom + joined(edgeRecords).size();
    EXPECT_EQ(writesWithin(r.writes, edgesFrom, edgesTo), batchSizes(edgeRecords));
  }
}

// ==== Graph properties =======================================================

TEST(ValueSectionTest, GraphPropertyEdgeSetsAreWrittenByFileIndex) {
  struct Case {
    const char *name;
    std::vector<unsigned int> memberIds; // edge ids; file index i is id i + 1
    std::vector<unsigned int> expected;  // file indexes
  };
  const Case cases[] = {
      {"empty set", {}, {}},
      {"file indexes 7 and 3", {8, 4}, {3, 7}},
      // Ids that the numbering never saw read as file index 0; so does the
      // deleted edge 0.
      {"unknown members collapse to 0", {500, 600, 3}, {0, 2}},
      {"a deleted member", {0, 6}, {0, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShiftedGraph g(4, 10);
    kvr::Graph *meta = g.root->addSubGraph();
    auto *p = g.root->getLocalProperty<kvr::GraphProperty>("meta");
    // A non-empty default makes the empty set a value of its own.
    p->setAllEdgeValue({g.edges[9]});
    std::set<kvr::edge> members;
    for (unsigned int id : c.memberIds)
      members.insert(kvr::edge(id));
    p->setEdgeValue(g.edges[4], members);
    p->setNodeValue(g.nodes[1], meta);

    std::set<kvr::edge> renumbered;
    for (unsigned int i : c.expected)
      renumbered.insert(kvr::edge(i));
    std::string nodePart = le32(1) + le32(1) + bytesOf([&](std::ostream &os) {
                             p->writeNodeValue(os, g.nodes[1]);
                           });
    std::string edgePart = le32(1) + le32(4) + bytesOf([&](std::ostream &os) {
                             kvr::EdgeSetType::writeb(os, renumbered);
                           });
    // The edge default is a set of edges too: edge id 10 is file index 9.
    std::string head = counted("meta") + le32(0) + counted("graph") +
                       bytesOf([&](std::ostream &os) {
                         p->writeNodeDefaultValue(os);
                         kvr::EdgeSetType::writeb(os, {kvr::edge(9)});
                       });
    kvrbtest::ExportResult r = kvrbtest::exportToString(g.root.get());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes.substr(kvrbtest::propertySectionOffset(r.bytes)),
              le32(1) + head + nodePart + edgePart +
                  attributeRecord(*g.root, kvr::DataSet()) + attributeRecord(*meta, kvr::DataSet()));
    EXPECT_EQ(p->getEdgeValue(g.edges[4]), members) << "the property's own set is kept";
  }
}

// ==== ScriptedProperty =======================================================

/// Counts the calls that an export makes into scripted properties; the call
/// numbered `throwAt` (from 1; 0 never) throws InjectedFault.
struct FaultPlan {
  unsigned int calls = 0;
  unsigned int throwAt = 0;
  void step() {
    if (++calls == throwAt)
      throw kvrbtest::InjectedFault();
  }
};

template <typename T> class ScriptedIterator final : public kvr::Iterator<T> {
public:
  ScriptedIterator(std::vector<T> items, FaultPlan &plan) : items_(std::move(items)), plan_(plan) {}
  bool hasNext() override {
    plan_.step();
    return pos_ < items_.size();
  }
  T next() override {
    plan_.step();
    return items_[pos_++];
  }

private:
  std::vector<T> items_;
  std::size_t pos_ = 0;
  FaultPlan &plan_;
};

/// A property of a type unknown to the host. It reports `valueSize` for
/// nodes and edges and writes that many bytes per value, except for the
/// value number `wrongAt` (counting the values it writes, from 0), which
/// gets `wrongSize` bytes. Its counts can be made to disagree with its
/// iterators. Its string values are "s" and the element id.
class ScriptedProperty final : public kvr::PropertyInterface {
public:
  ScriptedProperty(kvr::Graph *g, std::string name, FaultPlan &plan)
      : PropertyInterface(g, std::move(name)), plan_(plan) {}

  std::vector<kvr::node> nodes; // the non-default ones, in iteration order
  std::vector<kvr::edge> edges;
  unsigned int valueSize = 4;
  std::size_t wrongAt = static_cast<std::size_t>(-1);
  std::size_t wrongSize = 0;
  /// When not 0, value number `wrongAt` is a length-prefixed text of this
  /// length instead, as the host writes one; only its count is written.
  std::uint64_t claimedLength = 0;
  int nodeCountError = 0; // added to the counts it reports
  int edgeCountError = 0;

  std::string getPropertyTypeName() const override { return step("scripted"); }
  std::string getNodeDefaultStringValue() const override { return step("nd"); }
  std::string getEdgeDefaultStringValue() const override { return step("ed"); }
  void writeNodeDefaultValue(std::ostream &os) const override { writeValue(os, 'N', valueSize); }
  void writeEdgeDefaultValue(std::ostream &os) const override { writeValue(os, 'E', valueSize); }
  unsigned int numberOfNonDefaultValuatedNodes(const kvr::Graph *) const override {
    return step(static_cast<unsigned int>(static_cast<int>(nodes.size()) + nodeCountError));
  }
  unsigned int numberOfNonDefaultValuatedEdges(const kvr::Graph *) const override {
    return step(static_cast<unsigned int>(static_cast<int>(edges.size()) + edgeCountError));
  }
  kvr::Iterator<kvr::node> *getNonDefaultValuatedNodes(const kvr::Graph *) const override {
    plan_.step();
    return new ScriptedIterator<kvr::node>(nodes, plan_);
  }
  kvr::Iterator<kvr::edge> *getNonDefaultValuatedEdges(const kvr::Graph *) const override {
    plan_.step();
    return new ScriptedIterator<kvr::edge>(edges, plan_);
  }
  unsigned int nodeValueSize() const override { return step(valueSize); }
  unsigned int edgeValueSize() const override { return step(valueSize); }
  void writeNodeValue(std::ostream &os, kvr::node n) const override { writeElementValue(os, n.id); }
  void writeEdgeValue(std::ostream &os, kvr::edge e) const override { writeElementValue(os, e.id); }
  std::string getNodeStringValue(kvr::node n) const override { return step("s" + std::to_string(n.id)); }
  std::string getEdgeStringValue(kvr::edge e) const override { return step("s" + std::to_string(e.id)); }

  // Never called by an export.
  bool setAllNodeStringValue(const std::string &) override { return false; }
  bool setAllEdgeStringValue(const std::string &) override { return false; }
  void readNodeDefaultValue(kvr::ByteReader &) override {}
  void readEdgeDefaultValue(kvr::ByteReader &) override {}
  void readNodeValue(kvr::ByteReader &, kvr::node) override {}
  void readEdgeValue(kvr::ByteReader &, kvr::edge) override {}
  bool setNodeStringValue(kvr::node, const std::string &) override { return false; }
  bool setEdgeStringValue(kvr::edge, const std::string &) override { return false; }
  void erase(kvr::node) override {}
  void erase(kvr::edge) override {}

private:
  template <typename T> T step(T v) const {
    plan_.step();
    return v;
  }
  void writeValue(std::ostream &os, char fill, std::size_t size) const {
    plan_.step();
    os << std::string(size, fill);
  }
  void writeElementValue(std::ostream &os, unsigned int id) const {
    bool wrong = written_++ == wrongAt;
    if (wrong && claimedLength != 0) {
      plan_.step();
      kvr::writeCount(os, claimedLength);
      return;
    }
    std::size_t size = wrong ? wrongSize : valueSize;
    writeValue(os, static_cast<char>('a' + id % 26), size);
  }

  FaultPlan &plan_;
  mutable std::size_t written_ = 0;
};

ScriptedProperty &addScripted(kvr::Graph &g, const std::string &name, FaultPlan &plan) {
  auto p = std::make_unique<ScriptedProperty>(&g, name, plan);
  ScriptedProperty &ref = *p;
  g.adoptLocalProperty(std::move(p));
  return ref;
}

// ==== Values of the wrong size ===============================================

TEST(ValueSectionTest, ValuesThatBreakWhatThePropertyAnnouncedStopTheExport) {
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  struct Case {
    const char *name;
    unsigned int nodeValues;
    unsigned int edgeValues;
    std::size_t wrongAt; // counting node values, then edge values
    std::size_t wrongSize;
    int countError; // added to the count of the part with values
    unsigned int recordsKept; // complete records that reach the file
  };
  // A value size of 4: records of 8 bytes, a block of 8000.
  const Case cases[] = {
      {"too long", 3, 0, 1, 6, 0, 0},
      {"too short", 3, 0, 0, 2, 0, 0},
      {"too long at the end of the block", 1000, 0, 999, 5, 0, 0},
      {"too long after a full batch", 1001, 0, 1000, 6, 0, 1000},
      {"too long on an edge", 0, 2, 1, 6, 0, 0},
      {"one value more than counted", 3, 0, NONE, 0, -1, 0},
      {"one value more than counted, after a full batch", 1001, 0, NONE, 0, -1, 1000},
      {"one value fewer than counted", 3, 0, NONE, 0, 1, 0},
      {"one edge value fewer than counted", 0, 2, NONE, 0, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FaultPlan plan;
    ShiftedGraph g(c.nodeValues + 1, c.edgeValues);
    ScriptedProperty &p = addScripted(*g.root, "scripted", plan);
    p.nodes.assign(g.nodes.begin(), g.nodes.begin() + c.nodeValues);
    p.edges = g.edges;
    p.wrongAt = c.wrongAt;
    p.wrongSize = c.wrongSize;
    (c.edgeValues != 0 ? p.edgeCountError : p.nodeCountError) = c.countError;

    RecordedExport r = exportRecorded(g.root.get());
    EXPECT_FALSE(r.ok);
    // The file ends after the count of the part and the batches flushed
    // before the wrong record: no partial record, no later byte.
    std::size_t countAt = kvrbtest::propertySectionOffset(r.bytes) + 4 + propertyHead(p).size();
    if (c.edgeValues != 0)
      countAt += 4;
    EXPECT_EQ(r.bytes.size(), countAt + 4 + std::size_t(c.recordsKept) * 8);
  }
}

/// A property of no fixed value size with a value on each of the graph's
/// nodes, the second of them the odd one.
ScriptedProperty &unsizedWithOddSecond(ShiftedGraph &g, FaultPlan &plan) {
  ScriptedProperty &p = addScripted(*g.root, "scripted", plan);
  p.valueSize = 0;
  p.nodes = g.nodes;
  p.wrongAt = 1;
  return p;
}

TEST(ValueSectionTest, ValueSizeZeroTakesValuesOfAnySize) {
  FaultPlan plan;
  ShiftedGraph g(3, 0);
  ScriptedProperty &p = unsizedWithOddSecond(g, plan);
  // Values of 0, 9 and 0 bytes; the second node has id 4, hence 'e'.
  p.wrongSize = 9;
  kvrbtest::ExportResult r = kvrbtest::exportToString(g.root.get());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes.substr(kvrbtest::propertySectionOffset(r.bytes)),
            le32(1) + propertyHead(p) + le32(3) + le32(0) + le32(1) + std::string(9, 'e') +
                le32(2) + le32(0) + attributeRecord(*g.root, kvr::DataSet()));
}

TEST(ValueSectionTest, AValueTooLongToCountStopsTheExport) {
  FaultPlan plan;
  ShiftedGraph g(3, 0);
  ScriptedProperty &p = unsizedWithOddSecond(g, plan);
  // A text of 4 GiB: its length would go out as 0 in a 4-byte field.
  p.claimedLength = kvr::MAX_COUNT + 1;
  RecordedExport r = exportRecorded(g.root.get());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes.size(), kvrbtest::propertySectionOffset(r.bytes) + 4 + propertyHead(p).size() + 4)
      << "the file ends at the count of values: no record, no truncated length";
}

TEST(ValueSectionTest, ViewPathValuesAreStringsWhateverTheValueSize) {
  FaultPlan plan;
  ShiftedGraph g(2, 1);
  // An int named "viewFont": its values go out in their text form.
  auto *font = g.root->getLocalProperty<kvr::IntegerProperty>("viewFont");
  font->setNodeValue(g.nodes[1], 5);
  font->setEdgeValue(g.edges[0], 6);
  // A 4-byte value writer that would write 6 bytes is never asked.
  ScriptedProperty &texture = addScripted(*g.root, "viewTexture", plan);
  texture.nodes = {g.nodes[0]};
  texture.edges = g.edges;
  texture.wrongAt = 0;
  texture.wrongSize = 6;

  auto strings = [](std::initializer_list<std::string> ss, bool quoted) {
    return bytesOf([&](std::ostream &os) {
      for (const std::string &s : ss)
        quoted ? kvr::StringType::write(os, s) : kvr::StringType::writeb(os, s);
    });
  };
  std::string fontRecord = counted("viewFont") + le32(0) + counted("int") +
                           strings({"0", "0"}, false) + le32(1) + le32(1) + strings({"5"}, true) +
                           le32(1) + le32(0) + strings({"6"}, true);
  std::string textureRecord = counted("viewTexture") + le32(0) + counted("scripted") +
                              strings({"nd", "ed"}, false) + le32(1) + le32(0) +
                              strings({"s3"}, true) + le32(1) + le32(0) + strings({"s1"}, true);
  kvrbtest::ExportResult r = kvrbtest::exportToString(g.root.get());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes.substr(kvrbtest::propertySectionOffset(r.bytes)),
            le32(2) + fontRecord + textureRecord + attributeRecord(*g.root, kvr::DataSet()));
}

// ==== Exceptions =============================================================

TEST(ValueSectionTest, ExceptionFromAPropertyReachesTheCallerAndChangesNothing) {
  FaultPlan plan;
  ShiftedGraph g(4, 3);
  kvr::Graph *sub = g.root->addSubGraph();
  sub->addNode(g.nodes[2]);
  ScriptedProperty &fixed = addScripted(*g.root, "scripted", plan);
  fixed.nodes = {g.nodes[1], g.nodes[3]};
  fixed.edges = {g.edges[0], g.edges[2]};
  ScriptedProperty &path = addScripted(*sub, "viewTexture", plan);
  path.nodes = {g.nodes[2]};
  path.edges = {g.edges[1]};
  auto *meta = g.root->getLocalProperty<kvr::GraphProperty>("meta");
  meta->setEdgeValue(g.edges[1], {g.edges[0], g.edges[2]});
  g.root->setAttribute("hub", g.nodes[3]);
  g.root->setAttribute("path", std::vector<kvr::edge>{g.edges[2], g.edges[0]});
  sub->setAttribute("name", std::string("sub"));
  const kvr::DataSet rootAttributes = g.root->getAttributes();
  const kvr::DataSet subAttributes = sub->getAttributes();

  kvrbtest::ExportResult reference = kvrbtest::exportToString(g.root.get());
  ASSERT_TRUE(reference.ok);
  const unsigned int calls = plan.calls;
  ASSERT_GT(calls, 20u) << "the export should call into both scripted properties";
  for (unsigned int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("throw at call " + std::to_string(k));
    plan.calls = 0;
    plan.throwAt = k;
    std::ostringstream os;
    EXPECT_THROW(kvrbtest::exportToStream(g.root.get(), os), kvrbtest::InjectedFault);
    plan.throwAt = 0;
    EXPECT_EQ(g.root->getAttributes(), rootAttributes);
    EXPECT_EQ(sub->getAttributes(), subAttributes);
    EXPECT_EQ(kvrbtest::exportToString(g.root.get()).bytes, reference.bytes);
  }
}

} // namespace
