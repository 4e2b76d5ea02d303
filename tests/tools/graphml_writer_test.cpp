//===- graphml_writer_test.cpp - flat GraphML read back ------------------===//
//
// The writer's output read by our reader must give the same hierarchy:
// elements in the same order, the same subgraph tree and memberships, every
// property with its type, defaults and values, every attribute.
//
//===----------------------------------------------------------------------===//
#include "ChainDocument.h"
#include "FastPaths.h"
#include "GraphTestUtil.h"

#include "Properties.h"
#include "kvrb/AttributeText.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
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

/// Every graph of the hierarchy, depth first.
void collect(const kvr::Graph &g, std::vector<const kvr::Graph *> &out) {
  out.push_back(&g);
  for (const kvr::Graph *c : children(g))
    collect(*c, out);
}

/// Text of every value of `p` by element position, defaults included, with
/// edge sets of graph properties as positions.
std::vector<std::string> valuesOf(const kvr::PropertyInterface &p) {
  kvrb::ElementIndex index(*p.getGraph());
  std::vector<std::string> out{p.getNodeDefaultStringValue(), p.getEdgeDefaultStringValue()};
  for (kvr::node n : index.nodes())
    out.push_back(p.getGraph()->isElement(n) ? p.getNodeStringValue(n) : "-");
  auto *gp = dynamic_cast<const kvr::GraphProperty *>(&p);
  for (kvr::edge e : index.edges()) {
    if (!p.getGraph()->isElement(e)) {
      out.push_back("-");
    } else if (gp != nullptr) {
      std::string s;
      for (kvr::edge x : gp->getEdgeValue(e))
        s += std::to_string(index.edgeIndex(x)) + " ";
      out.push_back(s);
    } else {
      out.push_back(p.getEdgeStringValue(e));
    }
  }
  return out;
}

/// Whether a root attribute is the reader's record of the document, not data.
bool isRecord(const std::string &name) {
  return name.rfind("graphml.", 0) == 0 || kvrb::identity::conventionAttribute(name);
}

/// The attributes that are not the reader's record of the document
/// ("graphml.keys", graph ids and the like, which a hierarchy built here
/// does not have).
std::size_t userAttributes(const kvr::Graph &g) {
  std::size_t n = 0;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(g.getAttributes().getValues());
  while (it->hasNext())
    n += !isRecord(it->next().first);
  return n;
}

/// Everything the mapping keeps, graph by graph.
void expectSameHierarchy(const kvr::Graph &a, const kvr::Graph &b) {
  EXPECT_EQ(edgeEnds(a), edgeEnds(b));
  std::vector<const kvr::Graph *> ga, gb;
  collect(a, ga);
  collect(b, gb);
  ASSERT_EQ(ga.size(), gb.size());
  kvrb::ElementIndex ia(a), ib(b);
  for (std::size_t i = 0; i < ga.size(); ++i) {
    SCOPED_TRACE("graph " + std::to_string(ga[i]->getId()));
    EXPECT_EQ(ga[i]->getId(), gb[i]->getId());
    EXPECT_EQ(ga[i]->getParentGraph()->getId(), gb[i]->getParentGraph()->getId());
    EXPECT_EQ(nodePositions(*ga[i]), nodePositions(*gb[i]));
    EXPECT_EQ(edgePositions(*ga[i]), edgePositions(*gb[i]));
    std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(ga[i]->getLocalPropertyIterator());
    while (it->hasNext()) {
      kvr::PropertyInterface *p = it->next();
      SCOPED_TRACE(p->getName());
      kvr::PropertyInterface *q = gb[i]->getLocalProperty(p->getName());
      ASSERT_NE(nullptr, q);
      EXPECT_EQ(p->getPropertyTypeName(), q->getPropertyTypeName());
      EXPECT_EQ(valuesOf(*p), valuesOf(*q));
    }
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> at(ga[i]->getAttributes().getValues());
    while (at->hasNext()) {
      std::pair<std::string, kvr::DataType *> x = at->next();
      if (isRecord(x.first))
        continue; // the reader's record of the document it read
      SCOPED_TRACE(x.first);
      const kvr::DataType *y = gb[i]->getAttributes().getData(x.first);
      ASSERT_NE(nullptr, y);
      EXPECT_EQ(kvrb::attributeKind(*x.second), kvrb::attributeKind(*y));
      EXPECT_EQ(kvrb::attributeText(*x.second, ia), kvrb::attributeText(*y, ib));
    }
    EXPECT_EQ(userAttributes(*ga[i]), userAttributes(*gb[i]));
  }
}

