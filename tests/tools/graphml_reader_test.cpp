//===- graphml_reader_test.cpp - GraphML documents as host hierarchies ----===//
#include "ChainDocument.h"
#include "FastPaths.h"
#include "GraphTestUtil.h"
#include "TestStreams.h"

#include "Properties.h"
#include "kvrb/AttributeText.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

using kvrbtest::children;
using kvrbtest::edgeEnds;
using kvrbtest::edgePositions;
using kvrbtest::graphml;
using kvrbtest::nodePositions;
using kvrbtest::readDoc;
using kvrbtest::writeDoc;

namespace {

// Feeds GraphML documents, built as strings, to the reader and compares the resulting host
// hierarchy with expectations. Most tests wrap key declarations and a body with graphml(), read
// the text with readDoc(), then look up properties by name and compare their values as strings.
// Nodes and edges are addressed by position, so the expected numbers follow from the order in
// which the document declares them. Refusal tests catch kvrb::GraphMLError and compare its message
// and often its place. Later tests set ReadOptions themselves to bound the elements made or to cut
// the document into small stretches, and compare the latter with a read by one parser.
typedef std::vector<std::pair<unsigned int, unsigned int>> Ends;

// Records a missing property as a non-fatal failure and still returns null, because a helper that
// returns a value cannot use ASSERT. A caller that must not go on without the property therefore
// asserts on the result itself.
kvr::PropertyInterface *property(kvr::Graph &g, const std::string &name) {
  kvr::PropertyInterface *p = g.getLocalProperty(name);
  EXPECT_NE(nullptr, p) << "no property " << name;
  return p;
}

} // namespace

// The table covers both sides of a property: a key for nodes sets only the node default and leaves
// the edge side at the type's own default, and the other way round. A key for all sets both.
TEST(GraphMLReader, KeysBecomeTypedPropertiesWithTheirDefaults) {
  // The int default " 7 " reads as 7, while the string default " a b " keeps its spaces. A key
  // without attr.name is known by its id (noname), and one without attr.type is a string (text).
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
  // Node b gives flag an explicit 0 against a default of true, so its false can come only from the
  // data. The edge's big value is the largest 64-bit signed integer and must not pass through a
  // narrower type or a double.
  std::string body = R"(<graph edgedefault="directed">
<node id="a"><data key="i">+12</data><data key="f">0.5</data><data key="s">x</data><data key="noname">3</data></node>
<node id="b"><data key="b">0</data><data key="untyped"> keep spaces </data></node>
<edge source="a" target="b"><data key="l">9223372036854775807</data><data key="d">-1.5e3</data></edge>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  // The fields are the property's name, its host type, its node and edge defaults, then the values
  // at nodes a and b and at the edge. Elements without data are expected to show the default of
  // their side.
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
  // Host ids follow document order in a freshly read graph: a is node 0, b is node 1 and the one
  // edge is edge 0.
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
  // The document's own ids are kept as values of a property, since the host numbers its nodes
  // itself.
  kvr::PropertyInterface *ids = property(*g, "kvrb.id");
  ASSERT_NE(nullptr, ids);
  EXPECT_EQ("a", ids->getNodeStringValue(a));
  EXPECT_EQ("b", ids->getNodeStringValue(b));
  EXPECT_FALSE(g->getAttributes().exists("kvrb.edgedefault")) << "host edges are directed anyway";
}

// Data on a graph become attributes of that graph, typed by the key, where data on nodes become
// property values.
TEST(GraphMLReader, GraphDataBecomeTypedAttributesWithKeyDefaults) {
  std::string keys = R"(
<key id="n" for="graph" attr.name="name" attr.type="string"/>
<key id="c" for="graph" attr.name="count" attr.type="int"><default>1</default></key>
<key id="w" for="graph" attr.name="weight" attr.type="double"/>
<key id="b" for="all" attr.name="ok" attr.type="boolean"/>
<key id="f" for="graph" attr.name="scale" attr.type="float"/>
<key id="l" for="graphml" attr.name="stamp" attr.type="long"/>
)";
  // The stamp data stand directly under the root element, outside any graph, and are still
  // expected as an attribute of the top graph. The boolean " 1 " has spaces around it that must
  // not matter.
  std::string body = R"(<data key="l">12345678901</data>
<graph><data key="n">top</data><data key="w">2.5</data><data key="b"> 1 </data><data key="f">1850.2102335828238</data>
<node id="h"><graph><data key="c">3</data></graph></node>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  // The variables start at values that differ from the expected ones, so that an attribute that
  // was not filled in shows up in the comparison too.
  std::string name;
  int count = 0;
  double weight = 0;
  bool ok = false;
  double scale = 0;
  long stamp = 0;
  EXPECT_TRUE(g->getAttribute("name", name));
  EXPECT_EQ("top", name);
  EXPECT_TRUE(g->getAttribute("count", count));
  EXPECT_EQ(1, count) << "the key's default stands for a graph without the data";
  EXPECT_TRUE(g->getAttribute("weight", weight));
  EXPECT_EQ(2.5, weight);
  EXPECT_TRUE(g->getAttribute("ok", ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(g->getAttribute("scale", scale)) << "float is read as a double";
  // An exact comparison: the number has more digits than a single-precision float can hold, so
  // reading it through one would change it and fail here.
  EXPECT_EQ(1850.2102335828238, scale);
  EXPECT_TRUE(g->getAttribute("stamp", stamp));
  // 12345678901 needs more than 32 bits, which shows that a long is not narrowed on the way.
  EXPECT_EQ(12345678901L, stamp);
  ASSERT_EQ(1u, children(*g).size());
  // The variable still holds 1 from the top graph, so 3 shows that the nested graph's own data win
  // over the key's default.
  EXPECT_TRUE(children(*g)[0]->getAttribute("count", count));
  EXPECT_EQ(3, count);
  // A key without a default leaves no attribute on a graph without its data, unlike count above,
  // whose default is filled in.
  EXPECT_FALSE(children(*g)[0]->getAttributes().exists("name"));
}

// A graph inside a node becomes a subgraph that also holds the nodes and edges of the graphs
// nested in it. The node that carries the graph belongs to the surrounding graph, not to its own
// subgraph.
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
  // The pointers are those of the hierarchy itself, so they can be compared below with the graphs
  // stored on the nodes.
  kvr::Graph *outer = children(*g)[0];
  ASSERT_EQ(1u, children(*outer).size());
  kvr::Graph *inner = children(*outer)[0];
  // By document order r1 is 0, outer 1, a 2, inner 3, b 4, c 5 and r2 6. The outer graph holds 2
  // to 5, but not 1, the node it is nested in.
  EXPECT_EQ((std::vector<unsigned int>{2, 3, 4, 5}), nodePositions(*outer));
  EXPECT_EQ((std::vector<unsigned int>{4, 5}), nodePositions(*inner));
  // Edges are numbered as they come in the document: b to c is 0, a to b is 1 and r1 to r2 is 2.
  // The edge a to b ends inside the inner graph but starts outside it, so it belongs only to the
  // outer one.
  EXPECT_EQ((std::vector<unsigned int>{0, 1}), edgePositions(*outer));
  EXPECT_EQ((std::vector<unsigned int>{0}), edgePositions(*inner));
  EXPECT_EQ((Ends{{4, 5}, {2, 4}, {0, 6}}), edgeEnds(*g));

  // dynamic_cast passes a null pointer through, so the one assertion below catches both a missing
  // property and one of another type.
  auto *holders = dynamic_cast<kvr::GraphProperty *>(property(*g, "graphml.subgraph"));
  ASSERT_NE(nullptr, holders);
  EXPECT_EQ(outer, holders->getNodeValue(kvr::node(1)));
  EXPECT_EQ(inner, holders->getNodeValue(kvr::node(3)));
  // Only outer and inner carry a graph; r1, a, b, c and r2 must keep the default.
  EXPECT_EQ(2u, holders->numberOfNonDefaultValuatedNodes());
}

