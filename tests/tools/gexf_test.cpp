//===- gexf_test.cpp - GEXF read into the host and written back -----------===//
#include "kvrb/Gexf.h"

#include "PreOrder.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/ParentForest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;

// Tests read through this helper so that the graph's own invariants are checked right after the
// parse, before a comparison could hide a broken structure. Exceptions pass through to the tests
// that expect them.
std::unique_ptr<Graph> read(const std::string &doc) {
  std::istringstream in(doc);
  std::unique_ptr<Graph> g = kvrb::readGexf(in);
  g->assertInvariants();
  return g;
}

std::string write(const Graph &g) {
  std::ostringstream out;
  kvrb::writeGexf(out, g);
  return out.str();
}

std::string doc(const std::string &graph, const char *ns = "http://www.gexf.net/1.2draft") {
  return std::string("<?xml version=\"1.0\"?>\n<gexf xmlns=\"") + ns + "\" xmlns:viz=\"" + ns +
         "/viz\" version=\"1.2\">\n" + graph + "\n</gexf>\n";
}

/// Each property's values as kvrb info would list them: "name: n0=v n1=v | e0=v".
std::string values(const Graph &g, const std::string &name) {
  // A missing property gives "none", while one that exists without any value of its own gives "|",
  // so the two cases stay apart in a failure.
  const kvr::PropertyInterface *p = g.getLocalProperty(name);
  if (p == nullptr)
    return "none";
  std::string s;
  // Only values that differ from the default are listed. A value that was given but equals the
  // default leaves no trace here and has to be checked through the presence record instead.
  std::unique_ptr<kvr::Iterator<node>> ns(p->getNonDefaultValuatedNodes());
  while (ns->hasNext()) {
    const node n = ns->next();
    s += "n" + std::to_string(n.id) + "=" + p->getNodeStringValue(n) + " ";
  }
  s += "|";
  std::unique_ptr<kvr::Iterator<edge>> es(p->getNonDefaultValuatedEdges());
  while (es->hasNext()) {
    const edge e = es->next();
    s += " e" + std::to_string(e.id) + "=" + p->getEdgeStringValue(e);
  }
  return s;
}

std::string attribute(const Graph &g, const std::string &name) {
  std::string v;
  return g.getAttribute(name, v) ? v : "none";
}

