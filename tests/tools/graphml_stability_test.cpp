//===- graphml_stability_test.cpp - what a GraphML round trip keeps -------===//
#include "FastPaths.h"
#include "GraphTestUtil.h"

#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kvrbtest::readDoc;
using kvrbtest::writeDoc;

// Reads GraphML text into a graph hierarchy, writes that back as text and checks what survives.
// readDoc and writeDoc carry the data each way. Where a round trip is checked for stability, the
// first written text is the baseline for the second, since the writer may lay a source document
// out differently. nodeDataKeys reduces written text to key ids per node, and snapshot turns a
// hierarchy into comparable text. Further checks cover the writer's choice of values to put out
// and the reader's budget for attributes made from key defaults.
TEST(GraphMLStability, TheSchemaLocationStaysWhateverSpaceItsNamespaceCarries) {
  struct Case {
    const char *name, *xsi;
  } cases[] = {
      {"plain", "http://www.w3.org/2001/XMLSchema-instance"},
      {"a space after it (SocNetV)", "http://www.w3.org/2001/XMLSchema-instance "},
      {"spaces around it", " http://www.w3.org/2001/XMLSchema-instance\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = std::string("<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/"
                                        "xmlns\" xmlns:xsi=\"") +
                            c.xsi + "\" xsi:schemaLocation=\"urn:a a.xsd\"><graph><node id=\"a\"/></graph></graphml>";
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    std::string schema;
    EXPECT_TRUE(g->getAttribute("graphml.schemaLocation", schema));
    EXPECT_EQ("urn:a a.xsd", schema);
    const std::string out = writeDoc(*g);
    EXPECT_NE(std::string::npos, out.find("xsi:schemaLocation=\"urn:a a.xsd\"")) << out;
    // The written text must be a fixed point. Comparing it with the source document would fail on
    // mere layout, so the second write is held against the first.
    std::unique_ptr<kvr::Graph> again = readDoc(out);
    EXPECT_EQ(out, writeDoc(*again));
  }
}

namespace {

/// The keys of the <data> of each node, in document order, as "n3: d0 d1".
std::vector<std::string> nodeDataKeys(const std::string &doc) {
  // This scans plain text and does not parse XML, so it relies on id being the first attribute of
  // a node and key the first of a data element, spelled with double quotes as the writer puts
  // them.
  std::vector<std::string> out;
  std::size_t at = 0;
  // The opening mark is 10 characters long, hence at + 10 for the start of the id; the data mark
  // below has 11.
  while ((at = doc.find("<node id=\"", at)) != std::string::npos) {
    const std::size_t idEnd = doc.find('"', at + 10);
    std::string line = doc.substr(at + 10, idEnd - at - 10) + ":";
    // A node's data end at the next node or at the end of the graph, whichever comes first. A mark
    // that is not found gives npos, the largest value, so it never wins the minimum. For a node
    // holding a nested graph, the first nested node is the bound.
    const std::size_t end = std::min(doc.find("<node id=\"", idEnd), doc.find("</graph>", idEnd));
    // When no data element is left, find gives npos, which is not below end, so the loop stops
    // without a separate test.
    for (std::size_t d = doc.find("<data key=\"", idEnd); d < end; d = doc.find("<data key=\"", d + 1))
      line += " " + doc.substr(d + 11, doc.find('"', d + 11) - d - 11);
    out.push_back(line);
    at = idEnd;
  }
  return out;
}

} // namespace