// An edge stays in the graph that declares it when that graph holds both ends, even if a deeper
// one does too. Otherwise it goes to the innermost graph that holds both. So atRoot stays at the
// root although a1 and a2 are both in A1, while upA1, declared in B, moves to A1.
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
  // Subgraphs come in document order, so index 0 is A and index 1 is B.
  kvr::Graph *A = children(*g)[0], *B = children(*g)[1];
  kvr::Graph *A1 = children(*A)[0];
  // Edge positions: inA 0, toB 1, upA1 2, atRoot 3.
  EXPECT_EQ((std::vector<unsigned int>{0, 2}), edgePositions(*A)) << "upA1 leaves B for A1, inside A";
  // Edge 3, atRoot, joins the same two nodes as edge 2 but is absent here, because the root that
  // declares it can hold it.
  EXPECT_EQ((std::vector<unsigned int>{2}), edgePositions(*A1));
  EXPECT_TRUE(edgePositions(*B).empty()) << "toB and upA1 do not have both ends in B";
  EXPECT_EQ(4u, g->edgeCount()) << "an edge declared where it can stay stays there";
}

// The first edge names n2 before n2 is declared. Its ends can be settled only later, yet it must
// still become edge 0, ahead of the second and third, and keep its own data.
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
  // The nodes count as n0 0, n1 1 and n2 2, so the first edge is the pair 0 and 2 although its
  // target is the last node declared.
  EXPECT_EQ((Ends{{0, 2}, {0, 1}, {1, 0}}), edgeEnds(*g));
  kvr::PropertyInterface *w = property(*g, "w"), *ids = property(*g, "kvrb.id");
  // Maps positions to the host's edges, so that weights and ids are looked up in the same order as
  // the ends compared above.
  kvrb::ElementIndex index(*g);
  const char *names[] = {"first", "second", "third"};
  for (unsigned int i = 0; i < 3; ++i) {
    // The data hold 1, 2 and 3 in document order. A value attached to the wrong edge after the
    // wait for n2 would break this sequence.
    EXPECT_EQ(std::to_string(i + 1), w->getEdgeStringValue(index.edges()[i]));
    EXPECT_EQ(names[i], ids->getEdgeStringValue(index.edges()[i]));
  }
}

// Accepted are true, false, 1 and 0, with white space around them and with letters in other cases,
// as in True and FALSE. Another word, or no text at all, is an error and not a silent false.
TEST(GraphMLReader, BooleansAcceptTheirSpellings) {
  struct Case {
    const char *text;
    bool ok, value;
  } cases[] = {{"true", true, true}, {"false", true, false}, {"1", true, true},   {"0", true, false},
               {" true\n", true, true}, {"\t0 ", true, false}, {"True", true, true}, {"FALSE", true, false}, {"yes", false, false},
               {"", false, false}};
  for (const Case &c : cases) {
    // The quotes make the white space of a failing case visible in the test's output.
    SCOPED_TRACE(std::string("'") + c.text + "'");
    std::string doc = graphml(R"(<key id="b" for="node" attr.name="b" attr.type="boolean"/>)",
                              std::string("<graph><node id=\"n\"><data key=\"b\">") + c.text +
                                  "</data></node></graph>");
    // A refused spelling has no graph to look at, so the loop goes on to the next case once the
    // exception has been seen.
    if (!c.ok) {
      EXPECT_THROW(readDoc(doc), kvrb::GraphMLError);
      continue;
    }
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    EXPECT_EQ(c.value ? "true" : "false", property(*g, "b")->getNodeStringValue(kvr::node(0)));
  }
}

namespace {

/// Ten entities each standing for ten of the one before: 10^9 times "lol"
/// from a document of a few hundred bytes, referenced on line 3.
std::string laughs() {
  // The first entity is plain text and the rest only refer to the one before: e1 is 30 characters,
  // e2 is 300, and e9 would come to 3,000,000,000.
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [<!ENTITY e0 \"lol\">";
  // Starts at 1 because e0 is declared above; with e1 to e9 that makes the ten entities.
  for (int i = 1; i < 10; ++i) {
    doc += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j)
      doc += "&e" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  return doc + "]>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><desc>&e9;</desc></graphml>\n";
}

} // namespace

// Each document has one thing the reader refuses. The error must name the line where it stands, a
// column, and a message that tells the cases apart.
TEST(GraphMLReader, RefusesWhatItCannotCarryWithLineAndColumn) {
  // One key on one line: the closing line break matters, since putting this ahead of a body moves
  // the expected error down by one line.
  const std::string key = "<key id=\"k\" for=\"node\" attr.type=\"int\"/>\n";
  struct Case {
    const char *name;
    std::string doc;
    int line;
    const char *message;
  } cases[] = {
      {"hyperedge", graphml("", "<graph>\n<node id=\"a\"/>\n<hyperedge><endpoint node=\"a\"/></hyperedge>\n</graph>\n"),
       5, "hyperedges are not supported"},
      {"undeclared key", graphml("", "<graph>\n<node id=\"a\">\n<data key=\"nope\">1</data></node>\n</graph>\n"), 5,
       "the key 'nope' is not declared"},
      {"duplicate node id", graphml("", "<graph>\n<node id=\"a\"/>\n<node id=\"a\"/>\n</graph>\n"), 5,
       "the node id 'a' is declared twice"},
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
      {"unknown attr.type", graphml("<key id=\"k\" for=\"node\" attr.type=\"date\"/>\n", ""), 3,
       "the attr.type 'date'"},
      {"graph in an edge",
       graphml("", "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"a\">\n<graph/></edge>\n</graph>\n"), 6,
       "a graph nested in an edge"},
      {"locator", graphml("", "<graph>\n<node id=\"a\">\n<locator href=\"x.graphml\"/></node>\n</graph>\n"), 5,
       "<locator>"},
      {"two top-level graphs", graphml("", "<graph/>\n<graph/>\n"), 4, "more than one top-level graph"},
      {"not GraphML", "<?xml version=\"1.0\"?>\n<html/>\n", 2, "the document is not GraphML"},
      {"empty", "", 1, "the document holds no root element"},
      {"a prolog alone", "<?xml version=\"1.0\"?>\n<!-- no graph -->\n", 3, "the document holds no root element"},
      {"nested port", graphml("", "<graph>\n<node id=\"a\">\n<port name=\"p\"><port name=\"q\"/></port></node>\n</graph>\n"),
       5, "nested ports are not supported"},
      {"data in a port",
       graphml(key, "<graph>\n<node id=\"a\">\n<port name=\"p\"><data key=\"k\">1</data></port></node>\n</graph>\n"), 6,
       "data on a port is not supported"},
      {"other root namespace", "<?xml version=\"1.0\"?>\n<graphml xmlns=\"urn:example:other\"/>\n", 2,
       "the namespace \"urn:example:other\""},
      {"XML in a typed key",
       graphml(key, "<graph>\n<node id=\"a\">\n<data key=\"k\"><b>1</b></data></node>\n</graph>\n"), 6,
       "holds XML elements, but its attr.type is 'int'"},
      {"undefined entity", graphml("", "<graph>\n<node id=\"&nope;\"/>\n</graph>\n"), 4,
       "the entity \"nope\" is not defined"},
      {"external entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>\n"
       "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n<graph>\n<node id=\"a\"><desc>&ext;</desc></node>\n"
       "</graph>\n</graphml>\n",
       5, "the entity \"ext\" stands for \"file:///etc/hostname\", outside the document"},
      {"bad byte", graphml("", "<graph>\n<node id=\"a\"/>\n<node id=\"b\xff\"/>\n</graph>\n"), 5,
       "the byte 0xFF is not part of a valid character"},
      {"control character", graphml("", "<graph>\n<node id=\"a\x01\"/>\n</graph>\n"), 4,
       "the control character 0x01 is not allowed"},
      {"unknown vector type", graphml("<key id=\"k\" for=\"node\" attr.type=\"vector_date\"/>\n", ""), 3,
       "the attr.type 'vector_date'"},
      {"parameter entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [<!ENTITY % pe \"x\">]>\n<graphml/>\n", 2,
       "parameter entities are not supported"},
      {"entities expanding far beyond the document", laughs(), 3, "expand to far more text than the document holds"},
      {"document cut short",
       "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n<graph>\n<node id=\"a\"/>", 4,
       "the document ends before its root element is closed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The result is dropped on purpose: reaching the next statement means that no exception
      // came, and that is the failure.
      readDoc(c.doc);
      ADD_FAILURE() << "read without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_EQ(c.line, e.line()) << e.what();
      // Columns count from 1, so a 0 would mean that the place was not filled in. The exact column
      // is left open.
      EXPECT_GT(e.column(), 0) << e.what();
      // Looks for a part of the message only. The case with an empty text accepts whatever wording
      // comes, because an empty string is found in any string.
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
      EXPECT_EQ(0u, std::string(e.what()).rfind("line " + std::to_string(c.line) + ", column ", 0)) << e.what();
    }
  }
}

// Descriptions and elements of a foreign namespace outside data must neither fail nor leave nodes
// behind. The description inside the key stands before its default and must not hide it.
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
  // The node has no data, so 4 can come only from the key's default.
  EXPECT_EQ("4", property(*g, "k")->getNodeStringValue(kvr::node(0)));
}