// One document covers declared attributes, viz elements and the fixed XML attributes of edges,
// each of which must land in a property of fitting type. Node and edge attributes both use the id
// 0, so the reader has to keep the two classes apart, although here both lead to the property w.
TEST(GexfReader, AttributesVizAndEdgesBecomeTypedProperties) {
  const std::string graph = R"(<graph defaultedgetype="undirected" name="g" mode="static">
<attributes class="node"><attribute id="0" title="w" type="float"><default>0.5</default></attribute>
<attribute id="1" title="tags" type="liststring"/><attribute id="2" title="n" type="listinteger"/>
<attribute id="3" title="ok" type="boolean"/><attribute id="4" title="big" type="long"/></attributes>
<attributes class="edge"><attribute id="0" title="w" type="float"/></attributes>
<nodes>
<node id="a" label="A"><attvalues><attvalue for="0" value="1.25"/><attvalue for="1" value="x|y"/>
<attvalue for="2" value="[1, 2]"/><attvalue for="3" value="true"/><attvalue for="4" value="9000000000"/></attvalues>
<viz:color r="255" g="128" b="0" a="0.6"/><viz:position x="1" y="-2.5" z="0"/><viz:size value="4"/><viz:shape value="square"/></node>
<node id="b"><attvalues><attvalue for="0" value="0.5"/></attvalues><viz:color hex="#102030"/></node>
</nodes>
<edges><edge id="e" source="a" target="b" weight="2" label="L" kind="k"><attvalues><attvalue for="0" value="3"/></attvalues>
<viz:thickness value="1.5"/></edge><edge source="b" target="a" type="directed"/></edges>
</graph>)";
  std::unique_ptr<Graph> g = read(doc(graph));
  // Some values are worked out: an alpha of 0.6 becomes 0.6 * 255 = 153, a colour in hex is
  // opaque, and the single size 4 fills all three dimensions. Only the second edge appears under
  // gexf.type, as its type differs from the graph's default.
  const struct {
    const char *property, *values;
  } expected[] = {
      {"kvrb.id", "n0=a n1=b | e0=e"},
      {"w", "n0=1.25 | e0=3"},
      {"tags", "n0=(\"x\", \"y\") |"},
      {"n", "n0=(1, 2) |"},
      {"ok", "n0=true |"},
      {"big", "n0=9000000000 |"},
      {"viewLabel", "n0=A | e0=L"},
      {"viewColor", "n0=(255,128,0,153) n1=(16,32,48,255) |"},
      {"viewLayout", "n0=(1,-2.5,0) |"},
      {"viewSize", "n0=(4,4,4) | e0=(1.5,1.5,1.5)"},
      {"viewShape", "n0=square |"},
      {"weight", "| e0=2"},
      {"kind", "| e0=k"},
      {"gexf.type", "| e1=directed"},
  };
  for (const auto &e : expected) {
    SCOPED_TRACE(e.property);
    EXPECT_EQ(e.values, values(*g, e.property));
  }
  EXPECT_EQ("undirected", attribute(*g, kvrb::identity::EDGEDEFAULT));
  EXPECT_EQ("g", attribute(*g, "name"));
  EXPECT_EQ("static", attribute(*g, "gexf.mode"));
  // b's w equals the default, yet it was given: presence says so.
  const kvrb::identity::Presence p = kvrb::identity::presence(*g, "w", kvrb::identity::Side::Nodes);
  // Only node 1 is listed. Node 0 holds 1.25, which differs from the default 0.5 and so shows by
  // itself that it was given.
  EXPECT_EQ(std::vector<unsigned int>{1}, p.listed);
}

