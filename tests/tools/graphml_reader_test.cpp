//===- graphml_reader_test.cpp - GraphML documents as host hierarchies ----===//
#include "GraphTestUtil.h"

#include "Properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kvrbtest::children;
using kvrbtest::edgeEnds;
using kvrbtest::edgePositions;
using kvrbtest::graphml;
using kvrbtest::nodePositions;
using kvrbtest::readDoc;

namespace {

typedef std::vector<std::pair<unsigned int, unsigned int>> Ends;

kvr::PropertyInterface *property(kvr::Graph &g, const std::string &name) {
  kvr::PropertyInterface *p = g.getLocalProperty(name);
  EXPECT_NE(nullptr, p) << "no property " << name;
  return p;
}

} // namespace

TEST(GraphMLReader, KeysBecomeTypedPropertiesWithTheirDefaults) {
  std::string keys = R"(
<key id="b" for="node" attr.name="flag" attr.type="boolean"><default>true</default></key>
<key id="i" for="node" attr.name="count" attr.type="int"><default> 7 </default></key>
<key id="l" for="edge" attr.name="big" attr.type="long"><default>-5000000000</default></key>
<key id="f" for="node" attr.name="ratio" attr.type="float"/>
<key id="d" for="edge" attr.name="weight" attr.type="double"><default>INF</default></key>
<key id="s" for="all" attr.name="label" attr.type="string"><default> a b </default></key>
<key id="noname" for="node" attr.type="int"/>
<key id="untyped" for="node" attr.name="text"/>
)";
  std::string body = R"(<graph edgedefault="directed">
<node id="a"><data key="i">+12</data><data key="f">0.5</data><data key="s">x</data><data key="noname">3</data></node>
<node id="b"><data key="b">0</data><data key="untyped"> keep spaces </data></node>
<edge source="a" target="b"><data key="l">9223372036854775807</data><data key="d">-1.5e3</data></edge>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  struct Case {
    const char *name, *type, *nodeDefault, *edgeDefault;
    const char *nodeA, *nodeB, *edge;
  } cases[] = {
      {"flag", "bool", "true", "false", "true", "false", "false"},
      {"count", "int", "7", "0", "12", "7", "0"},
      {"big", "long", "0", "-5000000000", "0", "0", "9223372036854775807"},
      {"ratio", "double", "0", "0", "0.5", "0", "0"},
      {"weight", "double", "0", "inf", "0", "0", "-1500"},
      {"label", "string", " a b ", " a b ", "x", " a b ", " a b "},
      {"noname", "int", "0", "0", "3", "0", "0"},
      {"text", "string", "", "", "", " keep spaces ", ""},
  };
  kvr::node a(0), b(1);
  kvr::edge e(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::PropertyInterface *p = property(*g, c.name);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.type, p->getPropertyTypeName());
    EXPECT_EQ(c.nodeDefault, p->getNodeDefaultStringValue());
    EXPECT_EQ(c.edgeDefault, p->getEdgeDefaultStringValue());
    EXPECT_EQ(c.nodeA, p->getNodeStringValue(a));
    EXPECT_EQ(c.nodeB, p->getNodeStringValue(b));
    EXPECT_EQ(c.edge, p->getEdgeStringValue(e));
  }
  kvr::PropertyInterface *ids = property(*g, "graphml.id");
  ASSERT_NE(nullptr, ids);
  EXPECT_EQ("a", ids->getNodeStringValue(a));
  EXPECT_EQ("b", ids->getNodeStringValue(b));
  EXPECT_FALSE(g->getAttributes().exists("graphml.edgedefault")) << "host edges are directed anyway";
}

TEST(GraphMLReader, GraphDataBecomeTypedAttributesWithKeyDefaults) {
  std::string keys = R"(
<key id="n" for="graph" attr.name="name" attr.type="string"/>
<key id="c" for="graph" attr.name="count" attr.type="int"><default>1</default></key>
<key id="w" for="graph" attr.name="weight" attr.type="double"/>
<key id="b" for="all" attr.name="ok" attr.type="boolean"/>
<key id="f" for="graph" attr.name="scale" attr.type="float"/>
<key id="l" for="graphml" attr.name="stamp" attr.type="long"/>
)";
  std::string body = R"(<data key="l">12345678901</data>