// Ports and the attributes of an edge's ends have no place of their own in the host, so they are
// kept in properties named graphml.something. Edge ids may repeat, whereas a repeated node id is
// refused.
TEST(GraphMLReader, KeepsPortsEdgeDirectionsAndRepeatedEdgeIds) {
  // networkx writes a multigraph's edge keys as edge ids, which repeat.
  std::string body = R"(<graph edgedefault="undirected">
<node id="a"><port name="north"/><port name="south"><desc>below</desc></port></node>
<node id="b"/>
<edge id="0" source="a" target="b" sourceport="north" targetport="" directed="true"/>
<edge id="0" source="b" target="a" directed="False"/>
<edge id="1" source="a" target="b"/>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml("", body));
  ASSERT_EQ(3u, g->edgeCount());
  auto *ports = dynamic_cast<kvr::StringVectorProperty *>(property(*g, "graphml.ports"));
  ASSERT_NE(nullptr, ports);
  EXPECT_EQ((std::vector<std::string>{"north", "south"}), ports->getNodeValue(kvr::node(0)));
  // A node without ports has an empty list, the property's default.
  EXPECT_TRUE(ports->getNodeValue(kvr::node(1)).empty());
  // One row per property, with the values of edges 0, 1 and 2. The spelling "False" is kept as
  // "false". The third edge has no directed attribute and shows an empty text, so the graph's
  // edgedefault is not copied to it.
  struct Case {
    const char *property;
    const char *values[3];
  } cases[] = {{"kvrb.id", {"0", "0", "1"}},
               {"graphml.sourceport", {"north", "", ""}},
               {"graphml.targetport", {"", "", ""}},
               {"graphml.directed", {"true", "false", ""}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.property);
    kvr::PropertyInterface *p = property(*g, c.property);
    ASSERT_NE(nullptr, p);
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_EQ(c.values[i], p->getEdgeStringValue(kvr::edge(i))) << "edge " << i;
  }
}

// Covers names and ids that clash. The node key named weight comes first and keeps the name; the
// edge key has another type and gets weight@edge. The two label keys are both strings and share
// one property.
TEST(GraphMLReader, KeysOfOneNameKeepTheirOwnTypesWhereverDeclared) {
  // A node key and an edge key named alike but typed apart; an id used for
  // a node key and an edge key; a key declared inside the graph, after the
  // data that uses it.
  std::string keys = R"(
<key id="w" for="node" attr.name="weight" attr.type="int"/>
<key id="w2" for="edge" attr.name="weight" attr.type="double"/>
<key id="same" for="node" attr.name="name" attr.type="string"/>
<key id="same" for="edge" attr.name="kind" attr.type="string"/>
<key id="lbl" for="node" attr.name="label"/>
<key id="lbl2" for="edge" attr.name="label"/>
)";
  std::string body = R"(<graph>
<node id="a"><data key="w">3</data><data key="same">A</data><data key="late">7</data></node>
<node id="b"><data key="lbl">B</data></node>
<edge source="a" target="b"><data key="w2">0.5</data><data key="same">road</data><data key="lbl2">ab</data></edge>
<key id="late" for="node" attr.name="late" attr.type="long"/>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  // The last field picks the node to look at, since label has its value on node 1 while the others
  // have theirs on node 0. The id "same" leads to name on a node and to kind on an edge.
  struct Case {
    const char *name, *type, *nodeValue, *edgeValue;
    unsigned int n;
  } cases[] = {{"weight", "int", "3", "0", 0},          {"weight@edge", "double", "0", "0.5", 0},
               {"name", "string", "A", "", 0},          {"kind", "string", "", "road", 0},
               {"label", "string", "B", "ab", 1},       {"late", "long", "7", "0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::PropertyInterface *p = property(*g, c.name);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.type, p->getPropertyTypeName());
    EXPECT_EQ(c.nodeValue, p->getNodeStringValue(kvr::node(c.n)));
    EXPECT_EQ(c.edgeValue, p->getEdgeStringValue(kvr::edge(0)));
  }
}

// A property and an attribute may clash as well: a key for all gives values to graphs and to
// nodes, a key for graphs only to graphs. The data must not overwrite each other when both keys
// are named w.
TEST(GraphMLReader, AGraphKeyAndAKeyForAllOfOneNameKeepApart) {
  // Either declared first: each key's graph data has an attribute of its
  // own, and the written document gives each key its own value again.
  const char *graphKey = R"(<key id="g" for="graph" attr.name="w" attr.type="int"/>)";
  // This key has no for attribute and counts as a key for all, as the name w@all below shows.
  const char *allKey = R"(<key id="a" attr.name="w" attr.type="int"/>)";
  const std::string body = R"(<graph><data key="g">1</data><data key="a">2</data>
<node id="n"><data key="a">3</data></node></graph>)";
  // The key declared first keeps the plain name; the later one gets @ and its domain. With the
  // graph key first that makes w and w@all, with the other first w@graph and w.
  struct Case {
    bool graphFirst;
    const char *graphName, *allName;
  } cases[] = {{true, "w", "w@all"}, {false, "w@graph", "w"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.graphFirst ? "graph key first" : "key for all first");
    const std::string keys = c.graphFirst ? std::string(graphKey) + allKey : std::string(allKey) + graphKey;
    std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
    // Both start at 0, a value found in neither key's data, so a mix-up shows as a wrong number.
    int fromGraph = 0, fromAll = 0;
    EXPECT_TRUE(g->getAttribute(c.graphName, fromGraph));
    EXPECT_TRUE(g->getAttribute(c.allName, fromAll));
    EXPECT_EQ(1, fromGraph);
    EXPECT_EQ(2, fromAll);
    ASSERT_NE(nullptr, property(*g, c.allName));
    EXPECT_EQ("3", property(*g, c.allName)->getNodeStringValue(kvr::node(0)));
    // Writing the graph again must bring back the ids g and a with 1 and 2, so the changed names
    // stay inside the host and do not reach the document.
    const std::string back = writeDoc(*g);
    EXPECT_NE(std::string::npos, back.find(R"(<data key="g">1</data>)")) << back;
    EXPECT_NE(std::string::npos, back.find(R"(<data key="a">2</data>)")) << back;
  }
}