TEST(GraphMLWriter, FewValuesAndManyGoOutInKeyOrderWithTheirValues) {
  // "few" holds values on 2 of 64 nodes, "all" on every node, "nan" a NaN
  // beside a NaN default (no value of its own), "reset" a value set back
  // to the default: the first and the last two are looked up by their
  // values, "all" node by node; an element's data keep the keys' order.
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> nodes = g->addNodes(64);
  // The order in which these four are made decides their key ids: the expected strings below have
  // few as d0, all as d1 and nan as d2. Making them in another order would change those strings.
  auto *few = g->getLocalProperty<kvr::IntegerProperty>("few");
  auto *all = g->getLocalProperty<kvr::DoubleProperty>("all");
  auto *nan = g->getLocalProperty<kvr::DoubleProperty>("nan");
  auto *reset = g->getLocalProperty<kvr::StringProperty>("reset");
  // NaN is not equal to itself, so a plain comparison with the default would count all 64 nodes as
  // having a value of their own. The expected "n0: d1", without d2, rules that out.
  nan->setAllNodeValue(std::nan(""));
  for (kvr::node n : nodes)
    all->setNodeValue(n, n.id + 0.5);
  few->setNodeValue(nodes[3], 7);
  few->setNodeValue(nodes[40], -1);
  // Node 3 combines three cases: its own value in few, a NaN set by hand over a NaN default, and a
  // reset string. The first is written and the other two are not, which leaves "n3: d0 d1".
  nan->setNodeValue(nodes[3], std::nan(""));
  nan->setNodeValue(nodes[5], 2.0);
  reset->setNodeValue(nodes[3], "x");
  reset->setNodeValue(nodes[3], "");
  const std::string out = writeDoc(*g);
  std::vector<std::string> keys = nodeDataKeys(out);
  // The loop below indexes keys up to 63, so a wrong count has to end the test here.
  ASSERT_EQ(64u, keys.size()) << out;
  struct Case {
    unsigned int node;
    const char *keys;
  } cases[] = {{0, "n0: d1"}, {3, "n3: d0 d1"}, {5, "n5: d1 d2"}, {40, "n40: d0 d1"}, {63, "n63: d1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(c.keys, keys[c.node]);
  }
  std::unique_ptr<kvr::Graph> back = readDoc(out);
  EXPECT_EQ("7", back->getLocalProperty("few")->getNodeStringValue(kvr::node(3)));
  EXPECT_EQ("-1", back->getLocalProperty("few")->getNodeStringValue(kvr::node(40)));
  // Node 41 was given no value in few, so it reads as the default, which shows that the value of
  // its neighbour 40 stays on that node.
  EXPECT_EQ("0", back->getLocalProperty("few")->getNodeStringValue(kvr::node(41)));
  EXPECT_EQ("2", back->getLocalProperty("nan")->getNodeStringValue(kvr::node(5)));
  EXPECT_EQ("63.5", back->getLocalProperty("all")->getNodeStringValue(kvr::node(63)));
}

TEST(GraphMLReader, GraphKeyDefaultsAreChargedForEveryGraphTheyGoTo) {
  // The budgets count a nested graph's members as one run, a shortcut.
  kvr::FastPathsScope shortcuts(true);
  // 30 graph keys with a default and 30 graphs nested in a chain, one of
  // which gives a value of key k0: 899 attributes from the defaults, which
  // the budget pays for, at what the host holds for each, before it holds
  // them.
  const unsigned int keys = 30, graphs = 30;
  // The root is graph 0 of the 30, so the loops over g start at 1 and open and close 29 nested
  // graphs; the root's own end tag is added when doc is built.
  std::string keyText, body = "<graph>";
  for (unsigned int k = 0; k < keys; ++k)
    keyText += "<key id=\"k" + std::to_string(k) + "\" for=\"graph\" attr.name=\"a" + std::to_string(k) +
               "\" attr.type=\"string\"><default>none</default></key>\n";
  // Graph 5 has its own value for k0, so one of the 30 * 30 = 900 pairs of key and graph needs no
  // default, which leaves 899.
  for (unsigned int g = 1; g < graphs; ++g)
    body += "<node id=\"n" + std::to_string(g) + "\"><graph>" + (g == 5 ? "<data key=\"k0\">own</data>" : "");
  for (unsigned int g = 1; g < graphs; ++g)
    body += "</graph></node>";
  const std::string doc = kvrbtest::graphml(keyText, body + "</graph>\n");
  // A budget of 899 would do if an attribute cost one element, so its refusal shows the higher
  // charge. The third budget is one short of the full charge for 900 attributes; the last is 200
  // above that charge and is the one that reads.
  struct Case {
    std::uint64_t budget;
    bool reads;
  } cases[] = {{500, false},
               {keys * graphs - 1, false},
               {keys * graphs * kvr::MADE_ATTRIBUTE_ELEMENTS - 1, false},
               {keys * graphs * kvr::MADE_ATTRIBUTE_ELEMENTS + 200, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.budget);
    kvr::ReadOptions options;
    options.baseElements = c.budget;
    // With nothing granted per byte, the length of the document does not raise the limit, and
    // baseElements alone sets it.
    options.elementsPerByte = 0;
    std::istringstream in(doc);
    try {
      std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in, options);
      EXPECT_TRUE(c.reads) << "read past the budget";
      const kvr::Graph *deep = g.get();
      // After step d, deep is the graph that was built with g == d, so the check for 5 meets the
      // graph with its own value. The iterator goes at the end of each step, while g keeps the
      // whole chain alive.
      for (unsigned int d = 1; d < graphs; ++d) {
        std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(deep->getChildGraphs());
        ASSERT_TRUE(it->hasNext());
        deep = it->next();
        std::string v;
        EXPECT_TRUE(deep->getAttribute("a0", v));
        EXPECT_EQ(d == 5 ? "own" : "none", v);
        // The last key is checked too: the value given for k0 in graph 5 replaces the default of
        // that key and leaves those of the others.
        EXPECT_TRUE(deep->getAttribute("a29", v));
        EXPECT_EQ("none", v);
      }
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_FALSE(c.reads) << e.what();
      // The wording ties the failure to the budget; an error about malformed input would also land
      // here but not contain it.
      EXPECT_NE(std::string::npos, std::string(e.what()).find("would make")) << e.what();
    }
  }
}

