//===- roundtrip_test.cpp - save with the plugin, read back, save again ---===//
//
// Two checks per hierarchy. The second save must give the first file's bytes
// exactly. And the hierarchy read back must equal the original in every
// part a file carries, compared through describe(), which looks at both
// graphs through the host's interface only: so a fault that the exporter and
// the reader share (both dropping a value, say) still shows.
//
//===----------------------------------------------------------------------===//
#include "PluginHarness.h"
#include "RandomGraph.h"
#include "ReadChecks.h"

#include "KvrbReader.h"

#include "DataSet.h"
#include "Graph.h"
#include "Kavro.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;

// ==== A hierarchy as the file sees it =======================================

/// Describes a hierarchy line by line, with nodes and edges named by their
/// position in the root's iteration (their file index) and graphs by id.
class Describer {
public:
  explicit Describer(Graph &root) : root_(root) {
    for (node n : kvrbtest::collect(root.getNodeIterator()))
      nodeIndex_.emplace(n.id, static_cast<unsigned int>(nodeIndex_.size()));
    for (edge e : kvrbtest::collect(root.getEdgeIterator()))
      edgeIndex_.emplace(e.id, static_cast<unsigned int>(edgeIndex_.size()));
  }

  std::vector<std::string> describe() {
    add("root " + std::to_string(root_.getId()) + ": " + std::to_string(root_.nodeCount()) + " nodes, " +
        std::to_string(root_.edgeCount()) + " edges");
    for (edge e : kvrbtest::collect(root_.getEdgeIterator()))
      add("edge " + index(e) + ": " + index(root_.source(e)) + " -> " + index(root_.target(e)));
    for (Graph *g : kvrbtest::hierarchyOf(&root_))
      describeGraph(*g);
    return lines_;
  }

private:
  void add(std::string line) { lines_.push_back(std::move(line)); }

  std::string index(node n) const { return lookup(nodeIndex_, n.id, n.isValid()); }
  std::string index(edge e) const { return lookup(edgeIndex_, e.id, e.isValid()); }
  static std::string lookup(const std::unordered_map<unsigned int, unsigned int> &m, unsigned int id, bool valid) {
    if (!valid)
      return "invalid";
    auto found = m.find(id);
    return found != m.end() ? std::to_string(found->second) : "stale " + std::to_string(id);
  }

  template <typename H> std::string indexes(kvr::Iterator<H> *it) const {
    std::string s;
    for (H h : kvrbtest::collect(it))
      s += " " + index(h);
    return s;
  }

  void describeGraph(const Graph &g) {
    std::string id = "graph " + std::to_string(g.getId());
    if (!g.isRoot())
      add(id + " in " + std::to_string(g.getParentGraph()->getId()) + ", nodes" + indexes(g.getNodeIterator()) +
          ", edges" + indexes(g.getEdgeIterator()));
    for (kvr::PropertyInterface *p : kvrbtest::collect(g.getLocalPropertyIterator()))
      describeProperty(id, *p);
    add(id + " attributes " + describeSet(g.getAttributes()));
  }

  void describeProperty(const std::string &graph, const kvr::PropertyInterface &p) {
    std::string head = graph + " property '" + p.getName() + "' " + p.getPropertyTypeName();
    const auto *gp = dynamic_cast<const kvr::GraphProperty *>(&p);
    add(head + " defaults " + bytes([&](std::ostream &os) { p.writeNodeDefaultValue(os); }) + " / " +
        (gp != nullptr ? edgeSet(gp->getEdgeDefaultValue())
                       : bytes([&](std::ostream &os) { p.writeEdgeDefaultValue(os); })));
    std::vector<std::string> values;
    for (node n : kvrbtest::collect(p.getNonDefaultValuatedNodes()))
      values.push_back("node " + index(n) + " = " + bytes([&](std::ostream &os) { p.writeNodeValue(os, n); }));
    for (edge e : kvrbtest::collect(p.getNonDefaultValuatedEdges()))
      values.push_back("edge " + index(e) + " = " +
                       (gp != nullptr ? edgeSet(gp->getEdgeValue(e))
                                      : bytes([&](std::ostream &os) { p.writeEdgeValue(os, e); })));
    // The host yields values by id; compare them by file index.
    std::sort(values.begin(), values.end());
    for (std::string &v : values)
      add(head + " " + v);
  }