// Data whose key is for edges may stand on a node if a key for nodes has the same name and type;
// the value then goes to that key's property. On an edge the same key works as usual.
TEST(GraphMLReader, DataOfAnEdgeKeyOnANodeGoesToTheNodeKeyOfItsName) {
  // As in networkx's yFiles test file: networkx reads data by the key's
  // name whatever its `for`. Declared first, or after the data that uses it.
  const std::string nodeKey = R"(<key id="d5" for="node" attr.name="description" attr.type="string"/>)";
  const std::string edgeKey = R"(<key id="d9" for="edge" attr.name="description" attr.type="string"/>)";
  const std::string data = R"(<node id="n0"><data key="d9">from an edge key</data></node>
<node id="n1"><data key="d5">own</data></node><edge source="n0" target="n1"><data key="d9">e</data></edge>)";
  // In the late case the edge key stands after the data that name it, so the reader has to settle
  // the key and the fallback to the node key afterwards.
  struct Case {
    const char *name;
    std::string doc;
  } cases[] = {{"declared first", graphml(nodeKey + edgeKey, "<graph>" + data + "</graph>")},
               {"declared late", graphml(nodeKey, "<graph>" + data + edgeKey + "</graph>")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = readDoc(c.doc);
    kvr::PropertyInterface *p = property(*g, "description");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("from an edge key", p->getNodeStringValue(kvr::node(0)));
    EXPECT_EQ("own", p->getNodeStringValue(kvr::node(1)));
    EXPECT_EQ("e", p->getEdgeStringValue(kvr::edge(0)));
  }
  // Without a node key of that name and type it stays refused.
  for (const char *other : {R"(<key id="d5" for="node" attr.name="description" attr.type="int"/>)",
                            R"(<key id="d5" for="node" attr.name="about" attr.type="string"/>)",
                            R"(<key id="d5" for="graph" attr.name="description" attr.type="string"/>)"}) {
    SCOPED_TRACE(other);
    EXPECT_THROW(readDoc(graphml(other + edgeKey, "<graph>" + data + "</graph>")), kvrb::GraphMLError);
  }
}

// Vectors of floats, ints and booleans all become vectors of doubles, so a boolean item reads back
// as 1 or 0. A short becomes an int, and a python_object stays the text it was.
TEST(GraphMLReader, GraphToolTypesBecomeHostTypes) {
  // As graph-tool writes them: vectors apart by ", ", a ", " inside a string
  // item as ",\ ".
  std::string keys = R"(
<key id="k0" for="node" attr.name="vd" attr.type="vector_float"/>
<key id="k1" for="node" attr.name="vi" attr.type="vector_int"/>
<key id="k2" for="node" attr.name="vb" attr.type="vector_boolean"/>
<key id="k3" for="node" attr.name="vs" attr.type="vector_string"/>
<key id="k4" for="node" attr.name="sh" attr.type="short"/>
<key id="k5" for="node" attr.name="obj" attr.type="python_object"/>
)";
  // The string vector has three items: "a, b", where the backslash keeps the separator inside the
  // item, then c"d, then an empty one, because the text ends with a separator.
  std::string body = R"(<graph>
<node id="n0"><data key="k0">0, 0.5</data><data key="k1">1, -1</data><data key="k2">1, 0</data>
<data key="k3">a,\ b, c"d, </data><data key="k4">-3</data><data key="k5">[1, 2]</data></node>
<node id="n1"><data key="k0"></data></node>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  // The values are the host's printed form. It quotes string items and escapes a quote within
  // them, which is why c"d appears with a backslash.
  struct Case {
    const char *name, *type, *value;
  } cases[] = {{"vd", "vector<double>", "(0, 0.5)"},          {"vi", "vector<double>", "(1, -1)"},
               {"vb", "vector<double>", "(1, 0)"},            {"vs", "vector<string>", R"(("a, b", "c\"d", ""))"},
               {"sh", "int", "-3"},                           {"obj", "string", "[1, 2]"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::PropertyInterface *p = property(*g, c.name);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.type, p->getPropertyTypeName());
    EXPECT_EQ(c.value, p->getNodeStringValue(kvr::node(0)));
  }
  // Data without text mean a vector of no items, not one empty item and not an error.
  EXPECT_EQ("()", property(*g, "vd")->getNodeStringValue(kvr::node(1)));
}

// The hexadecimal form stands for a double exactly, so the comparisons below allow no tolerance.
TEST(GraphMLReader, HexadecimalFloatsReadAsTheDoublesTheyAre) {
  // graph-tool's collection files write doubles in hexadecimal, scalars,
  // vectors and defaults alike.
  std::string keys = R"(
<key id="k0" for="node" attr.name="d" attr.type="double"><default>0x1p-1</default></key>
<key id="k1" for="node" attr.name="v" attr.type="vector_double"/>
<key id="k2" for="graph" attr.name="g" attr.type="long double"/>
)";
  // Upper-case X and P and the spaces around the number must be accepted: -0X1.8P+1 is -1.5 times
  // 2, so -3. The vector mixes hexadecimal items with the decimal 2.
  std::string body = R"(<graph><data key="k2"> -0X1.8P+1 </data>
<node id="n0"><data key="k0">0x1.4d5a39b79c8a4p+7</data><data key="k1">-0x1.c8415c885bbep-3, 0x1p+0, 2</data></node>
<node id="n1"><data key="k0">-0x0p+0</data></node>
</graph>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(graphml(keys, body));
  auto *d = dynamic_cast<kvr::DoubleProperty *>(property(*g, "d"));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(0x1.4d5a39b79c8a4p+7, d->getNodeValue(kvr::node(0)));
  // The sign bit has to be asked for, because -0.0 compares equal to 0.0 and a lost sign would
  // pass an equality check.
  EXPECT_TRUE(std::signbit(d->getNodeValue(kvr::node(1)))) << "-0x0p+0 is -0";
  // 0x1p-1 is 1 times 2 to the power -1, so 0.5; a default goes through the same notation as a
  // value.
  EXPECT_EQ(0.5, d->getNodeDefaultValue());
  auto *v = dynamic_cast<kvr::DoubleVectorProperty *>(property(*g, "v"));
  ASSERT_NE(nullptr, v);
  EXPECT_EQ((std::vector<double>{-0x1.c8415c885bbep-3, 1, 2}), v->getNodeValue(kvr::node(0)));
  double gv = 0;
  ASSERT_TRUE(g->getAttribute("g", gv));
  EXPECT_EQ(-3.0, gv);
  // What is no hexadecimal float stays refused.
  for (const char *bad : {"0x", "0xg", "0x1p", "0x-1", "0xinf", "1x2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(readDoc(graphml(keys, std::string("<graph><node id=\"n\"><data key=\"k0\">") + bad +
                                           "</data></node></graph>")),
                 kvrb::GraphMLError);
  }
}

