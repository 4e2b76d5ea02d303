//===- graphml_membership_test.cpp - which graphs hold what, each way -----===//
#include "ChainDocument.h"
#include "GraphTestUtil.h"

#include "FastPaths.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kvrbtest::children;
using kvrbtest::edgePositions;
using kvrbtest::graphml;
using kvrbtest::nodePositions;
using kvrbtest::readDoc;
using kvrbtest::writeDoc;

namespace {

std::unique_ptr<kvr::Graph> readWith(const std::string &doc, bool runs, std::uint64_t budget = 0) {
  kvr::ReadOptions options;
  options.membershipRuns = runs;
  if (budget != 0) {
    options.baseElements = budget;
    options.elementsPerByte = 0;
  }
  std::istringstream in(doc);
  return kvrb::readGraphML(in, options);
}

std::string list(std::vector<unsigned int> v, bool sorted) {
  if (sorted)
    std::sort(v.begin(), v.end());
  std::string out;
  for (unsigned int x : v)
    out += (out.empty() ? "" : " ") + std::to_string(x);
  return out;
}

/// Every graph in pre-order with its parent and the positions of its nodes
/// and edges, in its order (or sorted).
std::string members(const kvr::Graph &g, bool sorted) {
  std::string out = "graph " + std::to_string(g.getId()) + " in " + std::to_string(g.getParentGraph()->getId()) +
                    ": nodes " + list(nodePositions(g), sorted) + ", edges " + list(edgePositions(g), sorted) + "\n";
  for (const kvr::Graph *c : children(g))
    out += members(*c, sorted);
  return out;
}

const char *const HEAD = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                         "xmlns:kvrb=\"urn:x-kvrb:graphml\">\n";
const char *const TREE_KEYS =
    "<key id=\"h\" for=\"graph\" attr.name=\"kvrb.hierarchy\" kvrb:type=\"hierarchy\"/>\n"
    "<key id=\"m\" for=\"node\" attr.name=\"kvrb.subgraphs\" kvrb:type=\"subgraphs\"/>\n"
    "<key id=\"me\" for=\"edge\" attr.name=\"kvrb.subgraphs\" kvrb:type=\"subgraphs\"/>\n";

/// A chain of `depth` subgraphs in the flat form: nodes n0 .. n<nodes - 1>,
/// all but n0 in the deepest subgraph, then `between`, then the edge
/// n0 -> n1 in the deepest subgraph, whose end n0 no subgraph holds.
std::string flatChainWithAnEndOutside(unsigned int depth, unsigned int nodes, const std::string &between) {
  std::string doc = std::string(HEAD) + TREE_KEYS + "<graph><data key=\"h\">";
  for (unsigned int d = 1; d <= depth; ++d)
    doc += std::to_string(d) + ":" + std::to_string(d - 1) + " ";
  doc += "</data>\n<node id=\"n0\"/>";
  for (unsigned int i = 1; i < nodes; ++i)
    doc += "<node id=\"n" + std::to_string(i) + "\"><data key=\"m\">" + std::to_string(depth) + "</data></node>";
  return doc + "\n" + between + "<edge source=\"n0\" target=\"n1\"><data key=\"me\">" + std::to_string(depth) +
         "</data></edge>\n</graph></graphml>\n";
}

/// A hierarchy the writer can only write flat: its subgraphs 1 and 3
/// overlap. Subgraph 2's own property makes the reader settle the listed
/// memberships partway through.
std::unique_ptr<kvr::Graph> overlapping(bool ownProperty) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(10);
  std::vector<kvr::edge> e;
  for (unsigned int i = 0; i + 1 < n.size(); ++i)
    e.push_back(g->addEdge(n[i], n[i + 1]));
  e.push_back(g->addEdge(n[9], n[0]));
  kvr::Graph *s1 = g->addSubGraph(), *s3 = g->addSubGraph();
  kvr::Graph *s2 = s1->addSubGraph();
  for (unsigned int i : {0, 1, 2, 3, 4, 5})
    s1->addNode(n[i]);
  for (unsigned int i : {1, 3})
    s1->addEdge(e[i]);
  for (unsigned int i : {2, 3, 4})
    s2->addNode(n[i]);
  s2->addEdge(e[2]);
  for (unsigned int i : {4, 5, 6, 7, 8})
    s3->addNode(n[i]);
  for (unsigned int i : {4, 6, 7})
    s3->addEdge(e[i]);
  if (ownProperty)
    s2->getLocalProperty<kvr::IntegerProperty>("local")->setNodeValue(n[3], 7);
  return g;
}

std::string chainWithOwnProperties() {
  std::unique_ptr<kvr::Graph> g = readDoc(kvrbtest::chainDocument(4));
  kvr::Graph *inner = children(*children(*g)[0])[0];
  kvrb::ElementIndex index(*g);
  inner->getLocalProperty<kvr::IntegerProperty>("local")->setNodeValue(index.nodes()[5], 7);
  inner->getLocalProperty<kvr::StringProperty>("tag")->setEdgeValue(index.edges()[0], "deepest");
  return writeDoc(*g);
}

} // namespace