/// A hierarchy whose host ids have gaps, so positions and ids differ, with
/// a property of every type and an attribute of every kind.
std::unique_ptr<kvr::Graph> richHierarchy() {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(8);
  g->delNode(n[0]);
  g->delNode(n[3]);
  kvr::edge gone = g->addEdge(n[1], n[2]);
  g->delEdge(gone);
  kvr::edge e0 = g->addEdge(n[2], n[1]), e1 = g->addEdge(n[4], n[5]), e2 = g->addEdge(n[5], n[7]);
  kvr::edge e3 = g->addEdge(n[7], n[7]);
  kvr::Graph *s1 = g->addSubGraph();
  kvr::Graph *s2 = s1->addSubGraph();
  kvr::Graph *s3 = g->addSubGraph();
  s2->addEdge(e1);
  s1->addNode(n[7]);
  s3->addEdge(e3);

  g->getLocalProperty<kvr::BooleanProperty>("flag")->setNodeValue(n[2], true);
  g->getLocalProperty<kvr::IntegerProperty>("count")->setAllEdgeValue(-3);
  g->getLocalProperty<kvr::IntegerProperty>("count")->setEdgeValue(e2, 0);
  g->getLocalProperty<kvr::LongProperty>("big")->setNodeValue(n[4], -9000000000L);
  auto *d = g->getLocalProperty<kvr::DoubleProperty>("weight");
  d->setAllNodeValue(std::numeric_limits<double>::infinity());
  d->setNodeValue(n[1], 0.1);
  d->setEdgeValue(e0, -std::numeric_limits<double>::infinity());
  d->setEdgeValue(e1, 1e-300);
  auto *s = g->getLocalProperty<kvr::StringProperty>("label");
  s->setNodeValue(n[1], "a < b & \"c\"\r\nline\ttab \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  s->setNodeValue(n[2], "  spaced  ");
  s->setEdgeValue(e3, "loop");
  g->getLocalProperty<kvr::ColorProperty>("viewColor")->setNodeValue(n[5], kvr::Color(1, 2, 3, 4));
  g->getLocalProperty<kvr::LayoutProperty>("viewLayout")->setEdgeValue(e1, {kvr::Coord(1, 2, 3), kvr::Coord(-1, 0.5f, 0)});
  g->getLocalProperty<kvr::SizeProperty>("viewSize")->setNodeValue(n[6], kvr::Size(2, 2, 2));
  g->getLocalProperty<kvr::DoubleVectorProperty>("series")->setNodeValue(n[7], {1.5, -2});
  g->getLocalProperty<kvr::StringVectorProperty>("tags")->setEdgeValue(e2, {"x", "y \"z\""});
  auto *meta = g->getLocalProperty<kvr::GraphProperty>("viewMetaGraph");
  meta->setNodeValue(n[4], s2);
  meta->setEdgeValue(e3, std::set<kvr::edge>{e0, e2});
  s1->getLocalProperty<kvr::IntegerProperty>("local")->setNodeValue(n[7], 42);
  s1->getLocalProperty<kvr::IntegerProperty>("local")->setAllEdgeValue(5);
  s3->getLocalProperty<kvr::StringProperty>("label")->setEdgeValue(e3, "sub loop");

  g->setAttribute("name", std::string("rich"));
  g->setAttribute("b", true);
  g->setAttribute("i", -7);
  g->setAttribute("u", 4000000000u);
  g->setAttribute("l", 1L << 40);
  g->setAttribute("d", 0.1);
  g->setAttribute("f", 0.1f);
  g->setAttribute("n", n[5]);
  g->setAttribute("e", e2);
  g->setAttribute("nv", std::vector<kvr::node>{n[7], n[1]});
  g->setAttribute("ev", std::vector<kvr::edge>{e3});
  s2->setAttribute("name", std::string("deep"));
  return g;
}

} // namespace

TEST(GraphMLWriter, OutputReadsBackAsTheSameHierarchy) {
  std::unique_ptr<kvr::Graph> g = richHierarchy();
  std::string doc = writeDoc(*g);
  std::unique_ptr<kvr::Graph> back = readDoc(doc);
  expectSameHierarchy(*g, *back);
  // The subgraphs overlap, so the document is flat; each element names only
  // its innermost subgraphs (node 4 is in 2 and so in 1).
  EXPECT_NE(std::string::npos, doc.find("kvrb.hierarchy")) << doc;
  EXPECT_EQ(std::string::npos, doc.find(">1 2</data>")) << doc;
  EXPECT_NE(std::string::npos, doc.find(">2</data>")) << doc;
}