// One value serves twice: its XML is stored as text for writing it back, and the graphics in it
// fill the host's view properties. The keys have no attr.name, so their properties are named d6
// and d9.
TEST(GraphMLReader, ElementContentIsKeptAsXmlAndDrawsTheView) {
  // yEd style: graphics in another namespace, declared on the root.
  std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:y="http://www.yworks.com/xml/graphml" xmlns:u="urn:unused">
<key id="d6" for="node" yfiles.type="nodegraphics"/>
<key id="d9" for="edge" yfiles.type="edgegraphics"/>
<graph id="G" edgedefault="directed">
<node id="n0"><data key="d6"><y:ShapeNode><y:Geometry height="30.0" width="40.0" x="10.0" y="20.0"/><y:Fill color="#FF8000" transparent="false"/><y:NodeLabel visible="true">Start &amp; <![CDATA[<go>]]></y:NodeLabel><x:any xmlns:x="urn:x" x:flag="1"/></y:ShapeNode></data></node>
<node id="n1"><data key="d6"/></node>
<edge source="n0" target="n1"><data key="d9"><y:PolyLineEdge><y:Path sx="0" sy="0"><y:Point x="5" y="6"/></y:Path><y:LineStyle color="#0000FF"/></y:PolyLineEdge></data></edge>
</graph>
</graphml>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(doc);
  kvr::PropertyInterface *shapes = property(*g, "d6");
  ASSERT_NE(nullptr, shapes);
  // The stored text keeps the escaped ampersand and the CDATA section as they were. The x prefix
  // is declared inside the content and so appears in it; the y prefix, declared on the root, is
  // not added.
  EXPECT_EQ("<y:ShapeNode><y:Geometry height=\"30.0\" width=\"40.0\" x=\"10.0\" y=\"20.0\"/><y:Fill color=\"#FF8000\" "
            "transparent=\"false\"/><y:NodeLabel visible=\"true\">Start &amp; <![CDATA[<go>]]></y:NodeLabel><x:any "
            "xmlns:x=\"urn:x\" x:flag=\"1\"/></y:ShapeNode>",
            shapes->getNodeStringValue(kvr::node(0)));
  // An empty data element gives an empty text and not an error, although the key holds XML
  // elsewhere.
  EXPECT_EQ("", shapes->getNodeStringValue(kvr::node(1)));
  // The geometry gives a corner and a size, the host a centre: 10 + 40 / 2 is 30 and 20 + 30 / 2
  // is 35.
  EXPECT_EQ("(30,35,0)", property(*g, "viewLayout")->getNodeStringValue(kvr::node(0)));
  EXPECT_EQ("(40,30,1)", property(*g, "viewSize")->getNodeStringValue(kvr::node(0)));
  EXPECT_EQ("(255,128,0,255)", property(*g, "viewColor")->getNodeStringValue(kvr::node(0)));
  // Here the entity is resolved and the CDATA markup is gone, unlike in the stored XML, because
  // the label is meant to be shown.
  EXPECT_EQ("Start & <go>", property(*g, "viewLabel")->getNodeStringValue(kvr::node(0)));
  // The one point on the path becomes the edge's one bend, with 0 as its third coordinate. The
  // path's sx and sy add no bend.
  EXPECT_EQ("((5,6,0))", property(*g, "viewLayout")->getEdgeStringValue(kvr::edge(0)));
  EXPECT_EQ("(0,0,255,255)", property(*g, "viewColor")->getEdgeStringValue(kvr::edge(0)));
}

namespace {

// Gets the record of one key from the set kept in the root graph's attributes, itself a set of
// sets. The kinds are checked at both levels before the untyped value pointers are cast. The
// reference leads into data reached through the graph, so use it only while the graph lives.
const kvr::DataSet &keyEntry(const kvr::Graph &g, const std::string &id) {
  // Static, so that the reference returned after a failure stays valid and the caller's checks can
  // go on against an empty set.
  static const kvr::DataSet none;
  const kvr::DataType *d = g.getAttributes().getData("graphml.keys");
  if (d == nullptr || kvrb::attributeKind(*d) != kvrb::AttributeKind::Set) {
    ADD_FAILURE() << "no graphml.keys";
    return none;
  }
  const kvr::DataType *entry = static_cast<const kvr::DataSet *>(d->value)->getData(id);
  if (entry == nullptr || kvrb::attributeKind(*entry) != kvrb::AttributeKind::Set) {
    ADD_FAILURE() << "no entry " << id;
    return none;
  }
  return *static_cast<const kvr::DataSet *>(entry->value);
}

/// The elements at the default of a property that had a value all the same.
std::vector<unsigned int> presentAtDefault(const kvr::Graph &g, const std::string &name, kvrb::identity::Side side) {
  // The list means something only in the DefaultsListed form, so the form is checked before the
  // positions are handed back.
  const kvrb::identity::Presence p = kvrb::identity::presence(g, name, side);
  EXPECT_EQ(kvrb::identity::Presence::Form::DefaultsListed, p.form);
  return p.listed;
}

// The type has to be given by the caller, as in field<bool>. A missing field is recorded as a
// failure and gives an empty or zero value, because the variable is value-initialised.
template <typename T> T field(const kvr::DataSet &entry, const std::string &name) {
  T v{};
  EXPECT_TRUE(entry.get(name, v)) << "no field " << name;
  return v;
}

} // namespace

// Checks the notes kept beside the values: namespaces, ids, unknown attributes, and one record per
// key under graphml.keys. Without them, a document written from the hierarchy could not tell, for
// instance, an explicit value from a default.
TEST(GraphMLReader, RecordsWhatTheWriterNeedsToGiveTheDocumentBack) {
  std::string doc = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:y="http://www.yworks.com/xml/graphml"
  xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="urn:a a.xsd">
<key id="d0" for="node" yfiles.type="nodegraphics"/>
<key id="d1" for="node" attr.name="graphml.id" attr.type="string"/>
<key id="d2" for="edge" attr.name="weight" attr.type="double"/>
<key id="d2" for="node" attr.name="weight" attr.type="float"><default>1</default></key>
<key id="d3" for="graph" attr.name="title" attr.type="string"><default>untitled</default></key>
<key id="x" for="node" attr.name="x" attr.type="float"/>
<key id="y" for="node" attr.name="y" attr.type="float"/>
<key id="r" for="graphml" yfiles.type="resources"/>
<data key="r">shared</data>
<graph id="G" edgedefault="undirected" parse.order="nodesfirst">
<data key="d3">top</data>
<node id="a" yfiles.foldertype="group"><data key="d0"><y:ShapeNode/></data><data key="d1">mine</data>
<data key="d2">1</data><data key="x">-2</data><data key="y">0.5</data>
<graph id="inner" edgedefault="directed"/></node>
<node id="b"/>
<edge source="a" target="b" kind="road"><data key="d2">0</data></edge>
</graph>
</graphml>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(doc);
  // The key d1 asks for the name graphml.id and gets user:graphml.id instead, which keeps names of
  // that kind apart from the reader's own properties.
  EXPECT_EQ("a", property(*g, "kvrb.id")->getNodeStringValue(kvr::node(0))) << "a user key never takes the ids";
  EXPECT_EQ("mine", property(*g, "user:graphml.id")->getNodeStringValue(kvr::node(0)));
  std::string text;
  EXPECT_TRUE(g->getAttribute("graphml.xmlns", text));
  // The default namespace is left out, and the others keep their order and spelling. The schema
  // location is not among them but has an attribute of its own.
  EXPECT_EQ("xmlns:y=\"http://www.yworks.com/xml/graphml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
            text);
  EXPECT_TRUE(g->getAttribute("graphml.schemaLocation", text));
  EXPECT_EQ("urn:a a.xsd", text);
  EXPECT_TRUE(g->getAttribute("kvrb.id", text));
  EXPECT_EQ("G", text);
  EXPECT_TRUE(g->getAttribute("graphml.extra", text));
  // XML attributes that GraphML does not define are kept as text, ready to be put back into a tag.
  // That applies to the graph here and to the node and the edge below.
  EXPECT_EQ("parse.order=\"nodesfirst\"", text);
  EXPECT_EQ("yfiles.foldertype=\"group\"", property(*g, "graphml.extra")->getNodeStringValue(kvr::node(0)));
  EXPECT_EQ("kind=\"road\"", property(*g, "graphml.extra")->getEdgeStringValue(kvr::edge(0)));
  kvr::Graph *inner = children(*g).at(0);
  EXPECT_TRUE(inner->getAttribute("kvrb.id", text));
  EXPECT_EQ("inner", text);
  // The nested graph's direction is recorded on itself; the root of this document says undirected.
  EXPECT_TRUE(inner->getAttribute("kvrb.edgedefault", text));
  EXPECT_EQ("directed", text);

  const kvr::DataSet &shapes = keyEntry(*g, "d0");
  EXPECT_EQ("node", field<std::string>(shapes, "for"));
  // What the key did not declare is absent from its record rather than stored as an empty text, so
  // the two can be told apart.
  EXPECT_FALSE(shapes.exists("attr.name"));
  EXPECT_FALSE(shapes.exists("attr.type"));
  EXPECT_EQ("d0", field<std::string>(shapes, "property"));
  EXPECT_TRUE(field<bool>(shapes, "xml"));
  EXPECT_EQ("yfiles.type=\"nodegraphics\"", field<std::string>(shapes, "extra"));
  // Only the y prefix, which the content uses, is recorded for this key; the root's xsi
  // declaration is not.
  EXPECT_EQ("xmlns:y=\"http://www.yworks.com/xml/graphml\"", field<std::string>(shapes, "xmlns"));

  EXPECT_EQ("user:graphml.id", field<std::string>(keyEntry(*g, "d1"), "property"));
  // One id for an edge key and a node key; the explicit values equal to
  // the defaults are listed.
  const kvr::DataSet &edgeWeight = keyEntry(*g, "d2"), &nodeWeight = keyEntry(*g, "d2@node");
  EXPECT_EQ("weight", field<std::string>(edgeWeight, "property"));
  // The edge's explicit 0 equals the default of a double, so the value alone would not show that
  // the document had it; the list names edge 0.
  EXPECT_EQ((std::vector<unsigned int>{0}), presentAtDefault(*g, "weight", kvrb::identity::Side::Edges));
  EXPECT_EQ("weight", field<std::string>(nodeWeight, "property")) << "one double property for nodes and edges";
  // The host property is of doubles for both keys, so the declared type float survives only in the
  // record.
  EXPECT_EQ("float", field<std::string>(nodeWeight, "attr.type"));
  EXPECT_EQ("1", field<std::string>(nodeWeight, "default"));
  // Node a states 1, the default, while b states nothing. Both read as 1, and only a, position 0,
  // is listed.
  EXPECT_EQ((std::vector<unsigned int>{0}), presentAtDefault(*g, "weight", kvrb::identity::Side::Nodes));
  // The order of the data: a's d0, d1, d2 one after the other put d1 after
  // d0 and the node key d2 after d1; the rest go by declaration. r's data
  // stood before <graph>.
  struct Order {
    const char *entry;
    int order;
  } orders[] = {{"d0", 0}, {"d1", 1}, {"d2", 2}, {"d2@node", 3}, {"d3", 4}, {"x", 5}, {"y", 6}, {"r", 7}};
  for (const Order &o : orders)
    EXPECT_EQ(o.order, field<int>(keyEntry(*g, o.entry), "data order")) << o.entry;
  // Only the key whose data stood ahead of the graph carries this mark; for d3, whose data are
  // inside the graph, the field does not exist at all.
  EXPECT_TRUE(field<bool>(keyEntry(*g, "r"), "before graph"));
  EXPECT_FALSE(keyEntry(*g, "d3").exists("before graph"));
  const kvr::DataSet &title = keyEntry(*g, "d3");
  // A graph key is recorded with an attribute's name, where node and edge keys are recorded with a
  // property's.
  EXPECT_EQ("title", field<std::string>(title, "attribute"));
  // The inner graph has no title data and gets "untitled" from the default. Its id is noted, so
  // that the filled-in value can be told from one in the document.
  EXPECT_EQ(std::to_string(inner->getId()), field<std::string>(title, "defaulted graphs"));

  // Gephi's x and y draw the nodes, and are listed as made by the reader.
  EXPECT_EQ("(-2,0.5,0)", property(*g, "viewLayout")->getNodeStringValue(kvr::node(0)));
  EXPECT_TRUE(g->getAttribute("graphml.derived", text));
  EXPECT_EQ("viewLayout", text);
}