  std::string edgeSet(const std::set<edge> &set) const {
    std::vector<std::string> members;
    for (edge e : set)
      members.push_back(index(e));
    std::sort(members.begin(), members.end());
    std::string s = "{";
    for (const std::string &m : members)
      s += " " + m;
    return s + " }";
  }

  template <typename Write> static std::string bytes(Write write) {
    std::ostringstream os;
    write(os);
    std::string hex;
    for (unsigned char c : os.str()) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }

  std::string describeSet(const kvr::DataSet &ds) const {
    std::string s = "{";
    for (const auto &entry : kvrbtest::collect(ds.getValues()))
      s += " " + entry.first + "=" + describeValue(*entry.second);
    return s + " }";
  }

  std::string describeValue(const kvr::DataType &d) const {
    const std::string type = d.getTypeName();
    if (type == typeid(node).name())
      return "node " + index(*static_cast<const node *>(d.value));
    if (type == typeid(edge).name())
      return "edge " + index(*static_cast<const edge *>(d.value));
    if (type == typeid(std::vector<node>).name())
      return "nodes" + handles(*static_cast<const std::vector<node> *>(d.value));
    if (type == typeid(std::vector<edge>).name())
      return "edges" + handles(*static_cast<const std::vector<edge> *>(d.value));
    if (type == typeid(kvr::DataSet).name())
      return describeSet(*static_cast<const kvr::DataSet *>(d.value));
    kvr::DataSet one;
    one.setData("v", d.clone());
    return bytes([&](std::ostream &os) { kvr::DataSet::write(os, one); });
  }

  template <typename H> std::string handles(const std::vector<H> &v) const {
    std::string s;
    for (H h : v)
      s += " " + index(h);
    return s;
  }

  Graph &root_;
  std::unordered_map<unsigned int, unsigned int> nodeIndex_, edgeIndex_;
  std::vector<std::string> lines_;
};

std::vector<std::string> describe(Graph &g) { return Describer(g).describe(); }

/// Names the first line where two descriptions part, rather than printing
/// both in full.
void expectSame(const std::vector<std::string> &saved, const std::vector<std::string> &read) {
  std::size_t i = 0;
  while (i < saved.size() && i < read.size() && saved[i] == read[i])
    ++i;
  if (i == saved.size() && i == read.size())
    return;
  ADD_FAILURE() << "line " << i << " differs:\n  saved: " << (i < saved.size() ? saved[i] : "(none)")
                << "\n  read:  " << (i < read.size() ? read[i] : "(none)");
}

/// Sets the bitmap directory for one test and puts the old one back.
class RoundTrip : public ::testing::Test {
protected:
  void SetUp() override { saved_ = kvr::KavroBitmapDir; }
  void TearDown() override { kvr::KavroBitmapDir = saved_; }

  /// Saves `g`, reads the file back, saves again; checks both ways.
  void check(Graph &g) {
    kvrbtest::ExportResult first = kvrbtest::exportToString(&g);
    ASSERT_TRUE(first.ok);
    std::unique_ptr<Graph> back;
    try {
      back = kvrbtest::readBytes(first.bytes);
    } catch (const kvrb::ReadError &e) {
      FAIL() << "the exported file does not read: " << e.what();
    }
    expectSame(describe(g), describe(*back));
    kvrbtest::ExportResult second = kvrbtest::exportToString(back.get());
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(first.bytes == second.bytes) << "the second save differs (" << first.bytes.size() << " and "
                                             << second.bytes.size() << " bytes)";
  }

private:
  std::string saved_;
};

TEST_F(RoundTrip, RandomHierarchiesComeBackAsTheyWere) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    check(*kvrbtest::randomGraph(seed));
  }
}

TEST_F(RoundTrip, BitmapDirectoriesOfEveryKind) {
  // An empty directory is found at the start of every text, so every view
  // path text gets the marker; one that holds the marker text itself is
  // found before the marker would be.
  for (const char *dir : {"", "/opt/k/", "KavroBitmapDir/", "C:\\bitmaps\\"}) {
    SCOPED_TRACE(std::string("directory '") + dir + "'");
    kvr::KavroBitmapDir = dir;
    for (std::uint32_t seed = 0; seed < 20; ++seed)
      check(*kvrbtest::randomGraph(seed));
  }
}