TEST(GraphMLWriter, NestedDocumentsComeBackNested) {
  std::string doc = kvrbtest::graphml(
      R"(<key id="w" for="edge" attr.name="weight" attr.type="double"><default>1</default></key>
<key id="n" for="graph" attr.name="name" attr.type="string"/>
)",
      R"(<graph edgedefault="undirected"><data key="n">top</data>
<node id="g1"><graph><data key="n">one</data><node id="a"/><node id="b"/><edge source="a" target="b"><data key="w">2</data></edge></graph></node>
<node id="c"/><edge id="ac" source="a" target="c"/>
</graph>
)");
  std::unique_ptr<kvr::Graph> first = readDoc(doc);
  std::string out = writeDoc(*first);
  std::unique_ptr<kvr::Graph> second = readDoc(out);
  expectSameHierarchy(*first, *second);
  EXPECT_NE(std::string::npos, out.find("edgedefault=\"undirected\""));
  EXPECT_EQ(std::string::npos, out.find("kvrb.")) << "nesting says it all: " << out;
  for (const char *part : {"<node id=\"g1\">", "<graph>", "<node id=\"a\"/>", "<edge id=\"ac\" source=\"a\" target=\"c\"/>"})
    EXPECT_NE(std::string::npos, out.find(part)) << part << " in " << out;
  EXPECT_LT(out.find("<edge source=\"a\" target=\"b\">"), out.find("</graph>")) << "the inner edge stays inside";
  EXPECT_EQ(writeDoc(*second), out) << "the nested form is a fixed point";

  // A subgraph beside the nested one sharing a node: no nesting says that,
  // so the same hierarchy goes out flat, and reads back as it was.
  kvr::Graph *side = second->addSubGraph();
  kvrb::ElementIndex index(*second);
  side->addNode(index.nodes()[1]); // a, also in g1's graph
  side->addNode(index.nodes()[3]); // c
  const std::string flat = writeDoc(*second);
  EXPECT_NE(std::string::npos, flat.find("kvrb.hierarchy")) << flat;
  std::unique_ptr<kvr::Graph> third = readDoc(flat);
  expectSameHierarchy(*second, *third);
}

// A nested graph's own property: its values stand on elements the nested
// graph holds, which the document says by nesting alone, so they must find
// the element in the graph when read back.
TEST(GraphMLWriter, NestedGraphsKeepPropertiesOfTheirOwn) {
  std::unique_ptr<kvr::Graph> g = readDoc(kvrbtest::chainDocument(3));
  kvr::Graph *inner = children(*children(*g)[0])[0]; // depth 2
  kvrb::ElementIndex index(*g);
  inner->getLocalProperty<kvr::IntegerProperty>("local")->setNodeValue(index.nodes()[5], 7); // b2
  inner->getLocalProperty<kvr::StringProperty>("tag")->setEdgeValue(index.edges()[0], "deepest");
  const std::string doc = writeDoc(*g);
  EXPECT_EQ(std::string::npos, doc.find("kvrb.subgraphs")) << "nested, not flat: " << doc;
  std::unique_ptr<kvr::Graph> back = readDoc(doc);
  expectSameHierarchy(*g, *back);
}