// The same small document in three guises: under the older namespace, without one, and with a
// prefix on each tag. The value 5 must arrive in all of them.
TEST(GraphMLReader, ReadsTheOlderNamespaceNoneAndAPrefix) {
  const std::string inner = "<key id=\"k\" for=\"node\" attr.type=\"int\"/><graph><node id=\"a\"><data key=\"k\">5</data>"
                            "</node></graph>";
  const std::string docs[] = {
      "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns/graphml\">" + inner + "</graphml>",
      "<graphml>" + inner + "</graphml>",
      "<g:graphml xmlns:g=\"http://graphml.graphdrawing.org/xmlns\"><g:key id=\"k\" for=\"node\" attr.type=\"int\"/>"
      "<g:graph><g:node id=\"a\"><g:data key=\"k\">5</g:data></g:node></g:graph></g:graphml>",
  };
  for (const std::string &doc : docs) {
    SCOPED_TRACE(doc);
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    EXPECT_EQ("5", property(*g, "k")->getNodeStringValue(kvr::node(0)));
  }
}

// The type of an untyped key's property is text either way, but what the text means depends on
// whether any of its values holds XML. That may be known only after earlier values were read.
TEST(GraphMLReader, KeysHoldingXmlLaterOrDeclaredLateKeepTheirContent) {
  // The first value is plain text; once XML comes, the text becomes
  // character data. The second key is declared after its XML data.
  std::string doc = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:s="urn:svg">
<key id="g" for="node"/>
<graph>
<node id="a"><data key="g">a &amp; b</data><data key="late"><s:svg s:w="1"/></data></node>
<node id="b"><data key="g"><s:rect/></data></node>
</graph>
<key id="late" for="node"><default><s:none/></default></key>
</graphml>
)";
  std::unique_ptr<kvr::Graph> g = readDoc(doc);
  kvr::PropertyInterface *p = property(*g, "g");
  // Read as plain text this value was "a & b". Since another value of the key holds XML, it is
  // escaped again, so that both values are pieces of XML.
  EXPECT_EQ("a &amp; b", p->getNodeStringValue(kvr::node(0)));
  EXPECT_EQ("<s:rect/>", p->getNodeStringValue(kvr::node(1)));
  kvr::PropertyInterface *late = property(*g, "late");
  EXPECT_EQ("<s:svg s:w=\"1\"/>", late->getNodeStringValue(kvr::node(0)));
  // Node b has no data for this key, so the default applies, even though the key comes after the
  // whole graph and its default is XML itself.
  EXPECT_EQ("<s:none/>", late->getNodeStringValue(kvr::node(1)));
  for (const char *id : {"g", "late"}) {
    SCOPED_TRACE(id);
    const kvr::DataSet &entry = keyEntry(*g, id);
    EXPECT_TRUE(field<bool>(entry, "xml"));
    // The prefix s is declared on the root only, so the pieces cannot stand alone; each key's
    // record keeps the declaration they need.
    EXPECT_EQ("xmlns:s=\"urn:svg\"", field<std::string>(entry, "xmlns"));
  }
}

TEST(GraphMLReader, TheElementBudgetBoundsWhatADocumentMakes) {
  // Runs that cost one each are a shortcut.
  kvr::FastPathsScope shortcuts(true);
  // Each node and graph counts once, and a nested graph's nodes, one run of
  // ids, once more: 20 nodes, 20 nested graphs and the 19 that hold nodes.
  // Memberships given by data count one each as they come, and each graph
  // then what the host holds for them: 3 nodes in 2 subgraphs each, and
  // each subgraph one run.
  std::string nested = "<graph>";
  // Opens 20 nodes, each with a graph inside, and the next loop closes them. The graph in n19
  // holds nothing, which is why only 19 graphs add a run of nodes.
  for (int i = 0; i < 20; ++i)
    nested += "<node id=\"n" + std::to_string(i) + "\"><graph>";
  for (int i = 0; i < 20; ++i)
    nested += "</graph></node>";
  nested += "</graph>\n";
  // The graph's data name the subgraphs 1 and 2, and each node's data put it into both. The cost
  // is 3 nodes, 6 memberships as they come and 2 runs at the end, 11 in all.
  const std::string flat = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:kvrb="urn:x-kvrb:graphml">
<key id="h" for="graph" attr.name="kvrb.hierarchy" kvrb:type="hierarchy"/>
<key id="m" for="node" attr.name="kvrb.subgraphs" kvrb:type="subgraphs"/>
<graph><data key="h">1:0 2:0</data>
<node id="a"><data key="m">1 2</data></node><node id="b"><data key="m">1 2</data></node>
<node id="c"><data key="m">1 2</data></node>
</graph>
</graphml>
)";
  struct Case {
    const char *name;
    std::string doc;
    std::uint64_t cost;
    unsigned int nodes;
  } cases[] = {
      {"nested", graphml("", nested), 20 + 20 + 19, 20},
      {"memberships by data", flat, 3 + 6 + 2, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string &doc = c.doc;
    kvr::ReadOptions options;
    // With nothing granted per byte, the budget is exactly baseElements, whatever the length of
    // the document.
    options.elementsPerByte = 0;
    options.baseElements = c.cost;
    std::istringstream fits(doc);
    EXPECT_EQ(c.nodes, kvrb::readGraphML(fits, options)->nodeCount());
    // The lowest passing budget less one: 58 for the nested document and 10 for the flat one.
    // Together with the read above this pins the cost exactly.
    options.baseElements -= 1;
    // A stream of its own, because the first one has been read to its end.
    std::istringstream over(doc);
    try {
      kvrb::readGraphML(over, options);
      ADD_FAILURE() << "read past the budget";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("would make more than " + std::to_string(c.cost - 1) +
                                                               " nodes, edges and memberships"))
          << e.what();
    }
  }
}