TEST_F(RoundTrip, AFileMovesToAnotherInstallation) {
  kvr::KavroBitmapDir = "/home/a/bitmaps/";
  std::unique_ptr<Graph> g = kvr::newGraph();
  kvr::node n = g->addNode();
  auto *tex = g->getLocalProperty<kvr::StringProperty>("viewTexture");
  tex->setAllNodeValue("/home/a/bitmaps/wood.png");
  tex->setNodeValue(n, "x:/home/a/bitmaps/a.png");
  kvrbtest::ExportResult saved = kvrbtest::exportToString(g.get());
  ASSERT_TRUE(saved.ok);

  kvr::KavroBitmapDir = "/usr/local/share/bitmaps/";
  std::unique_ptr<Graph> back = kvrbtest::readBytes(saved.bytes);
  kvr::PropertyInterface *p = back->getLocalProperty("viewTexture");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getNodeDefaultStringValue(), "/usr/local/share/bitmaps/wood.png");
  EXPECT_EQ(p->getNodeStringValue(node(0)), "x:/usr/local/share/bitmaps/a.png");
  EXPECT_EQ(kvrbtest::exportToString(back.get()).bytes, saved.bytes);
}

// Two values whose elements are easy to get wrong once ids have gaps: the
// edge default of a graph property, and handles in a nested attribute set.
// Both must come back naming the same elements.
TEST_F(RoundTrip, GraphPropertyEdgeDefaultNamesTheSameEdges) {
  std::unique_ptr<Graph> g = kvr::newGraph();
  std::vector<node> n = g->addNodes(2);
  edge gone = g->addEdge(n[0], n[1]);
  g->addEdge(n[1], n[0]);
  edge kept = g->addEdge(n[0], n[0]);
  g->delEdge(gone); // kept has id 2 and file index 1
  g->getLocalProperty<kvr::GraphProperty>("g")->setAllEdgeValue(std::set<edge>{kept});
  check(*g);
}

TEST_F(RoundTrip, NestedAttributeHandlesNameTheSameElements) {
  std::unique_ptr<Graph> g = kvr::newGraph();
  std::vector<node> n = g->addNodes(3);
  g->delNode(n[0]); // n[2] has id 2 and file index 1
  kvr::DataSet inner;
  inner.set("n", n[2]);
  inner.set("ns", std::vector<node>{n[2], n[1]});
  g->setAttribute("inner", inner);
  check(*g);
}

TEST_F(RoundTrip, LargeBatchesAndLongRangeLists) {
  // Past the exporter's batches of 1000 records, and a subgraph of every
  // other node, more than 1000 ranges.
  kvrbtest::RandomGraphOptions big;
  big.maxNodes = 3000;
  big.maxEdges = 6000;
  big.maxSubGraphs = 3;
  std::unique_ptr<Graph> g;
  for (std::uint32_t seed = 0; g == nullptr || g->nodeCount() < 2200; ++seed)
    g = kvrbtest::randomGraph(seed, big);
  std::vector<node> nodes = kvrbtest::collect(g->getNodeIterator());
  Graph *alternate = g->addSubGraph();
  for (std::size_t i = 0; i < nodes.size(); i += 2)
    alternate->addNode(nodes[i]);
  check(*g);
}

// ==== Exported files under attack ==========================================

/// A small exported file that has every section and more than one subgraph.
std::string smallExportedFile() {
  kvrbtest::RandomGraphOptions small;
  small.maxNodes = 6;
  small.maxEdges = 8;
  small.maxSubGraphs = 3;
  for (std::uint32_t seed = 0;; ++seed) {
    std::unique_ptr<Graph> g = kvrbtest::randomGraph(seed, small);
    if (g->numberOfSubGraphs() >= 2 && g->edgeCount() > 0 && !g->getAttributes().empty())
      return kvrbtest::exportToString(g.get()).bytes;
  }
}

TEST(RoundTripHostile, EveryPrefixOfAnExportedFileIsRefused) {
  kvrbtest::expectEveryPrefixRefused(smallExportedFile());
}

} // namespace