<graph><data key="n">top</data><data key="w">2.5</data><data key="b"> 1 </data><data key="f">0.25</data>
<node id="h"><graph><data key="c">3</data></graph></node>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  std::string name;
  int count = 0;
  double weight = 0;
  bool ok = false;
  float scale = 0;
  long stamp = 0;
  EXPECT_TRUE(g->getAttribute("name", name));
  EXPECT_EQ("top", name);
  EXPECT_TRUE(g->getAttribute("count", count));
  EXPECT_EQ(1, count) << "the key's default stands for a graph without the data";
  EXPECT_TRUE(g->getAttribute("weight", weight));
  EXPECT_EQ(2.5, weight);
  EXPECT_TRUE(g->getAttribute("ok", ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(g->getAttribute("scale", scale));
  EXPECT_EQ(0.25f, scale);
  EXPECT_TRUE(g->getAttribute("stamp", stamp));
  EXPECT_EQ(12345678901L, stamp);
  ASSERT_EQ(1u, children(*g).size());
  EXPECT_TRUE(children(*g)[0]->getAttribute("count", count));
  EXPECT_EQ(3, count);
  EXPECT_FALSE(children(*g)[0]->getAttributes().exists("name"));
}

TEST(GraphMLReader, NestedGraphsBecomeSubgraphsNamedByTheirNode) {
  std::string body = R"(<graph>
<node id="r1"/>
<node id="outer">
  <graph id="outer:">
    <node id="a"/>
    <node id="inner"><graph><node id="b"/><node id="c"/><edge source="b" target="c"/></graph></node>
    <edge source="a" target="b"/>
  </graph>
</node>
<node id="r2"/>
<edge source="r1" target="r2"/>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml("", body));
  // Document order: r1 outer a inner b c r2.
  EXPECT_EQ(7u, g->nodeCount());
  ASSERT_EQ(1u, children(*g).size());
  kvr::Graph *outer = children(*g)[0];
  ASSERT_EQ(1u, children(*outer).size());
  kvr::Graph *inner = children(*outer)[0];
  EXPECT_EQ((std::vector<unsigned int>{2, 3, 4, 5}), nodePositions(*outer));
  EXPECT_EQ((std::vector<unsigned int>{4, 5}), nodePositions(*inner));
  EXPECT_EQ((std::vector<unsigned int>{0, 1}), edgePositions(*outer));
  EXPECT_EQ((std::vector<unsigned int>{0}), edgePositions(*inner));
  EXPECT_EQ((Ends{{4, 5}, {2, 4}, {0, 6}}), edgeEnds(*g));

  auto *holders = dynamic_cast<kvr::GraphProperty *>(property(*g, "graphml.subgraph"));
  ASSERT_NE(nullptr, holders);
  EXPECT_EQ(outer, holders->getNodeValue(kvr::node(1)));
  EXPECT_EQ(inner, holders->getNodeValue(kvr::node(3)));
  EXPECT_EQ(2u, holders->numberOfNonDefaultValuatedNodes());
}

TEST(GraphMLReader, EdgesGoToTheInnermostGraphHoldingBothEnds) {
  // Groups A and B side by side, A holding A1.
  std::string body = R"(<graph>
<node id="A"><graph>
  <node id="a"/>
  <node id="A1"><graph><node id="a1"/><node id="a2"/></graph></node>
  <edge id="inA" source="a" target="a1"/>
  <edge id="toB" source="a1" target="b"/>
</graph></node>
<node id="B"><graph>
  <node id="b"/>
  <edge id="upA1" source="a1" target="a2"/>
</graph></node>
<edge id="atRoot" source="a1" target="a2"/>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml("", body));
  kvr::Graph *A = children(*g)[0], *B = children(*g)[1];
  kvr::Graph *A1 = children(*A)[0];
  // Edge positions: inA 0, toB 1, upA1 2, atRoot 3.
  EXPECT_EQ((std::vector<unsigned int>{0, 2}), edgePositions(*A)) << "upA1 leaves B for A1, inside A";
  EXPECT_EQ((std::vector<unsigned int>{2}), edgePositions(*A1));
  EXPECT_TRUE(edgePositions(*B).empty()) << "toB and upA1 do not have both ends in B";
  EXPECT_EQ(4u, g->edgeCount()) << "an edge declared where it can stay stays there";
}

TEST(GraphMLReader, EdgesMayNameNodesDeclaredLaterAndKeepTheirOrder) {
  std::string keys = R"(<key id="w" for="edge" attr.name="w" attr.type="int"/>)";
  std::string body = R"(<graph>
<node id="n0"/>
<edge id="first" source="n0" target="n2"><data key="w">1</data></edge>
<edge id="second" source="n0" target="n1"><data key="w">2</data></edge>
<node id="n1"/>
<edge id="third" source="n1" target="n0"><data key="w">3</data></edge>
<node id="n2"/>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  EXPECT_EQ((Ends{{0, 2}, {0, 1}, {1, 0}}), edgeEnds(*g));
  kvr::PropertyInterface *w = property(*g, "w"), *ids = property(*g, "graphml.id");
  kvrb::ElementIndex index(*g);
  const char *names[] = {"first", "second", "third"};
  for (unsigned int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::to_string(i + 1), w->getEdgeStringValue(index.edges()[i]));
    EXPECT_EQ(names[i], ids->getEdgeStringValue(index.edges()[i]));
  }
}