// A value costs one element, whatever its element's id, and the host holds
// no more for it: keys with one value each on the last of many nodes, and a
// second value of each setting the default back (no value at all), read
// within a budget of exactly the nodes and the values, and not
// within one less.
TEST(GraphMLReader, ValuesCostByValuesNotByTheirIds) {
  // With one value per key the budget is 20000 + 50, so 20050; with two it is 20100. If a value
  // cost as much as the id of its node, 50 keys on the last node would need about a million.
  constexpr int NODES = 20000, KEYS = 50;
  struct Case {
    // A null back means that there is no second value. An empty string is different: it adds data
    // without text, which sets a string key to its default again.
    const char *name, *type, *value, *back;
    int values; // <data> per key
  } cases[] = {
      {"one value each on the last node", "double", "1.5", nullptr, 1},
      {"and the default again", "string", "x", "", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys, body = "<graph>\n", data;
    for (int k = 0; k < KEYS; ++k) {
      keys += "<key id=\"k" + std::to_string(k) + "\" for=\"node\" attr.name=\"k" + std::to_string(k) +
              "\" attr.type=\"" + c.type + "\"/>\n";
      data += "<data key=\"k" + std::to_string(k) + "\">" + c.value + "</data>";
      if (c.back != nullptr)
        data += "<data key=\"k" + std::to_string(k) + "\">" + c.back + "</data>";
    }
    // Stops one short of NODES, because the node called last makes up the number and has to come
    // after the others to have the highest id.
    for (int i = 0; i + 1 < NODES; ++i)
      body += "<node id=\"n" + std::to_string(i) + "\"/>";
    body += "\n<node id=\"last\">" + data + "</node>\n</graph>\n";
    const std::string doc = graphml(keys, body);
    kvr::ReadOptions options;
    options.elementsPerByte = 0;
    options.baseElements = NODES + std::uint64_t(KEYS) * c.values;
    std::istringstream fits(doc);
    std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(fits, options);
    // A value set back to the default must no longer count as a value in the host, although it was
    // paid for twice in the budget.
    const unsigned int valued = c.back != nullptr ? 0 : 1;
    EXPECT_EQ(valued, property(*g, "k0")->numberOfNonDefaultValuatedNodes());
    EXPECT_EQ(valued, property(*g, "k49")->numberOfNonDefaultValuatedNodes());
    options.baseElements -= 1;
    std::istringstream over(doc);
    EXPECT_THROW(kvrb::readGraphML(over, options), kvrb::GraphMLError);
  }
}

// A chain of nested graphs: every graph holds its subtree's nodes and edges,
// in document order, as one run each, so the host holds a few bytes per
// graph however deep the chain.
TEST(GraphMLReader, DeepChainsHoldTheirSubtreesAsRuns) {
  // Memberships held back and handed over as runs are a shortcut.
  kvr::FastPathsScope shortcuts(true);
  // Each level has two nodes and one edge, so the top graph holds 4000 nodes and 2000 edges, and
  // the deepest graph 2 nodes and 1 edge.
  constexpr unsigned int DEPTH = 2000;
  std::unique_ptr<kvr::Graph> g = readDoc(kvrbtest::chainDocument(DEPTH));
  EXPECT_EQ(2 * DEPTH, g->nodeCount());
  EXPECT_EQ(DEPTH, g->edgeCount());
  const kvr::Graph *at = g.get();
  std::size_t bytes = 0;
  for (unsigned int d = 0; d < DEPTH; ++d) {
    SCOPED_TRACE(testing::Message() << "depth " << d);
    // The caller owns the iterators. A null one means that the graph does not hold its members as
    // runs, so this has to be asserted before they are used.
    std::unique_ptr<kvr::Iterator<kvr::IdRun>> nodes(at->getNodeRunIterator()), edges(at->getEdgeRunIterator());
    ASSERT_TRUE(nodes != nullptr && edges != nullptr) << "held as runs";
    ASSERT_TRUE(nodes->hasNext() && edges->hasNext());
    const kvr::IdRun n = nodes->next(), e = edges->next();
    // A second run would mean that the subtree was split, and the check of first and count below
    // would then cover only a part of it.
    EXPECT_FALSE(nodes->hasNext() || edges->hasNext());
    // At depth d, two nodes for each graph further out come first. At depth 1 the run starts at 2
    // and has 3998 nodes; at depth 1999 it starts at 3998 and has 2.
    EXPECT_EQ(2 * d, n.first);
    EXPECT_EQ(2 * (DEPTH - d), n.count);
    // Edges are numbered from the inside out, so the runs of all graphs start at 0 and get shorter
    // with depth. The edge of the top graph itself is the last one, 1999, and joins nodes 0 and 1.
    EXPECT_EQ(0u, e.first);
    EXPECT_EQ(DEPTH - d, e.count);
    EXPECT_EQ(std::make_pair(kvr::node(2 * d), kvr::node(2 * d + 1)), g->getEdgeEnds(kvr::edge(DEPTH - 1 - d)));
    bytes += at->membershipBytes();
    std::vector<kvr::Graph *> inner = children(*at);
    // Each graph has exactly one inside it, except the last, where the walk ends.
    ASSERT_EQ(d + 1 < DEPTH ? 1u : 0u, inner.size());
    if (!inner.empty())
      at = inner[0];
  }
  // 128000 bytes for all 2000 graphs together. Listed one by one, the node ids alone would number
  // about four million.
  EXPECT_LT(bytes, 64u * DEPTH);
}

namespace {

// One node per line, named n0, n1 and so on, which lets a test work out the line of an error from
// the number of nodes before it.
std::string nodeLines(int count) {
  std::string nodes;
  for (int i = 0; i < count; ++i)
    nodes += "<node id=\"n" + std::to_string(i) + "\"/>\n";
  return nodes;
}

/// Small stretches, so that a document of a few hundred kilobytes is cut
/// into dozens read side by side.
constexpr std::size_t SMALL_STRETCHES = 4096;

// The stretch size decides how the document is cut. The tests below pass 0 to get the reading by
// one parser that the others are compared with.
std::unique_ptr<kvr::Graph> readInStretches(std::istream &in, std::size_t stretchBytes) {
  kvr::ReadOptions options;
  options.stretchBytes = stretchBytes;
  return kvrb::readGraphML(in, options);
}

std::unique_ptr<kvr::Graph> readInStretches(const std::string &doc, std::size_t stretchBytes) {
  std::istringstream in(doc);
  return readInStretches(in, stretchBytes);
}

} // namespace

TEST(GraphMLReader, ErrorsFarIntoALargeDocumentNameTheirPlace) {
  // Far past the first batches the parsing thread hands over: an error of
  // the handler (a duplicate id) and one of the XML (a bad byte).
  const std::string nodes = nodeLines(30000);
  struct Case {
    const char *name, *extra, *message;
  } cases[] = {{"duplicate id", "<node id=\"n7\"/>\n", "the node id 'n7' is declared twice"},
               {"bad byte", "<node id=\"\xC3\x28\"/>\n", "the byte 0xC3 is not part of a valid character"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The same nodes follow the error, so they repeat ids as well. The error reported must still
      // be the first in the document and not one of these later duplicates.
      readDoc(graphml("", "<graph>\n" + nodes + c.extra + nodes + "</graph>\n"));
      ADD_FAILURE() << "read without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_EQ(30004, e.line()) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

TEST(GraphMLReader, ErrorsInStretchesReadSideBySideAreWhereOneParserFindsThem) {
  // The later nodes repeat ids from the first lot, so they hold errors of their own, in stretches
  // that may be read before the first error is known.
  const std::string nodes = nodeLines(5000), after = nodeLines(1000); // about 27 small stretches
  struct Case {
    const char *name, *extra, *message;
  } cases[] = {{"duplicate id", "<node id=\"n7\"/>\n", "the node id 'n7' is declared twice"},
               {"bad byte", "<node id=\"\xC3\x28\"/>\n", "the byte 0xC3 is not part of a valid character"},
               {"mismatched end tag", "<node id=\"x\"></edge>\n", "this end tag does not match"},
               {"undefined entity", "<node id=\"&nope;\"/>\n", "the entity \"nope\" is not defined"},
               {"text", "stray\n", "text is not expected here"},
               {"cut short", nullptr, "the document ends before its root element is closed"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = graphml("", "<graph>\n" + nodes + (c.extra != nullptr ? c.extra + after + "</graph>\n" : ""));
    // Cuts off the closing root tag and its line break, which graphml() puts at the end. The graph
    // tag was already left open, so the document ends right after a node.
    if (c.extra == nullptr)
      doc.resize(doc.size() - std::string("</graphml>\n").size());
    std::string messages[2];
    // 0 gives the reading by one parser, the other value the reading in stretches; each leaves its
    // message in its own slot.
    for (std::size_t stretch : {std::size_t(0), SMALL_STRETCHES}) {
      try {
        readInStretches(doc, stretch);
        ADD_FAILURE() << "read without complaint";
      } catch (const kvrb::GraphMLError &e) {
        // The inserted line comes after 5000 nodes. A place counted from the start of a stretch
        // instead of the document would be far smaller.
        EXPECT_LT(5000, e.line()) << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        messages[stretch != 0] = e.what();
      }
    }
    // The whole text has to agree, line and column included, not just the part looked for above.
    EXPECT_EQ(messages[0], messages[1]);
  }
}

TEST(GraphMLReader, AFailingInputIsAnErrorWhereverItFails) {
  const std::string doc = graphml("", "<graph>\n" + nodeLines(5000) + "</graph>\n");
  // The input fails in the first stretch, in the middle, and ten characters before the end, inside
  // the closing root tag, where all the nodes have already been read.
  for (std::size_t limit : {std::size_t(1000), doc.size() / 2, doc.size() - 10}) {
    SCOPED_TRACE(limit);
    kvrbtest::BrokenInput buffer(doc, limit);
    std::istream in(&buffer);
    try {
      readInStretches(in, SMALL_STRETCHES);
      ADD_FAILURE() << "read without complaint";
    } catch (const kvrb::GraphMLError &e) {
      // An exact comparison: a failing input has no place in the document, so the message carries
      // no line and column, and it must not be taken for a document cut short.
      EXPECT_STREQ("the input could not be read", e.what());
    }
  }
}

TEST(GraphMLReader, StretchesReadSideBySideGiveWhatOneParserGives) {
  // The reader cuts a document where a line starts with a tag and checks
  // that each stretch ended inside the elements the next began in. Whatever
  // the cuts land on, the hierarchy must be what one parser makes of it.
  const std::string keys = "<key id=\"s\" for=\"node\" attr.name=\"score\" attr.type=\"double\"/>\n"
                           "<key id=\"t\" for=\"node\" attr.name=\"text\" attr.type=\"string\"/>\n"
                           "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
                           "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n";
  const int count = 1200;
  // Joins the texts made for 0 to n - 1, so that the bodies below can be put together from one
  // function per kind of line.
  auto lines = [](int n, const std::function<std::string(int)> &line) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += line(i);
    return out;
  };
  // The node spans three lines, so a cut may fall before the data or before the closing tag and
  // land inside an open element.
  auto node = [](int i) {
    return "    <node id=\"n" + std::to_string(i) + "\">\n      <data key=\"s\">" + std::to_string(i * 0.25) +
           "</data>\n    </node>\n";
  };
  // 7919 and 1200 have no common factor, so each node is the target of exactly one edge, mostly
  // far from its source: edge 1 goes to n719. Ends therefore lie in other stretches than their
  // edge.
  auto edge = [count](int i) {
    return "    <edge source=\"n" + std::to_string(i) + "\" target=\"n" + std::to_string((i * 7919) % count) +
           "\">\n      <data key=\"w\">" + std::to_string(i) + "</data>\n    </edge>\n";
  };
  const std::string nodes = lines(count, node), edges = lines(count, edge);
  // Lines that look like places to cut, in a comment and in a CDATA section.
  const std::string hidden = "    <!-- left out:\n" + lines(count, node) + "    -->\n";
  const std::string cdata = "    <node id=\"c\"><data key=\"t\"><![CDATA[\n" + lines(count, node) + "]]></data></node>\n";
  // Graphs nested in every 50th node, their nodes as indented as the root's.
  const std::string nested = lines(count, [&node](int i) {
    std::string out = node(i);
    // Of the 1200 nodes, 24 are followed by one with a graph of 30 nodes. With equal indentation
    // the look of a line does not tell whether a cut falls inside such a graph.
    if (i % 50 == 0) {
      out += "    <node id=\"h" + std::to_string(i) + "\"><graph edgedefault=\"directed\">\n";
      for (int j = 0; j < 30; ++j)
        out += "    <node id=\"h" + std::to_string(i) + "." + std::to_string(j) + "\"/>\n";
      out += "    </graph></node>\n";
    }
    return out;
  });
  // Kept XML over lines, its namespaces declared on <graph> and inside it.
  const std::string kept = lines(count, [](int i) {
    return "    <node id=\"n" + std::to_string(i) + "\"><data key=\"g\">\n      <q:shape q:x=\"" +
           std::to_string(i) + "\" xmlns:z=\"urn:z\">\n        <z:label>n&amp;" + std::to_string(i) +
           "</z:label>\n      </q:shape>\n    </data></node>\n";
  });
  // Turns each line feed into a carriage return and a line feed, so that the places to cut are
  // also tried with line ends of two characters.
  auto crlf = [](std::string s) {
    std::string out;
    for (char c : s)
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  // Each body goes between the same keys and graph tag. The second puts the edges first, so none
  // of their ends is declared yet when they are read.
  struct Case {
    const char *name;
    std::string body;
  } cases[] = {
      {"nodes then edges", nodes + edges},
      {"edges before their nodes", edges + nodes},
      {"CRLF line ends", crlf(nodes + edges)},
      {"cut-like lines in a comment and in CDATA", nodes + hidden + cdata + edges},
      {"nested graphs", nested + edges},
      {"kept XML", kept},
      {"unindented", nodeLines(8000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = graphml(keys, "<graph edgedefault=\"directed\" xmlns:q=\"urn:q\">\n" + c.body + "</graph>\n");
    // Compares the hierarchies as written documents, which covers structure, values and order at
    // once. A stretch size of 0 gives the side to compare with.
    EXPECT_EQ(writeDoc(*readInStretches(doc, 0)), writeDoc(*readInStretches(doc, SMALL_STRETCHES)));
  }
}
