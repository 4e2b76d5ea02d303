//===- dot_writer_test.cpp - host hierarchies as DOT ----------------------===//
#include "DotTestUtil.h"

#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/ViewProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvrbtest::readDot;
using kvrbtest::writeDot;

// The check is for a fixed point: the output is never compared with the source text, which may be
// spelled otherwise, but a second pass through reader and writer must change nothing more.
TEST(DotWriter, AReadDocumentIsWrittenAsItReadsAgain) {
  // Each written document read again writes the same, and says the same as
  // its source to our reader and to libcgraph.
  const char *docs[] = {
      "digraph G { node [shape=box]; a [label=\"x\\ny\"]; a -> b [w=1]; b -> a }",
      "strict graph { a -- b [key=k]; c:p -- d:q:n; \"x y\" -- <<i>h</i>> }",
      "digraph { subgraph cluster_1 { label=\"one\"; a; subgraph cluster_2 { b -> c } } d -> a; "
      "subgraph cluster_1 { e -> a } subgraph s { f } }",
      "graph { a -- b; subgraph x { a -- b [key=same] } subgraph y { a -- b [key=same] } }",
      "digraph { edge [color=red]; a -> b; subgraph c { edge [color=blue]; b -> c } c -> d }",
      "digraph { \"back\\\\slash\" [v=\"a\\\\\\\"q\"]; n [v=\"\\d\"] }",
      "digraph { 1 -> 2 -> 10; 02 }",
      "graph { 1 -- 2 [key=a]; 2 -- 3 }",
      // Brackets that open more than they close: no HTML string.
      "digraph { r [label=\"<p|<q<>\"]; s [label=\"<<a>\"] }",
      // Attributes named as the host's label and shape, which DOT writes as label and shape.
      "graph { b [viewLabel=\"#\"]; c [viewShapeName=box] }",
      // A byte order mark alone, which bare would be taken for space.
      "graph { \"\xEF\xBB\xBF\" -- b [v=\"\xEF\xBB\xBF\"] }",
  };
  for (const char *doc : docs) {
    SCOPED_TRACE(doc);
    std::unique_ptr<kvr::Graph> g = readDot(doc);
    const std::string out = writeDot(*g);
    // The trace inside the loop adds the written text to the source already traced, so a failure
    // shows both.
    SCOPED_TRACE(out);
    EXPECT_EQ(out, writeDot(*readDot(out)));
    kvrbtest::parsed(out);
  }
}

// Builds a hierarchy through the host's own calls instead of from DOT text, then checks what one
// trip through writer and reader keeps and what it turns into strings.
TEST(DotWriter, AHierarchyOfAnyShapeGoesOutAsClusters) {
  // Overlapping subgraphs without names, string and typed properties, view
  // properties without DOT attributes of their own.
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(4);
  kvr::edge e0 = g->addEdge(n[0], n[1]), e1 = g->addEdge(n[1], n[2]);
  g->addEdge(n[2], n[3]);
  kvr::Graph *s1 = g->addSubGraph(), *s2 = g->addSubGraph(), *s3 = s1->addSubGraph();
  // s1 and s2 are given edges only, yet the 3 nodes expected in b1 include the ends of e0 and e1.
  // s3 takes n[0] afterwards, when its parent s1 already holds that node as the source of e0.
  s1->addEdge(e0);
  s1->addEdge(e1);
  s2->addEdge(e1);
  s3->addNode(n[0]);
  g->getLocalProperty<kvr::IntegerProperty>("weight")->setEdgeValue(e1, 7);
  g->getLocalProperty<kvr::ColorProperty>(kvrb::view::COLOR)->setNodeValue(n[1], kvr::Color(255, 0, 0, 128));
  g->setAttribute("title", std::string("t"));
  s1->setAttribute("label", std::string("one"));
  const std::string out = writeDot(*g);
  SCOPED_TRACE(out);
  std::unique_ptr<kvr::Graph> back = readDot(out);
  EXPECT_EQ(4u, back->nodeCount());
  EXPECT_EQ(3u, back->edgeCount());
  ASSERT_EQ(2u, back->numberOfSubGraphs());
  // The iterator is owned here. Calling next() twice without asking hasNext() relies on the ASSERT
  // above having found two children, and b1 and b2 stand for s1 and s2 only if the children come
  // back in the order they were made.
  std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(back->getChildGraphs());
  kvr::Graph *b1 = it->next(), *b2 = it->next();
  EXPECT_EQ(3u, b1->nodeCount());
  EXPECT_EQ(2u, b1->edgeCount());
  EXPECT_EQ(1u, b2->edgeCount()) << "e1, the same edge as in b1";
  EXPECT_EQ(1u, b1->numberOfSubGraphs());
  std::string id, label, title;
  EXPECT_TRUE(b1->getAttribute(kvrb::identity::ID, id));
  // s1 was given no name, so the writer has to make one up. Graphviz draws a subgraph as a box
  // when its name begins with "cluster".
  EXPECT_EQ("cluster_1", id);
  EXPECT_TRUE(b1->getAttribute("label", label));
  EXPECT_EQ("one", label);
  EXPECT_TRUE(back->getAttribute("title", title));
  // DOT attributes carry no type, so the integer property comes back as a string property. Looking
  // up edge 1 also expects that edges keep their numbering through the trip.
  auto *w = back->getLocalProperty<kvr::StringProperty>("weight");
  EXPECT_EQ("7", w->getEdgeValue(kvr::edge(1)));
  auto *c = back->getLocalProperty<kvr::StringProperty>("color");
  // The alpha of 128 is 80 in hexadecimal, hence #ff000080. The property goes out under the DOT
  // name, not the host's.
  EXPECT_EQ("#ff000080", c->getNodeValue(kvr::node(1)));
}

TEST(DotWriter, RefusesWhatDotCannotCarryNamingIt) {
  struct Case {
    // The message is a part of the error text, not the whole, so a row may leave out what comes
    // before or after it.
    const char *what, *value, *message;
  } cases[] = {
      {"a backslash before a quote", "a\\\"b", "a value of v 'a\\\"b' holds a backslash before a quote"},
      {"a backslash at the end", "a\\", "a value of v 'a\\' holds a backslash before a quote, a line end or its end"},
      {"a NUL byte", "a\0b", "holds a NUL byte"},
      {"a line end alone", "\n", "holds a line end alone between quotes or backslashes"},
      {"a line end between quotes", "a\"\n\"b", "holds a line end alone between quotes or backslashes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvr::node n = g->addNode();
    // A string made from a char pointer ends at the first NUL, so "a\0b" arrives here as "a" and
    // is built again with its length of 3. No other row may therefore use the plain value "a".
    const std::string value = std::string(c.value) == "a" ? std::string("a\0b", 3) : std::string(c.value);
    g->getLocalProperty<kvr::StringProperty>("v")->setNodeValue(n, value);
    try {
      writeDot(*g);
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &e) {
      // Only WriteError is caught; any other exception leaves the test body and fails the test.
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

} // namespace