TEST(GraphMLReader, BooleansAcceptTheirSpellings) {
  struct Case {
    const char *text;
    bool ok, value;
  } cases[] = {{"true", true, true}, {"false", true, false}, {"1", true, true},   {"0", true, false},
               {" true\n", true, true}, {"\t0 ", true, false}, {"True", true, true}, {"FALSE", true, false}, {"yes", false, false},
               {"", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    std::string doc = graphml(R"(<key id="b" for="node" attr.name="b" attr.type="boolean"/>)",
                              std::string("<graph><node id=\"n\"><data key=\"b\">") + c.text +
                                  "</data></node></graph>");
    if (!c.ok) {
      EXPECT_THROW(readDoc(doc), kvrb::GraphMLError);
      continue;
    }
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    EXPECT_EQ(c.value ? "true" : "false", property(*g, "b")->getNodeStringValue(kvr::node(0)));
  }
}

TEST(GraphMLReader, RefusesWhatItCannotCarryWithLineAndColumn) {
  const std::string key = "<key id=\"k\" for=\"node\" attr.type=\"int\"/>\n";
  struct Case {
    const char *name;
    std::string doc;
    int line;
    const char *message;
  } cases[] = {
      {"hyperedge", graphml("", "<graph>\n<node id=\"a\"/>\n<hyperedge><endpoint node=\"a\"/></hyperedge>\n</graph>\n"),
       5, "hyperedges are not supported"},
      {"port", graphml("", "<graph>\n<node id=\"a\">\n<port name=\"p\"/></node>\n</graph>\n"), 5,
       "ports are not supported"},
      {"edge port", graphml("", "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"a\" sourceport=\"p\"/>\n</graph>\n"),
       5, "ports are not supported"},
      {"undeclared key", graphml("", "<graph>\n<node id=\"a\">\n<data key=\"nope\">1</data></node>\n</graph>\n"), 5,
       "the key 'nope' is not declared"},
      {"duplicate node id", graphml("", "<graph>\n<node id=\"a\"/>\n<node id=\"a\"/>\n</graph>\n"), 5,
       "the node id 'a' is declared twice"},
      {"duplicate edge id",
       graphml("", "<graph>\n<node id=\"a\"/>\n<edge id=\"e\" source=\"a\" target=\"a\"/>\n<edge id=\"e\" source=\"a\" "
                   "target=\"a\"/>\n</graph>\n"),
       6, "the edge id 'e' is declared twice"},
      {"duplicate key id", graphml(key + key, "<graph/>\n"), 4, "the key 'k' is declared twice"},
      {"dangling end", graphml("", "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"zz\"/>\n</graph>\n"), 5,
       "the node 'zz', which the document does not declare"},
      {"not well-formed", graphml("", "<graph>\n<node id=\"a\">\n</graph>\n"), 5, ""},
      {"bad int", graphml(key, "<graph>\n<node id=\"a\">\n<data key=\"k\">12x</data></node>\n</graph>\n"), 6,
       "'12x' is not a int value"},
      {"int overflow", graphml(key, "<graph>\n<node id=\"a\">\n<data key=\"k\">4294967296</data></node>\n</graph>\n"),
       6, "is not a int value"},
      {"data for another domain",
       graphml(key, "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"a\">\n<data key=\"k\">1</data></edge>\n</graph>\n"),
       7, "the key 'k' is not for this element"},
      {"clashing key types",
       graphml(key + "<key id=\"j\" for=\"edge\" attr.name=\"k\" attr.type=\"string\"/>\n", "<graph/>\n"), 4,
       "gives 'k' the type string"},
      {"unknown attr.type", graphml("<key id=\"k\" for=\"node\" attr.type=\"date\"/>\n", ""), 3,
       "the attr.type 'date'"},
      {"mixed directions",
       graphml("", "<graph edgedefault=\"undirected\">\n<node id=\"a\"/>\n<edge source=\"a\" target=\"a\" "
                   "directed=\"true\"/>\n</graph>\n"),
       5, "mixed graphs are not supported"},
      {"graph in an edge",
       graphml("", "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"a\">\n<graph/></edge>\n</graph>\n"), 6,
       "a graph nested in an edge"},
      {"locator", graphml("", "<graph>\n<node id=\"a\">\n<locator href=\"x.graphml\"/></node>\n</graph>\n"), 5,
       "<locator>"},
      {"two top-level graphs", graphml("", "<graph/>\n<graph/>\n"), 4, "more than one top-level graph"},
      {"not GraphML", "<?xml version=\"1.0\"?>\n<html/>\n", 2, "the document is not GraphML"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      readDoc(c.doc);
      ADD_FAILURE() << "read without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_EQ(c.line, e.line()) << e.what();
      EXPECT_GT(e.column(), 0) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
      EXPECT_EQ(0u, std::string(e.what()).rfind("line " + std::to_string(c.line) + ", column ", 0)) << e.what();
    }
  }
}

TEST(GraphMLReader, ReadsForeignExtensionsAndDescriptionsAsNothing) {
  std::string doc = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:y="urn:example:y">
<desc>a description</desc>
<key id="k" for="node" attr.type="int"><desc>about k</desc><default>4</default></key>
<graph><desc>the graph</desc><y:extension><y:whatever/></y:extension>
<node id="a"><desc>a node</desc></node>
</graph>
</graphml>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(doc);
  EXPECT_EQ(1u, g->nodeCount());
  EXPECT_EQ("4", property(*g, "k")->getNodeStringValue(kvr::node(0)));
}