namespace {

/// What the .kvrb of a hierarchy holds, as text: each graph's members,
/// its properties in order with every value, and its attributes in their
/// serialized form.
std::string snapshot(const kvr::Graph &g) {
  std::ostringstream out;
  out << "graph " << g.getId() << " nodes";
  for (unsigned int p : kvrbtest::nodePositions(g))
    out << ' ' << p;
  out << " edges";
  for (unsigned int p : kvrbtest::edgePositions(g))
    out << ' ' << p;
  out << '\n';
  // Elements are numbered over the root graph, also when g is a subgraph, so a node has the same
  // number in the text of each graph that holds it.
  kvrb::ElementIndex index(*g.getRootGraph());
  // Local properties are enough, because the recursion starts at the top and an inherited property
  // is printed with the graph that owns it.
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    out << "property " << p->getName() << ' ' << p->getPropertyTypeName() << " [" << p->getNodeDefaultStringValue()
        << "] [" << p->getEdgeDefaultStringValue() << "]\n";
    for (kvr::node n : index.nodes())
      if (g.isElement(n))
        out << "  n" << index.nodeIndex(n) << ' ' << p->getNodeStringValue(n) << '\n';
    for (kvr::edge e : index.edges())
      if (g.isElement(e))
        out << "  e" << index.edgeIndex(e) << ' ' << p->getEdgeStringValue(e) << '\n';
  }
  std::ostringstream attributes;
  kvr::DataSet::write(attributes, g.getAttributes());
  // The size goes first because the serialized form may itself contain line breaks, so it marks
  // where the attributes end.
  out << "attributes " << attributes.str().size() << ' ' << attributes.str() << '\n';
  // Children follow their parent in order, so a changed nesting or a changed order of subgraphs
  // shows up as a difference in the text.
  for (const kvr::Graph *c : kvrbtest::children(g))
    out << snapshot(*c);
  return out.str();
}

// The graphml element is left open, and each document built on this closes it. Documents that use
// kvrb:type need one more namespace and spell out their own head.
const std::string XML_HEAD = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";

} // namespace