// The three ways of nesting nodes must end in the same kind of hierarchy: a node with children
// gets a subgraph that holds its descendants but not the node itself. A child may come before its
// parent in the document, so parents can only be resolved once the nodes have been read.
TEST(GexfReader, GroupsInEitherFormAndAnyOrder) {
  const struct {
    const char *what, *nodes, *edges;
    // In the first row c, a, b and d are nodes 0 to 3. The group of a holds c through b, and b and
    // d directly, hence "1:023". Edge 0 joins c and d and lies inside it. Edge 1 starts at a,
    // which is outside its own group, so it is left out.
    const char *tree; // per subgraph in pre-order: its nodes and edges
  } cases[] = {
      {"pid, children first", R"(<node id="c" pid="b"/><node id="a"/><node id="b" pid="a"/><node id="d" pid="a"/>)",
       R"(<edge source="c" target="d"/><edge source="a" target="c"/>)", "1:023|0 2:0|"},
      {"nested", R"(<node id="a"><nodes><node id="b"><nodes><node id="c"/></nodes></node><node id="d"/></nodes></node>)",
       R"(<edge source="c" target="d"/><edge source="b" target="c"/>)", "1:123|01 2:2|"},
      {"parents", R"(<node id="a"/><node id="b"><parents><parent for="a"/></parents></node>)", "", "1:1|"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> g =
        read(doc(std::string("<graph><nodes>") + c.nodes + "</nodes><edges>" + c.edges + "</edges></graph>"));
    std::string tree;
    kvr::walkPreOrder(*g, [&](const Graph &sg, std::size_t) {
      // The root holds the whole graph and would only repeat the input, so the text starts with
      // the first real group.
      if (sg.isRoot())
        return;
      tree += (tree.empty() ? "" : " ") + std::to_string(sg.getId()) + ":";
      std::unique_ptr<kvr::Iterator<node>> ns(sg.getNodeIterator());
      // The ids are written without a separator, which stays readable only while the graphs here
      // have fewer than ten nodes and edges.
      while (ns->hasNext())
        tree += std::to_string(ns->next().id);
      tree += "|";
      std::unique_ptr<kvr::Iterator<edge>> es(sg.getEdgeIterator());
      while (es->hasNext())
        tree += std::to_string(es->next().id);
    });
    EXPECT_EQ(c.tree, tree);
    // Written and read again: the same hierarchy, nodes in the same order.
    std::unique_ptr<Graph> back = read(write(*g));
    EXPECT_EQ(values(*g, kvrb::identity::ID), values(*back, kvrb::identity::ID));
    EXPECT_EQ(g->numberOfSubGraphs(), back->numberOfSubGraphs());
  }
}

// The position is where the reader stood when it gave up. For an element that is the end of its
// start tag: <spells> closes at column 35. For text it is the first character, so hello after
// <graph> is at column 8.
TEST(GexfReader, RefusesWhatItCannotCarryNamingWhere) {
  const struct {
    const char *what, *graph, *message;
  } cases[] = {
      {"spells", R"(<graph><nodes><node id="a"><spells><spell start="1"/></spells></node></nodes></graph>)",
       "line 3, column 35: dynamic graphs are not supported: <spells> gives times of an element"},
      {"dynamic attributes", R"(<graph><attributes class="node" mode="dynamic"/></graph>)",
       "line 3, column 47: dynamic graphs are not supported: attributes of mode=\"dynamic\" give values over time"},
      {"a value over time",
       R"(<graph><attributes class="node"><attribute id="0" type="integer"/></attributes><nodes><node id="a"><attvalues><attvalue for="0" value="1" start="2"/></attvalues></node></nodes></graph>)",
       "line 3, column 148: dynamic graphs are not supported: an <attvalue> with start, end or timestamp gives a "
       "value over time"},
      {"an undeclared attribute", R"(<graph><nodes><node id="a"><attvalues><attvalue for="9" value="1"/></attvalues></node></nodes></graph>)",
       "line 3, column 66: no attribute of id \"9\" is declared for nodes"},
      {"a value of another type",
       R"(<graph><attributes class="node"><attribute id="0" type="integer"/></attributes><nodes><node id="a"><attvalues><attvalue for="0" value="x"/></attvalues></node></nodes></graph>)",
       "line 3, column 138: the value \"x\" of the attribute \"0\" is no integer"},
      {"an edge to no node", R"(<graph><nodes><node id="a"/></nodes><edges><edge source="a" target="b"/></edges></graph>)",
       "line 3, column 71: the edge's target \"b\" names no node declared before it"},
      {"a node id twice", R"(<graph><nodes><node id="a"/><node id="a"/></nodes></graph>)",
       "line 3, column 41: the node id \"a\" is used twice"},
      {"a pid naming no node", R"(<graph><nodes><node id="a" pid="z"/></nodes></graph>)",
       "line 3, column 35: the parent \"z\" names no node"},
      {"a cycle of parents", R"(<graph><nodes><node id="a" pid="b"/><node id="b" pid="a"/></nodes></graph>)",
       "line 3, column 35: the node is among its own ancestors: its parents form a cycle"},
      {"an unknown type", R"(<graph><attributes class="node"><attribute id="0" type="date"/></attributes></graph>)",
       "line 3, column 62: the attribute type \"date\" is no GEXF type"},
      {"an unknown element", R"(<graph><nodes><nod id="a"/></nodes></graph>)",
       "line 3, column 26: the element <nod> is not supported here"},
      {"text", R"(<graph>hello</graph>)", "line 3, column 8: text is not supported here"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The parse must throw. The failure on the next line is reached only if it did not, and the
      // loop still goes on to the other rows.
      read(doc(c.graph));
      ADD_FAILURE() << "accepted";
    } catch (const kvr::FormatError &e) {
      // STREQ compares characters, as both sides are C strings. An exception of another type is
      // not caught here and fails the test.
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(GexfReader, RefusesAnotherRootOrNamespace) {
  const std::pair<const char *, const char *> cases[] = {
      {"<graphml/>", "line 1, column 9: the root element is <graphml>, not <gexf>"},
      {"<gexf xmlns=\"http://example.org/\"/>", "line 1, column 34: the namespace \"http://example.org/\" is no GEXF version's"},
      {"<gexf version=\"9\"/>", "line 1, column 18: the version \"9\" is no GEXF version"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    try {
      read(c.first);
      ADD_FAILURE() << "accepted";
    } catch (const kvr::FormatError &e) {
      EXPECT_STREQ(c.second, e.what());
    }
  }
}

// GEXF is narrower than the host graph, and the writer has to name what does not fit instead of
// dropping it silently. Each row makes one such change to a small graph and expects a DataError
// with the exact text.
TEST(GexfWriter, RefusesWhatGexfCannotHoldNamingIt) {
  const struct {
    const char *what;
    std::function<void(Graph &)> shape; // root nodes 0 1 2, edges 0-1 1-2
    const char *message;
  } cases[] = {
      {"overlapping subgraphs",
       [](Graph &g) {
         // Both subgraphs hold node 0 and neither lies inside the other. A GEXF group is a node
         // with children, and nesting cannot express a child of two separate groups.
         g.addSubGraph()->addNode(node(0));
         g.addSubGraph()->addNode(node(0));
       },
       "the hierarchy is no forest of groups GEXF can hold: subgraph 2 shares elements with a subgraph beside it"},
      {"a graph attribute", [](Graph &g) { g.setAttribute("n", 42); },
       "the graph attribute \"n\" has no place in GEXF, which holds string attributes lastmodifieddate, creator, "
       "description, keywords and name only"},
      {"edge bends",
       [](Graph &g) {
         // Node positions in the same property would be fine, as viz:position holds them. It is
         // the points along an edge that have no element to go to.
         g.getLocalProperty<kvr::LayoutProperty>("viewLayout")->setEdgeValue(edge(0), {kvr::Coord(1, 2, 3)});
       },
       "the edge bends of \"viewLayout\" have no place in GEXF"},
      {"a graph property", [](Graph &g) { g.getLocalProperty<kvr::GraphProperty>("meta")->setNodeValue(node(0), &g); },
       "the property \"meta\" names graphs, which GEXF cannot hold"},
      {"a list GEXF cannot tell apart",
       [](Graph &g) { g.getLocalProperty<kvr::StringVectorProperty>("t")->setNodeValue(node(1), {"a|b"}); },
       "the node values of \"t\" hold a list whose items GEXF's list text cannot tell apart: \"a|b\""},
      {"a control character", [](Graph &g) { g.getLocalProperty<kvr::StringProperty>("s")->setNodeValue(node(2), "\x01"); },
       "the node values of \"s\" holds a control character, which XML cannot carry"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> g = kvr::newGraph();
    // The row functions count on a new graph with nodes 0 to 2 and edges 0 and 1, so it is built
    // afresh for each of them.
    const std::vector<node> n = g->addNodes(3);
    g->addEdge(n[0], n[1]);
    g->addEdge(n[1], n[2]);
    c.shape(*g);
    try {
      write(*g);
      ADD_FAILURE() << "written";
    } catch (const kvr::DataError &e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

// The graph is made in the host instead of being read, so its properties carry no trace of an
// earlier GEXF document, and the writer has to derive the declarations from their types alone.
TEST(GexfWriter, AHostGraphReadsBackWithItsValuesAndTypes) {
  std::unique_ptr<Graph> g = kvr::newGraph();
  const std::vector<node> n = g->addNodes(3);
  // The two edges are made in this order so that the loop below becomes edge 1, which the last
  // check looks up by number.
  const edge e = g->addEdge(n[0], n[2]);
  g->addEdge(n[1], n[1]); // a loop: its source is its target
  g->getLocalProperty<kvr::DoubleProperty>("d")->setNodeValue(n[1], -0.1);
  // This moves the default away from zero, so the file has to carry it for the comparison of
  // defaults below. It comes before the single value, which it would otherwise overwrite.
  g->getLocalProperty<kvr::IntegerProperty>("i")->setAllNodeValue(7);
  g->getLocalProperty<kvr::IntegerProperty>("i")->setNodeValue(n[0], -3);
  g->getLocalProperty<kvr::BooleanProperty>("b")->setEdgeValue(e, true);
  g->getLocalProperty<kvr::ColorProperty>("c")->setNodeValue(n[2], kvr::Color(1, 2, 3, 4));
  // The three dimensions are equal because viz:size holds a single number.
  g->getLocalProperty<kvr::SizeProperty>("viewSize")->setNodeValue(n[2], kvr::Size(2, 2, 2));
  g->getLocalProperty<kvr::DoubleVectorProperty>("v")->setNodeValue(n[0], {1.5, -2});
  // Quotes, angle brackets and an ampersand must be escaped on writing and restored on reading, or
  // the document would not even parse.
  g->getLocalProperty<kvr::StringProperty>("s")->setEdgeValue(e, "a \"<&>\"");
  g->setAttribute("name", std::string("it"));
  std::unique_ptr<Graph> back = read(write(*g));
  for (const char *p : {"d", "i", "b", "c", "viewSize", "v", "s"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(values(*g, p), values(*back, p));
    // Equal value texts do not prove equal types: a 7 looks the same as an integer, a double or a
    // string. The type names and the defaults are therefore compared as well.
    EXPECT_EQ(g->getLocalProperty(p)->getPropertyTypeName(), back->getLocalProperty(p)->getPropertyTypeName());
    EXPECT_EQ(g->getLocalProperty(p)->getNodeDefaultStringValue(), back->getLocalProperty(p)->getNodeDefaultStringValue());
  }
  EXPECT_EQ("it", attribute(*back, "name"));
  ASSERT_EQ(2u, back->edgeCount());
  EXPECT_TRUE(back->getEdgeEnds(edge(1)) == std::make_pair(n[1], n[1]));
}

// Edges in GEXF refer to nodes by id, so ids that are empty or repeated would leave an edge
// without a clear end. The writer has to refuse them, and short and long ids are both tried
// because the length may decide how they are compared.
TEST(GexfWriter, NodeIdsNameTheirEndsAndMustBeDistinct) {
  // Edges past one block of ends, ids short and past a slot's length.
  std::vector<std::string> many;
  // Even numbers give short ids made of digits, odd ones long ids with an & and a < that need
  // escaping. The number in each keeps all 1500 apart.
  for (int i = 0; i < 1500; ++i)
    many.push_back(i % 2 == 0 ? std::to_string(i) : "a node id past sixteen bytes & <" + std::to_string(i) + ">");
  const struct {
    const char *what;
    std::vector<std::string> ids;
    const char *message; // null: written
  } cases[] = {
      {"short, escaped and long ids", {"a", "b&c", "x\"<y>", "an id of more than fifteen bytes"}, nullptr},
      {"many ids", many, nullptr},
      {"a short id twice", {"a", "b", "a"}, "the node ids of \"kvrb.id\" are not all given and different, as GEXF needs them"},
      {"a long id twice",
       {"an id of more than fifteen bytes", "b", "an id of more than fifteen bytes"},
       "the node ids of \"kvrb.id\" are not all given and different, as GEXF needs them"},
      {"an empty id", {"a", ""}, "the node ids of \"kvrb.id\" are not all given and different, as GEXF needs them"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> g = kvr::newGraph();
    const std::vector<node> n = g->addNodes(static_cast<unsigned int>(c.ids.size()));
    auto *ids = g->getLocalProperty<kvr::StringProperty>(kvrb::identity::ID);
    for (std::size_t i = 0; i < n.size(); ++i) {
      ids->setNodeValue(n[i], c.ids[i]);
      // The step of 7 spreads the targets, so that source and target are mostly different nodes
      // and a mix-up shows. With four ids the edges run 0 to 3, 1 to 2, 2 to 1 and 3 to 0.
      g->addEdge(n[i], n[(i * 7 + 3) % n.size()]);
    }
    // Rows with a message end inside this block. The continue keeps them from the reading back
    // below, which would write the same graph again and throw.
    if (c.message != nullptr) {
      try {
        write(*g);
        ADD_FAILURE() << "written";
      } catch (const kvr::DataError &e) {
        EXPECT_STREQ(c.message, e.what());
      }
      continue;
    }
    const std::unique_ptr<Graph> back = read(write(*g));
    // The loop below uses the edge numbers of the first graph in both, so the counts have to agree
    // before it starts.
    ASSERT_EQ(g->edgeCount(), back->edgeCount());
    const kvr::PropertyInterface *backIds = back->getLocalProperty(kvrb::identity::ID);
    for (unsigned int e = 0; e < g->edgeCount(); ++e) {
      const auto &a = g->getEdgeEnds(edge(e)), &b = back->getEdgeEnds(edge(e));
      // Ends are compared by id text and not by node number, since the id is what the file
      // carries. An ASSERT stops at the first wrong edge instead of reporting up to 1500 of them.
      ASSERT_EQ(ids->getNodeValue(a.first), backIds->getNodeStringValue(b.first)) << "edge " << e;
      ASSERT_EQ(ids->getNodeValue(a.second), backIds->getNodeStringValue(b.second)) << "edge " << e;
    }
  }
}

TEST(GexfReader, ReadsAlikeWhateverTheStretches) {
  // Nodes, then edges: a stretch that starts among the nodes ends among the
  // edges, and the reader reads on from there by one parser.
  std::string graph = "<graph defaultedgetype=\"directed\"><attributes class=\"node\">"
                      "<attribute id=\"0\" title=\"score\" type=\"double\"/></attributes>\n<nodes>\n";
  for (int i = 0; i < 300; ++i)
    graph += "  <node id=\"n" + std::to_string(i) + "\" label=\"node " + std::to_string(i) +
             "\">\n    <attvalues><attvalue for=\"0\" value=\"" + std::to_string(i) +
             ".5\"/></attvalues>\n    <viz:size value=\"2.0\"/>\n  </node>\n";
  graph += "</nodes>\n<edges>\n";
  for (int i = 0; i < 900; ++i)
    graph += "  <edge id=\"" + std::to_string(i) + "\" source=\"n" + std::to_string(i % 300) + "\" target=\"n" +
             std::to_string(i * 7 % 300) + "\" weight=\"" + std::to_string(i % 5) + "\"/>\n";
  graph += "</edges>\n</graph>";
  const std::string d = doc(graph);
  // Reads the same document with a given stretch size and returns it written out again, so that
  // two graphs can be compared as plain text. A stream is used up by reading, hence a new one for
  // each call.
  auto readIn = [&d](std::size_t stretch) {
    std::istringstream in(d);
    kvr::ReadOptions options;
    options.stretchBytes = stretch;
    return write(*kvrb::readGexf(in, options));
  };
  // The reading with a stretch size of 0 is the yardstick for the others.
  const std::string whole = readIn(0);
  // 64 bytes are fewer than one node element takes, so cuts fall inside tags, values and nested
  // elements. The larger sizes put whole elements, and at some point the change from nodes to
  // edges, into one stretch.
  for (std::size_t stretch : {std::size_t(64), std::size_t(1000), std::size_t(20000)}) {
    SCOPED_TRACE("stretches of " + std::to_string(stretch));
    EXPECT_EQ(whole, readIn(stretch));
  }
}

// The user's values go into a property with the prefix user:, so they cannot mix with what the
// reader stores under the plain name.
TEST(GexfReader, AUserAttributeNamedLikeOursStaysTheUsers) {
  // "gexf.type" is the reader's own name for each edge's type.
  const std::unique_ptr<Graph> g = read(doc(
      "<graph defaultedgetype=\"directed\"><attributes class=\"node\">"
      "<attribute id=\"0\" title=\"gexf.type\" type=\"string\"/></attributes>"
      "<nodes><node id=\"a\"><attvalues><attvalue for=\"0\" value=\"mine\"/></attvalues></node>"
      "<node id=\"b\"/></nodes><edges><edge source=\"a\" target=\"b\"/></edges></graph>"));
  EXPECT_EQ("n0=mine |", values(*g, "user:gexf.type"));
  // The quotes are part of the search, so "user:gexf.type" would not match: the writer has to take
  // the prefix off again and give the user back the original title.
  EXPECT_NE(std::string::npos, write(*g).find("title=\"gexf.type\""));
}

} // namespace