// The runs of nested graphs, the listed memberships of the flat form, and
// every element added to its graphs as it comes build the same hierarchy.
TEST(GraphMLMemberships, RunsAndElementByElementBuildTheSameHierarchy) {
  struct Case {
    const char *name;
    std::string doc;
    /// The orders differ (an edge's end no subgraph names comes last one
    /// way, in id order the other); the members are the same.
    bool sameSetsOnly = false;
  } cases[] = {
      {"nested, edges naming nodes declared later and crossing graphs",
       graphml("", "<graph><edge source=\"a\" target=\"z\"/><node id=\"a\"><graph><node id=\"b\"/><node id=\"c\">"
                   "<graph><node id=\"d\"/><edge source=\"d\" target=\"b\"/><node id=\"e\"/></graph></node>"
                   "<edge source=\"b\" target=\"c\"/><edge source=\"e\" target=\"d\"/></graph></node>"
                   "<node id=\"z\"/><edge source=\"d\" target=\"z\"/><node id=\"y\"><graph><node id=\"x\"/>"
                   "</graph></node><edge source=\"x\" target=\"e\"/></graph>\n")},
      {"a nested chain", kvrbtest::chainDocument(6)},
      {"a nested chain whose subgraphs have properties of their own", chainWithOwnProperties()},
      {"flat, as the writer writes it", writeDoc(*overlapping(false))},
      {"flat, settled partway by a subgraph's own property", writeDoc(*overlapping(true))},
      {"flat, an edge's end no subgraph holds", flatChainWithAnEndOutside(3, 5, ""), true},
      {"flat, settled by a nested graph before such an edge",
       flatChainWithAnEndOutside(3, 5, "<node id=\"x\"><graph><node id=\"y\"/></graph></node>\n"), true},
      {"flat, the membership key declared after its data",
       std::string(HEAD) +
           "<key id=\"h\" for=\"graph\" attr.name=\"kvrb.hierarchy\" kvrb:type=\"hierarchy\"/>\n"
           "<graph><data key=\"h\">1:0 2:1 3:0</data><node id=\"a\"><data key=\"m\">2</data></node>"
           "<node id=\"b\"><data key=\"m\">3</data></node><node id=\"c\"><data key=\"m\">2 3</data></node>"
           "<edge source=\"a\" target=\"c\"><data key=\"me\">2</data></edge></graph>\n" +
           "<key id=\"m\" for=\"node\" attr.name=\"kvrb.subgraphs\" kvrb:type=\"subgraphs\"/>\n"
           "<key id=\"me\" for=\"edge\" attr.name=\"kvrb.subgraphs\" kvrb:type=\"subgraphs\"/>\n</graphml>\n"},
      {"nested graphs, then the flat form naming them",
       std::string(HEAD) + TREE_KEYS +
           "<graph><node id=\"a\"><graph><node id=\"b\"/><node id=\"c\"/></graph></node><data key=\"h\">5:1</data>"
           "<node id=\"d\"/><node id=\"e\"><data key=\"m\">5</data></node>"
           "<edge source=\"e\" target=\"d\"><data key=\"me\">1</data></edge></graph></graphml>\n",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> runs = readWith(c.doc, true), each = readWith(c.doc, false);
    EXPECT_EQ(members(*each, c.sameSetsOnly), members(*runs, c.sameSetsOnly)) << c.doc;
    if (!c.sameSetsOnly) {
      EXPECT_EQ(writeDoc(*each), writeDoc(*runs));
    }
  }
}

TEST(GraphMLMemberships, AnEdgesEndOutsideItsSubgraphKeepsTheChainAsRuns) {
  // Runs are a shortcut.
  kvr::FastPathsScope shortcuts(true);
  // Each of the 6 subgraphs holds n1 .. n999 as one run, and takes n0 from
  // the edge: one run still, not a thousand members each.
  const unsigned int depth = 6, nodes = 1000;
  std::unique_ptr<kvr::Graph> g = readWith(flatChainWithAnEndOutside(depth, nodes, ""), true);
  const kvr::Graph *s = g.get();
  for (unsigned int d = 1; d <= depth; ++d) {
    SCOPED_TRACE("depth " + std::to_string(d));
    ASSERT_EQ(1u, children(*s).size());
    s = children(*s)[0];
    EXPECT_EQ(nodes, s->nodeCount());
    EXPECT_EQ(1u, s->edgeCount());
    std::unique_ptr<kvr::Iterator<kvr::IdRun>> runs(s->getNodeRunIterator());
    ASSERT_NE(nullptr, runs) << "held one by one";
    ASSERT_TRUE(runs->hasNext());
    kvr::IdRun r = runs->next();
    EXPECT_EQ(0u, r.first);
    EXPECT_EQ(nodes, r.count);
    EXPECT_FALSE(runs->hasNext());
  }
}

TEST(GraphMLMemberships, MembersHeldOneByOneAreChargedBeforeTheyAre) {
  // Settled early by the nested graph, the subgraphs hold n1 .. n999 as one
  // run each; the edge's end n0 then makes each hold its thousand members
  // one by one, which the budget must pay for before the host holds them:
  // beyond the budget, refused; read the general way, the same.
  const unsigned int depth = 6, nodes = 1000;
  const std::string doc = flatChainWithAnEndOutside(depth, nodes, "<node id=\"x\"><graph/></node>\n");
  // Nodes, listed memberships and the edge, with room for the rest but not
  // for a thousand members a subgraph.
  const std::uint64_t budget = 3 * nodes + 100 * depth;
  for (bool runs : {true, false}) {
    SCOPED_TRACE(runs ? "as runs" : "element by element");
    try {
      readWith(doc, runs, budget);
      ADD_FAILURE() << "read past the budget";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("would make more than")) << e.what();
    }
    std::unique_ptr<kvr::Graph> g = readWith(doc, runs);
    const kvr::Graph *deepest = children(*g)[0];
    while (!children(*deepest).empty() && deepest->getId() != depth)
      deepest = children(*deepest)[0];
    EXPECT_EQ(depth, deepest->getId());
    EXPECT_TRUE(deepest->isElement(kvr::node(0)));
    EXPECT_EQ(nodes, deepest->nodeCount());
  }
}