TEST(GraphMLWriter, UnusableIdsAreReplacedAndKeptAsData) {
  struct Case {
    const char *name;
    std::vector<std::string> ids;
  } cases[] = {{"duplicate", {"x", "x", "y"}}, {"empty", {"x", "", "y"}}, {"control", {"x", "\x01", "y"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    std::vector<kvr::node> n = g->addNodes(3);
    auto *ids = g->getLocalProperty<kvr::StringProperty>("graphml.id");
    for (std::size_t i = 0; i < 3; ++i)
      ids->setNodeValue(n[i], c.ids[i]);
    if (std::string(c.name) == "control") {
      EXPECT_THROW(writeDoc(*g), kvrb::GraphMLError) << "the id goes out as data, which XML cannot carry";
      continue;
    }
    std::string doc = writeDoc(*g);
    EXPECT_NE(std::string::npos, doc.find("<node id=\"n0\">"));
    std::unique_ptr<kvr::Graph> back = readDoc(doc);
    kvr::PropertyInterface *b = back->getLocalProperty("graphml.id");
    ASSERT_NE(nullptr, b);
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_EQ(c.ids[i], b->getNodeStringValue(kvr::node(i)));
  }
}

TEST(GraphMLWriter, RefusesTextXmlCannotCarry) {
  struct Case {
    const char *name;
    std::string value;
    const char *message;
  } cases[] = {{"control character", "a\x01" "b", "U+0001"},
               {"NUL", std::string("a\0b", 3), "U+0000"},
               {"not UTF-8", "a\xff" "b", "is not UTF-8 text"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvr::node n = g->addNode();
    g->getLocalProperty<kvr::StringProperty>("label")->setNodeValue(n, c.value);
    try {
      writeDoc(*g);
      ADD_FAILURE() << "written without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("'label' on node 'n0'")) << e.what();
    }
  }
}

/// What a GraphML reader leaves in the hierarchy about the source's keys
/// and elements goes back out as the source had it: key ids and attributes,
/// extra attributes, kept XML with the namespaces it needs, defaults,
/// values equal to the default, ports, per-edge direction, element extras.
TEST(GraphMLWriter, KeyMetadataWritesTheSourceBack) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(3);
  kvr::edge e0 = g->addEdge(n[0], n[1]), e1 = g->addEdge(n[1], n[2]);
  auto *ids = g->getLocalProperty<kvr::StringProperty>("graphml.id");
  for (unsigned int i = 0; i < 3; ++i)
    ids->setNodeValue(n[i], "v" + std::to_string(i));
  ids->setEdgeValue(e0, "e");
  ids->setEdgeValue(e1, "e"); // edge ids may repeat
  auto *label = g->getLocalProperty<kvr::StringProperty>("label");
  label->setNodeValue(n[0], "x");
  auto *w = g->getLocalProperty<kvr::DoubleProperty>("w@edge");
  w->setAllEdgeValue(1.5);
  w->setEdgeValue(e1, -0.0);
  g->getLocalProperty<kvr::StringProperty>("graphics")->setNodeValue(n[2], "<y:Shape type=\"r\"/><z:Tag/>");
  g->getLocalProperty<kvr::StringVectorProperty>("graphml.ports")->setNodeValue(n[0], {"north", "a&b"});
  g->getLocalProperty<kvr::StringProperty>("graphml.sourceport")->setEdgeValue(e0, "north");
  g->getLocalProperty<kvr::StringProperty>("graphml.directed")->setEdgeValue(e1, "false");
  g->getLocalProperty<kvr::StringProperty>("graphml.extra")->setNodeValue(n[1], "yfiles.foldertype=\"group\"");
  g->getLocalProperty<kvr::DoubleProperty>("viewSize2"); // not derived: written
  g->getLocalProperty<kvr::StringProperty>("viewLabel")->setNodeValue(n[0], "derived");
  g->setAttribute("graphml.derived", std::string("viewLabel"));
  g->setAttribute("graphml.xmlns", std::string("xmlns:y=\"urn:y\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""));
  g->setAttribute("graphml.schemaLocation", std::string("urn:g g.xsd"));
  g->setAttribute("graphml.id", std::string("G7"));
  g->setAttribute("Description", std::string(""));
  g->setAttribute("resources", std::string("<y:Resources/>"));

  auto entry = [](std::initializer_list<std::pair<const char *, std::string>> fields) {
    kvr::DataSet d;
    for (const auto &f : fields)
      d.set(f.first, f.second);
    return d;
  };
  kvr::DataSet keys;
  kvr::DataSet k1 = entry({{"id", "k1"}, {"for", "node"}, {"attr.name", "label"}, {"attr.type", "string"}, {"property", "label"}});
  k1.set("explicit nodes", std::vector<kvr::node>{n[1]}); // its "" was written out
  k1.set("data order", 1);
  keys.set("k1", k1);
  g->getLocalProperty<kvr::StringProperty>("note")->setNodeValue(n[0], "first");
  kvr::DataSet k3 = entry({{"id", "k3"}, {"for", "node"}, {"attr.name", "note"}, {"property", "note"}});
  k3.set("data order", 0); // declared later, its data came first
  keys.set("k3", k3);
  kvr::DataSet k2 = entry({{"id", "k2"}, {"for", "edge"}, {"attr.name", "w"}, {"attr.type", "float"}, {"property", "w@edge"}, {"default", "1.5"}});
  k2.set("explicit edges", std::vector<kvr::edge>{e0});
  keys.set("k2", k2);
  kvr::DataSet gr = entry({{"id", "gr"}, {"for", "node"}, {"extra", "yfiles.type=\"nodegraphics\""}, {"property", "graphics"},
                           {"xmlns", "xmlns:y=\"urn:y\" xmlns:z=\"urn:z\""}});
  gr.set("xml", true);
  keys.set("gr", gr);
  keys.set("p", entry({{"id", "p"}, {"for", "port"}, {"extra", "yfiles.type=\"portgraphics\""}}));
  keys.set("d0", entry({{"id", "d0"}, {"for", "graph"}, {"attr.name", "Description"}, {"attr.type", "string"}, {"attribute", "Description"}}));
  kvr::DataSet res = entry({{"id", "r"}, {"for", "graphml"}, {"extra", "yfiles.type=\"resources\""}, {"attribute", "resources"}});
  res.set("xml", true);
  res.set("before graph", true);
  keys.set("r", res);
  g->setAttribute("graphml.keys", keys);

  const std::string doc = writeDoc(*g);
  for (const char *part : {
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" xmlns:y=\"urn:y\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:g g.xsd\">",
           "<key id=\"k1\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>",
           "<key id=\"k2\" for=\"edge\" attr.name=\"w\" attr.type=\"float\">\n    <default>1.5</default>",
           "<key id=\"gr\" for=\"node\" yfiles.type=\"nodegraphics\"/>",
           "<key id=\"p\" for=\"port\" yfiles.type=\"portgraphics\"/>",
           "<key id=\"k3\" for=\"node\" attr.name=\"note\"/>",
           "<data key=\"r\"><y:Resources/></data>\n  <graph id=\"G7\" edgedefault=\"directed\">\n    <data key=\"d0\"></data>",
           "<node id=\"v0\">\n      <data key=\"k3\">first</data>\n      <data key=\"k1\">x</data>",
           "<port name=\"north\"/>", "<port name=\"a&amp;b\"/>",
           "<node id=\"v1\" yfiles.foldertype=\"group\">\n      <data key=\"k1\"></data>",
           "<data key=\"gr\" xmlns:z=\"urn:z\"><y:Shape type=\"r\"/><z:Tag/></data>",
           "<edge id=\"e\" source=\"v0\" target=\"v1\" sourceport=\"north\">\n      <data key=\"k2\">1.5</data>",
           "<edge id=\"e\" source=\"v1\" target=\"v2\" directed=\"false\">\n      <data key=\"k2\">-0</data>",
           "</graph>\n</graphml>",
       })
    EXPECT_NE(std::string::npos, doc.find(part)) << part << "\nin\n" << doc;
  for (const char *absent : {"viewLabel", "derived", "\"graphml.", "kvrb", "4294967295"})
    EXPECT_EQ(std::string::npos, doc.find(absent)) << absent << "\nin\n" << doc;
  EXPECT_NE(std::string::npos, doc.find("attr.name=\"viewSize2\"")) << doc;
  EXPECT_NO_THROW(readDoc(doc)) << "what goes out is GraphML our reader takes";
}

/// A flat document names, on each element, the subgraphs it is innermost
/// in: those holding it where none of their children does. Subgraphs that
/// overlap, interleave or took their members out of order (so the host holds
/// them one by one, not as runs) must name the same graphs as runs would.
TEST(GraphMLWriter, FlatMembershipNamesTheInnermostSubgraphs) {
  struct Sub {
    int parent; // index into subs, -1 for the root
    std::vector<unsigned int> nodes, edges; // positions, in the order added
  };
  struct Case {
    const char *name;
    std::vector<Sub> subs;                       // graph ids 1, 2, ... in order
    std::vector<const char *> nodeData, edgeData; // by position; "" for none
  } cases[] = {
      {"siblings sharing members",
       {{-1, {0, 2, 4, 6}, {}}, {-1, {1, 2, 3, 4}, {}}},
       {"1", "2", "1 2", "2", "1 2", "", "1", "", "", ""},
       {"", "", "", ""}},
      {"a child holding part of a parent added out of order",
       {{-1, {5, 3, 4, 1}, {}}, {0, {4, 3}, {}}},
       {"", "1", "", "2", "2", "1", "", "", "", ""},
       {"", "", "", ""}},
      {"children overlapping inside one another",
       {{-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}, {0, {8, 7, 6, 5, 4}, {}}, {0, {2, 3, 4, 5, 6}, {}}, {0, {5}, {}}},
       {"1", "1", "3", "3", "2 3", "2 3 4", "2 3", "2", "2", "1"},
       {"", "", "", ""}},
      {"a sibling whose first member follows the last of the one before",
       {{-1, {3, 2, 1, 0, 4}, {}}, {-1, {6, 5}, {}}},
       {"1", "1", "1", "1", "1", "2", "2", "", "", ""},
       {"", "", "", ""}},
      {"edges out of order, a grandchild",
       {{-1, {}, {3, 1, 0}}, {0, {}, {1, 3}}, {1, {}, {3}}},
       {"1", "2", "1", "", "", "2", "", "3", "3", ""},
       {"1", "2", "", "3"}},
  };
  // Edges by position: 0 -> 2, 1 -> 5, 2 -> 6, 7 -> 8.
  const std::pair<unsigned int, unsigned int> ends[] = {{0, 2}, {1, 5}, {2, 6}, {7, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    std::vector<kvr::node> n = g->addNodes(10);
    std::vector<kvr::edge> e;
    for (auto [s, t] : ends)
      e.push_back(g->addEdge(n[s], n[t]));
    std::vector<kvr::Graph *> subs;
    for (const Sub &s : c.subs) {
      subs.push_back((s.parent < 0 ? g.get() : subs[s.parent])->addSubGraph());
      for (unsigned int pos : s.nodes)
        subs.back()->addNode(n[pos]);
      for (unsigned int pos : s.edges)
        subs.back()->addEdge(e[pos]);
    }
    const std::string doc = writeDoc(*g);
    auto check = [&doc](const std::string &start, const char *close, const char *data) {
      SCOPED_TRACE(start);
      const std::size_t at = doc.find(start + "\"");
      ASSERT_NE(std::string::npos, at) << doc;
      const std::string element = doc.substr(at, std::min(doc.find("/>", at), doc.find(close, at)) - at);
      if (*data == '\0')
        EXPECT_EQ(std::string::npos, element.find("<data")) << doc;
      else
        EXPECT_NE(std::string::npos, element.find(">" + std::string(data) + "</data>")) << doc;
    };
    for (std::size_t pos = 0; pos < c.nodeData.size(); ++pos)
      check("<node id=\"n" + std::to_string(pos), "</node>", c.nodeData[pos]);
    for (std::size_t pos = 0; pos < c.edgeData.size(); ++pos)
      check("<edge id=\"e" + std::to_string(pos), "</edge>", c.edgeData[pos]);
    // The document keeps the memberships, not the order they were added in.
    std::unique_ptr<kvr::Graph> back = readDoc(doc);
    std::vector<const kvr::Graph *> was, is;
    collect(*g, was);
    collect(*back, is);
    ASSERT_EQ(was.size(), is.size());
    auto sorted = [](std::vector<unsigned int> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    for (std::size_t i = 0; i < was.size(); ++i) {
      SCOPED_TRACE("graph " + std::to_string(i));
      EXPECT_EQ(sorted(nodePositions(*was[i])), sorted(nodePositions(*is[i])));
      EXPECT_EQ(sorted(edgePositions(*was[i])), sorted(edgePositions(*is[i])));
    }
  }
}

/// A nesting of any depth is written iteratively, each element once, with
/// the indentation capped: the document grows with the depth, not its square.
TEST(GraphMLWriter, DeepNestingStaysLinear) {
  constexpr unsigned int DEPTH = 1000;
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  auto *holders = g->getLocalProperty<kvr::GraphProperty>("graphml.subgraph");
  kvr::Graph *at = g.get();
  for (unsigned int i = 0; i < DEPTH; ++i) {
    kvr::node holder = at->addNode();
    kvr::Graph *inner = at->addSubGraph();
    holders->setNodeValue(holder, inner);
    at = inner;
  }
  kvr::node leaf = at->addNode();
  g->addEdge(leaf, g->addNode());
  const std::string doc = writeDoc(*g);
  // Each level: a node, a graph and their end tags, at most 32 spaces of
  // indentation each: well under 200 bytes.
  EXPECT_LT(doc.size(), 200u * DEPTH);
  EXPECT_EQ(std::string::npos, doc.find("kvrb.")) << "nested, not flat";
  std::unique_ptr<kvr::Graph> back = readDoc(doc);
  const kvr::Graph *inner = back.get();
  for (unsigned int depth = 0; depth < DEPTH; ++depth) {
    std::vector<kvr::Graph *> c = children(*inner);
    ASSERT_EQ(1u, c.size()) << "at depth " << depth;
    inner = c[0];
  }
  EXPECT_EQ(1u, inner->nodeCount());
  EXPECT_EQ(DEPTH + 2, back->nodeCount());
  EXPECT_EQ(1u, back->edgeCount());
}

/// A chain whose subgraphs no node holds (a host's hierarchy) goes out
/// flat, each element naming its innermost subgraph, and reads back within
/// a budget linear in the depth: the memberships are handed to the graphs
/// as runs, not added up every ancestor (half a million steps here).
TEST(GraphMLWriter, DeepFlatChainsReadBackLinearly) {
  // Memberships held back and handed over as runs are a shortcut.
  kvr::FastPathsScope shortcuts(true);
  constexpr unsigned int DEPTH = 1000;
  std::unique_ptr<kvr::Graph> g = readDoc(kvrbtest::chainDocument(DEPTH));
  g->delLocalProperty("graphml.subgraph");
  const std::string doc = writeDoc(*g);
  EXPECT_NE(std::string::npos, doc.find("kvrb.hierarchy")) << "flat";
  kvr::ReadOptions options;
  options.elementsPerByte = 0;
  // Per level: two nodes, an edge, their three memberships, and a run or
  // two for each graph's nodes and edges.
  options.baseElements = 10 * DEPTH;
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> back = kvrb::readGraphML(in, options);
  expectSameHierarchy(*g, *back);
}

/// A user's key named like one of ours is kept aside on reading and goes
/// back out under its own name, without touching ids or the hierarchy.
TEST(GraphMLWriter, UserKeysWithOurNamesComeBackUnderTheirNames) {
  std::string doc = kvrbtest::graphml(
      R"(<key id="u" for="node" attr.name="graphml.id" attr.type="string"/>
<key id="s" for="node" attr.name="kvrb.subgraphs" attr.type="string"/>
)",
      R"(<graph edgedefault="directed"><node id="a"><data key="u">X</data><data key="s">1 2</data></node><node id="b"/></graph>
)");
  std::unique_ptr<kvr::Graph> first = readDoc(doc);
  const std::string out = writeDoc(*first);
  for (const char *part : {"<key id=\"u\" for=\"node\" attr.name=\"graphml.id\" attr.type=\"string\"/>",
                           "<key id=\"s\" for=\"node\" attr.name=\"kvrb.subgraphs\" attr.type=\"string\"/>",
                           "<node id=\"a\">\n      <data key=\"u\">X</data>\n      <data key=\"s\">1 2</data>",
                           "<node id=\"b\"/>"})
    EXPECT_NE(std::string::npos, out.find(part)) << part << "\nin\n" << out;
  EXPECT_EQ(std::string::npos, out.find("kvrb:")) << out;
  std::unique_ptr<kvr::Graph> second = readDoc(out);
  EXPECT_EQ(0u, second->numberOfSubGraphs());
  EXPECT_EQ(writeDoc(*second), out) << "a fixed point";
}

/// Attributes kept as text go into start tags only when they are
/// attributes: nothing there may end the tag or start markup.
TEST(GraphMLWriter, ExtraAttributesMustBeAttributes) {
  struct Case {
    const char *text;
    bool fine;
  } cases[] = {{"yfiles.foldertype=\"group\"", true},
               {" a='1'\tb = \"x y\" ", true},
               {"", true},
               {"a=\"1\"><evil/", false},
               {"a=\"<\"", false},
               {"a=\"1\"b=\"2\"", false},
               {"a", false},
               {"a=\"open", false},
               // Names and values as XML with namespaces reads them.
               {"xmlns:p=\"urn:p\" p:q=\"1\" v=\"&amp;&#233;&#x1F600;&lt;\"", true},
               {":x=\"1\"", false},
               {"1a=\"1\"", false},
               // U+FEFF is a name character to libxml2, not to expat.
               {"yfi\xEF\xBB\xBF.type=\"1\"", false},
               {"\xC3\xA9t\xC3\xA9=\"1\"", true},
               {"xmlns:1a=\"urn:a\"", false},
               {"a:b:c=\"1\"", false},
               {"a=\"x\" a=\"y\"", false},
               {"a=\"&undefined;\"", false},
               {"a=\"&#1;\"", false},
               {"a=\"& b\"", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvr::node n = g->addNode();
    g->getLocalProperty<kvr::StringProperty>("graphml.extra")->setNodeValue(n, c.text);
    if (c.fine) {
      EXPECT_NO_THROW(readDoc(writeDoc(*g)));
      continue;
    }
    try {
      writeDoc(*g);
      ADD_FAILURE() << "written without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("are not attributes of a start tag")) << e.what();
    }
  }
}

/// Namespace declarations kept as text go out one by one, values escaped;
/// one whose prefix is not a name is left out rather than break the tag.
TEST(GraphMLWriter, KeptNamespacesAreDeclarationsOnly) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNode();
  g->setAttribute("graphml.keys", kvr::DataSet());
  g->setAttribute("graphml.xmlns", std::string("xmlns:y=\"urn:a&amp;b&#x20AC;\" xmlns:b\"><x=\"urn:x\" xmlns:z='urn:\"z\"'"));
  const std::string doc = writeDoc(*g);
  EXPECT_NE(std::string::npos, doc.find("<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" xmlns:y=\"urn:a&amp;b\xe2\x82\xac\" xmlns:z=\"urn:&quot;z&quot;\">"))
      << doc;
  EXPECT_NO_THROW(readDoc(doc));
}

/// Kept XML goes out as it is, so it must be XML content: a value that
/// would break the document around it is refused, naming it.
TEST(GraphMLWriter, KeptXmlMustBeWellFormed) {
  struct Case {
    const char *value;
    bool fine;
  } cases[] = {{"<y:A b=\"1\"><y:C/>text &amp; <![CDATA[<raw>]]><!-- note --></y:A>", true},
               {"plain text", true},
               {"</data></node><node id=\"x\">", false},
               {"<a><b></a></b>", false},
               {"<a>&undefined;</a>", false},
               {"<a x=\"1\" x=\"2\"/>", false},
               {"<:yGeometry/>", false},
               {"<y:a:b/>", false},
               {"<y:A 1x=\"1\"/>", false},
               {"<y:A :x=\"1\"/>", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvr::node n = g->addNode();
    g->getLocalProperty<kvr::StringProperty>("graphics")->setNodeValue(n, c.value);
    kvr::DataSet entry, keys;
    entry.set("id", std::string("g"));
    entry.set("for", std::string("node"));
    entry.set("property", std::string("graphics"));
    entry.set("xml", true);
    entry.set("xmlns", std::string("xmlns:y=\"urn:y\""));
    keys.set("g", entry);
    g->setAttribute("graphml.keys", keys);
    if (c.fine) {
      std::string doc = writeDoc(*g);
      EXPECT_NE(std::string::npos, doc.find(std::string(">") + c.value + "</data>")) << doc;
      continue;
    }
    try {
      writeDoc(*g);
      ADD_FAILURE() << "written without complaint";
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("'graphics' on node 'n0' is not well-formed XML content"))
          << e.what();
    }
  }
}

/// Key ids are text like any other: whatever they hold goes out escaped in
/// <key id> and in every <data key>, and reads back as the same ids.
TEST(GraphMLWriter, KeyIdsAreEscapedWhereverTheyStand) {
  struct Case {
    const char *spelled, *id;
  } cases[] = {{"a&amp;b", "a&b"},      {"q&quot;r", "q\"r"}, {"l&lt;t&gt;", "l<t>"},
               {"s&apos;q", "s'q"},     {"t&#9;a&#10;b", "t\ta\nb"}, {"&#xE9;t&#xE9;", "\xC3\xA9t\xC3\xA9"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const std::string key = std::string("<key id=\"") + c.spelled + "\" for=\"node\" attr.name=\"w\" attr.type=\"int\"/>\n";
    const std::string body = std::string("<graph edgedefault=\"directed\"><node id=\"a\"><data key=\"") + c.spelled +
                             "\">7</data></node><node id=\"b\"/></graph>\n";
    std::unique_ptr<kvr::Graph> first = readDoc(kvrbtest::graphml(key, body));
    const std::string out = writeDoc(*first);
    std::unique_ptr<kvr::Graph> second = readDoc(out);
    auto *w = dynamic_cast<kvr::IntegerProperty *>(second->getLocalProperty("w"));
    ASSERT_NE(nullptr, w) << out;
    EXPECT_EQ(7, w->getNodeValue(kvr::node(0)));
    kvr::DataSet keys;
    ASSERT_TRUE(second->getAttribute("graphml.keys", keys));
    EXPECT_TRUE(keys.exists(c.id)) << "the key keeps its id";
    EXPECT_EQ(writeDoc(*second), out) << "a fixed point";
  }
}

/// A namespace declaration goes out only where its prefix is one XML
/// takes; the reader keeps what libxml2 only warns about.
TEST(GraphMLWriter, OnlyPrefixesXmlTakesAreDeclared) {
  struct Case {
    const char *prefix;
    bool kept;
  } cases[] = {{"a.b-c_1", true}, {"_x", true}, {"\xC3\xA9t\xC3\xA9", true}, {"1a", false},
               {"-b", false},     {".c", false}, {"a:b", false},            {"\xC3\x28", false},
               {"p\xEF\xBB\xBF", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    g->addNode();
    g->setAttribute("graphml.xmlns", std::string("xmlns:") + c.prefix + "=\"urn:p\" xmlns:q=\"urn:q\"");
    const std::string doc = writeDoc(*g);
    EXPECT_EQ(c.kept, doc.find(std::string("xmlns:") + c.prefix + "=\"urn:p\"") != std::string::npos) << doc;
    EXPECT_NE(std::string::npos, doc.find("xmlns:q=\"urn:q\"")) << doc;
  }
}

namespace {

TEST(GraphMLWriter, WritesTheEdgeDefaultTheSourceHad) {
  auto viaHost = [](const char *name, const char *value) {
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    g->addNodes(2);
    if (name != nullptr)
      g->setAttribute(name, std::string(value));
    return writeDoc(*g);
  };
  struct Case {
    const char *name;
    std::string written;
    const char *expected; // the top-level <graph>'s attributes
  } cases[] = {
      {"none given", writeDoc(*readDoc(graphml("", "<graph id=\"g\"><node id=\"a\"/></graph>"))), "<graph id=\"g\">"},
      {"directed", writeDoc(*readDoc(graphml("", "<graph id=\"g\" edgedefault=\"directed\"/>"))),
       "<graph id=\"g\" edgedefault=\"directed\">"},
      {"undirected", writeDoc(*readDoc(graphml("", "<graph id=\"g\" edgedefault=\"undirected\"/>"))),
       "<graph id=\"g\" edgedefault=\"undirected\">"},
      {"a host graph", viaHost(nullptr, ""), "<graph id=\"G\" edgedefault=\"directed\">"},
      {"an earlier version's record", viaHost("graphml.edgedefault", "undirected"),
       "<graph id=\"G\" edgedefault=\"undirected\">"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::string::npos, c.written.find(c.expected)) << c.written;
  }
}

TEST(GraphMLWriter, AnElementWithAValueGetsItsDataAtTheDefaultToo) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(4);
  g->addEdge(n[0], n[1]);
  auto *w = g->getLocalProperty<kvr::IntegerProperty>("w");
  w->setNodeValue(n[3], 5);
  auto *s = g->getLocalProperty<kvr::StringProperty>("s");
  s->setNodeValue(n[0], "x");
  kvrb::identity::PresenceRecord record;
  using Form = kvrb::identity::Presence::Form;
  record.set("w", kvrb::identity::Side::Nodes, {Form::AllBut, {1}});
  record.set("w", kvrb::identity::Side::Edges, {Form::DefaultsListed, {}});
  record.set("s", kvrb::identity::Side::Nodes, {Form::DefaultsListed, {2}});
  record.set("s", kvrb::identity::Side::Edges, {Form::DefaultsListed, {}});
  record.store(*g);
  const std::string doc = writeDoc(*g);
  struct Case {
    const char *what;
    const char *text;
    bool found;
  } cases[] = {
      {"node 0's w at the default", "<node id=\"n0\">\n      <data key=\"d0\">0</data>", true},
      {"node 1 has no w", "<node id=\"n1\">\n      <data key=\"d0\">", false},
      {"node 2's s at the default", "<data key=\"d1\"></data>", true},
      {"node 3's w", "<data key=\"d0\">5</data>", true},
      {"no edge key", "for=\"edge\"", false},
      {"no default where every value is data", "<default>", false},
      {"the record is no data", "kvrb.presence", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.found, doc.find(c.text) != std::string::npos) << doc;
  }
  // Read back, the record says the same.
  std::unique_ptr<kvr::Graph> back = readDoc(doc);
  EXPECT_EQ((std::vector<unsigned int>{1}), kvrb::identity::lacking(*back->getLocalProperty("w"), kvrb::identity::Side::Nodes));
  EXPECT_EQ((std::vector<unsigned int>{1, 3}), kvrb::identity::lacking(*back->getLocalProperty("s"), kvrb::identity::Side::Nodes));
  EXPECT_EQ((std::vector<unsigned int>{0}), kvrb::identity::lacking(*back->getLocalProperty("s"), kvrb::identity::Side::Edges));
}

} // namespace