// Read, written and read again, a document gives the same hierarchy (so the
// same .kvrb), and written again the same document.
TEST(GraphMLStability, ASecondRoundGivesWhatTheFirstGave) {
  // These sources make the order of properties hard to settle. In the first, node 1 gives d2
  // before d0 and node 2 gives d0 before d2, so no single order of properties fits both. Others
  // declare a key or a port after the place that uses it.
  struct Case {
    const char *name;
    std::string doc;
  } cases[] = {
      {"data in varying orders (OSMnx, Neo4j APOC)",
       XML_HEAD + "<key id=\"d0\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>\n"
                  "<key id=\"d1\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n"
                  "<key id=\"d2\" for=\"node\" attr.name=\"street_count\" attr.type=\"long\"/>\n"
                  "<key id=\"d3\" for=\"node\" attr.name=\"highway\" attr.type=\"string\"/>\n"
                  "<key id=\"e0\" for=\"edge\" attr.name=\"osmid\" attr.type=\"string\"/>\n"
                  "<key id=\"e1\" for=\"edge\" attr.name=\"length\" attr.type=\"double\"/>\n"
                  "<key id=\"e2\" for=\"edge\" attr.name=\"name\" attr.type=\"string\"/>\n<graph>\n"
                  "<node id=\"1\"><data key=\"d2\">3</data><data key=\"d1\">2.5</data><data key=\"d0\">1</data></node>\n"
                  "<node id=\"2\"><data key=\"d0\">2</data><data key=\"d3\">stop</data><data key=\"d2\">1</data>"
                  "<data key=\"d1\">3</data></node>\n"
                  "<node id=\"3\"><data key=\"d1\">4</data><data key=\"d0\">5</data></node>\n"
                  "<edge source=\"1\" target=\"2\"><data key=\"e2\">Main</data><data key=\"e1\">10</data>"
                  "<data key=\"e0\">7</data></edge>\n"
                  "<edge source=\"2\" target=\"3\"><data key=\"e0\">8</data><data key=\"e1\">4.5</data></edge>\n"
                  "</graph></graphml>\n"},
      {"ports after the nested graph (yFiles for HTML 3.0)",
       XML_HEAD + "<key id=\"d0\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n<graph edgedefault=\"directed\">"
                  "<node id=\"a\"><data key=\"d0\">1</data><graph id=\"a:\"><node id=\"a::b\"><port name=\"q\"/></node>"
                  "</graph><port name=\"p\"/></node><node id=\"c\"><port name=\"r\"/></node>"
                  "<edge source=\"a\" target=\"c\" sourceport=\"p\" targetport=\"r\"/></graph></graphml>\n"},
      {"keys after </graph>",
       XML_HEAD + "<key id=\"d0\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n<graph>"
                  "<node id=\"a\"><data key=\"d0\">1</data><data key=\"d1\">A</data></node>"
                  "<node id=\"b\"><data key=\"d1\">B</data><data key=\"d0\">2</data></node>"
                  "<edge source=\"a\" target=\"b\"><data key=\"e0\">3</data></edge></graph>\n"
                  "<key id=\"d1\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
                  "<key id=\"e0\" for=\"edge\" attr.name=\"w\" attr.type=\"int\"/>\n</graphml>\n"},
      {"a key declared after its data, between two others",
       XML_HEAD + "<key id=\"k0\" for=\"node\" attr.name=\"first\" attr.type=\"int\"/>\n"
                  "<key id=\"k2\" for=\"node\" attr.name=\"last\" attr.type=\"int\"/>\n<graph>"
                  "<node id=\"a\"><data key=\"k0\">1</data><data key=\"k1\">mid</data><data key=\"k2\">3</data></node>"
                  "<node id=\"b\"><data key=\"k0\">4</data><data key=\"k2\">6</data></node></graph>\n"
                  "<key id=\"k1\" for=\"node\" attr.name=\"middle\" attr.type=\"string\"/>\n</graphml>\n"},
      {"an edge-set key between two int keys",
       std::string("<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                   "xmlns:kvrb=\"urn:x-kvrb:graphml\">\n") +
           "<key id=\"i0\" for=\"edge\" attr.name=\"a\" attr.type=\"int\"/>\n"
           "<key id=\"s\" for=\"edge\" attr.name=\"meta\" attr.type=\"string\" kvrb:type=\"graph\"/>\n"
           "<key id=\"i1\" for=\"edge\" attr.name=\"b\" attr.type=\"int\"/>\n<graph>"
           "<node id=\"a\"/><node id=\"b\"/>"
           "<edge source=\"a\" target=\"b\"><data key=\"i1\">2</data><data key=\"i0\">1</data></edge>"
           "<edge source=\"b\" target=\"a\"><data key=\"i1\">5</data><data key=\"s\">(0)</data>"
           "<data key=\"i0\">4</data></edge></graph></graphml>\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> first = readDoc(c.doc);
    const std::string written = writeDoc(*first);
    std::unique_ptr<kvr::Graph> second = readDoc(written);
    const std::string again = writeDoc(*second);
    EXPECT_EQ(written, again);
    // Equal texts do not suffice: something the writer drops both times would leave them equal.
    // Comparing the hierarchies finds what the first read held and the second lost.
    EXPECT_EQ(snapshot(*first), snapshot(*second)) << written;
  }
}

TEST(GraphMLStability, ANestedEdgeWhoseOrderNoPlaceKeepsStaysWhereItIsWritten) {
  // t holds T = {x, y}, a holds S = {b, c}; S's edge b -> c comes before
  // T's edge x -> y in the root's order, which no place in S keeps, since
  // S comes after T. Written after S's nodes, it stays there when the
  // document read is written again.
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(6); // t x y a b c
  // T is made before S, so T is the earlier child of the root, matching the order of their holders
  // t and a.
  kvr::Graph *t = g->addSubGraph(), *s = g->addSubGraph();
  for (unsigned int i : {1, 2})
    t->addNode(n[i]);
  for (unsigned int i : {4, 5})
    s->addNode(n[i]);
  // S's edge has to be added before T's. The other way round, the root's order would agree with
  // the document's and the conflict under test would not arise.
  s->addEdge(n[4], n[5]);
  t->addEdge(n[1], n[2]);
  // This property ties a node to the graph nested in it: t gets T and a gets S.
  auto *holders = g->getLocalProperty<kvr::GraphProperty>("graphml.subgraph");
  holders->setNodeValue(n[0], t);
  holders->setNodeValue(n[3], s);
  const std::string written = writeDoc(*g);
  // The position checked next means something only if the subgraphs were written inside their
  // nodes, so the test stops if the other form was used.
  ASSERT_EQ(std::string::npos, written.find("kvrb.subgraphs")) << "nested: " << written;
  // Node n5 is c, the last node of S, and n4 is b, the source of S's edge, so the edge has to
  // follow both nodes of its graph.
  EXPECT_LT(written.find("<node id=\"n5\""), written.find("source=\"n4\"")) << written;
  std::unique_ptr<kvr::Graph> back = readDoc(written);
  const std::string again = writeDoc(*back);
  EXPECT_EQ(written, again);
  // The baseline is the graph read back, not g, because g has the edge order that the document
  // cannot keep. The temporary graph lives until the end of the full expression, long enough for
  // snapshot to use it.
  EXPECT_EQ(snapshot(*back), snapshot(*readDoc(again)));
}

// Each element's data go out in the order of the source's data, also for
// data the reader holds back until the end.
TEST(GraphMLStability, DataHeldBackKeepTheirPlaceInTheDataOrder) {
  // element is the text that opens the element to look at, and expected lists its key ids in the
  // source's data order. In the second case that is i1 s i0, although the keys are declared as i0,
  // i1, s.
  struct Case {
    const char *name;
    std::string doc, element, expected;
  } cases[] = {
      {"a key declared after its data",
       XML_HEAD + "<key id=\"k0\" for=\"node\" attr.name=\"first\" attr.type=\"int\"/>\n"
                  "<key id=\"k2\" for=\"node\" attr.name=\"last\" attr.type=\"int\"/>\n<graph>"
                  "<node id=\"a\"><data key=\"k0\">1</data><data key=\"k1\">mid</data><data key=\"k2\">3</data></node>"
                  "</graph>\n<key id=\"k1\" for=\"node\" attr.name=\"middle\" attr.type=\"string\"/>\n</graphml>\n",
       "<node id=\"a\">", "k0 k1 k2"},
      {"an edge set between two int keys",
       std::string("<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                   "xmlns:kvrb=\"urn:x-kvrb:graphml\">\n") +
           "<key id=\"i0\" for=\"edge\" attr.name=\"a\" attr.type=\"int\"/>\n"
           "<key id=\"i1\" for=\"edge\" attr.name=\"b\" attr.type=\"int\"/>\n"
           "<key id=\"s\" for=\"edge\" attr.name=\"meta\" attr.type=\"string\" kvrb:type=\"graph\"/>\n<graph>"
           "<node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"><data key=\"i1\">5</data>"
           "<data key=\"s\">(0)</data><data key=\"i0\">4</data></edge></graph></graphml>\n",
       "<edge ", "i1 s i0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = writeDoc(*readDoc(c.doc));
    const std::size_t at = out.find(c.element);
    ASSERT_NE(std::string::npos, at) << out;
    // The second character of the opening text, n or e, picks the matching end tag. The first end
    // tag after it is the right one because these elements have no nested graph.
    const std::size_t end = out.find(c.element[1] == 'n' ? "</node>" : "</edge>", at);
    std::string keys;
    for (std::size_t d = out.find("<data key=\"", at); d < end; d = out.find("<data key=\"", d + 1))
      keys += (keys.empty() ? "" : " ") + out.substr(d + 11, out.find('"', d + 11) - d - 11);
    EXPECT_EQ(c.expected, keys) << out;
  }
}
