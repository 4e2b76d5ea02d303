//===- dot_reader_test.cpp - DOT documents as Graphviz reads them ---------===//
#include "DotTestUtil.h"

#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/ViewProperties.h"

#include <gtest/gtest.h>

#include <string>

using kvrbtest::parsed;

namespace {

// Each row is a document and the exact text it must reduce to, so the order of nodes, edges and
// subgraphs is checked along with their values. Since parsed() also compares with libcgraph when
// KVRB_DOT_CHECK is defined, an expected form has to hold for both readers; change a row only to
// what Graphviz really does.
TEST(DotReader, StatementsMeanWhatTheyMeanToGraphviz) {
  struct Case {
    // In form, an attribute given to a single element still appears among the defaults with an
    // empty value: `a -> b [w=1]` yields `edge defaults w=''`. Elements without a value of their
    // own leave it out. Numbers after `edges` in a `sub` line count edges from 0 in the order
    // made. In the cluster case x -- y is edge 0 and belongs to cluster_a, while x -- z, stated
    // outside, is edge 1 and is not listed there although both its ends are members.
    const char *name, *doc, *form;
  } cases[] = {
      {"edges and a chain", "digraph G { a -> b -> c; }",
       "digraph G\ngraph\nnode defaults\nedge defaults\nnode a\nnode b\nnode c\nedge a b\nedge b c\n"},
      {"keywords in any case, names, numerals, quoted and HTML strings",
       "DiGraph { _x1 -> -.5; \"q \\\"t\\\"\" -> <<b>h</b>>; \xC3\xA9 }",
       "digraph\ngraph\nnode defaults\nedge defaults\nnode _x1\nnode -.5\nnode q \"t\"\nnode <<b>h</b>>\nnode \xC3\xA9\n"
       "edge _x1 -.5\nedge q \"t\" <<b>h</b>>\n"},
      {"escapes: a backslash pair stays, a backslash and line end join, + joins",
       "graph { a [l=\"x\\\\y\\n\\\nz\" + \"w\" + <v>] }",
       "graph\ngraph\nnode defaults l=''\nedge defaults\nnode a l=x\\\\y\\nzwv\n"},
      {"a line end alone between quotes and backslashes is dropped, as Graphviz's scanner drops it",
       "graph { a [x=\"\n\", y=\"\\\"\n\\\"\", z=\"p\nq\"]; \"\n\" -- a }",
       "graph\ngraph\nnode defaults x='' y='' z=''\nedge defaults\nnode a y=\"\" z=p\nq\nnode \nedge  a\n"},
      {"an HTML name and a plain one of the same text are one node, spelled as first named; an attribute's name is its text",
       "digraph { <p> -> p; q -> <q> [<w>=1]; <g>=2 }",
       "digraph\ngraph g=2\nnode defaults\nedge defaults w=''\nnode <p>\nnode q\nedge <p> <p>\nedge q q w=1\n"},
      {"a numeral ends where a letter starts; a macro name is passed over", "digraph { 1a; 2.5x; node m = [s=1] }",
       "digraph\ngraph\nnode defaults s='1'\nedge defaults\nnode 1\nnode a\nnode 2.5\nnode x\n"},
      {"node lists and attribute lists", "digraph { a, b [x=1][y=2; z=3] b, c -> d [w=4] }",
       "digraph\ngraph\nnode defaults x='' y='' z=''\nedge defaults w=''\nnode a x=1 y=2 z=3\nnode b x=1 y=2 z=3\n"
       "node c\nnode d\nedge b d w=4\nedge c d w=4\n"},
      {"defaults hold for what is made after them, in their subgraph",
       "digraph { a; node [color=red]; b; subgraph s { node [shape=box]; c } d; subgraph s { e } }",
       "digraph\ngraph\nnode defaults color='red' shape=''\nedge defaults\nnode a\nnode b color=red\n"
       "node c color=red shape=box\nnode d color=red\nnode e color=red shape=box\nsub s: nodes c e; edges\n"},
      {"anonymous groups as operands, their nodes in the order made",
       "digraph { {rank=same; c b} -> a; a -> {b c} }",
       "digraph\ngraph\nnode defaults\nedge defaults\nnode c\nnode b\nnode a\nedge c a\nedge b a\nedge a c\n"
       "edge a b\n"},
      {"clusters nest, holding what is named and made in them",
       "graph { subgraph cluster_a { label=A; x -- y; subgraph cluster_b { z } } { subgraph cluster_c { w } } x -- z }",
       "graph\ngraph\nnode defaults\nedge defaults\nnode x\nnode y\nnode z\nnode w\nedge x y\nedge x z\n"
       "sub cluster_a/cluster_b: nodes z; edges\nsub cluster_a: nodes x y z; edges 0\nsub cluster_c: nodes w; edges\n"},
      {"a key names an edge; an undirected edge named the other way round is it",
       "graph { a -- b [key=k]; b -- a [key=k, color=red]; a -- b }",
       "graph\ngraph\nnode defaults\nedge defaults color=''\nnode a\nnode b\nedge a b key k color=red\nedge a b\n"},
      {"a strict graph keeps one edge between two nodes",
       "strict digraph { a -> b; a -> b [w=1]; b -> a; a -> a }",
       "strict digraph\ngraph\nnode defaults\nedge defaults w=''\nnode a\nnode b\nedge a b w=1\nedge b a\nedge a a\n"},
      {"a strict graph's keyed edge the other way round is one more",
       "strict graph { a -- b; b -- a [key=k]; a -- b [key=j]; b -- a }",
       "strict graph\ngraph\nnode defaults\nedge defaults\nnode a\nnode b\nedge a b\nedge b a key k\n"},
      {"ports as tailport and headport, swapped for an undirected edge found the other way",
       "graph { a:p:n -- b:q; b:r -- a [key=1]; a -- b [key=1] }",
       "graph\ngraph\nnode defaults\nedge defaults headport='' tailport=''\nnode a\nnode b\n"
       "edge a b headport=q tailport=p:n\nedge b a key 1 tailport=r\n"},
      {"graph attributes at the root and edge defaults; `key` in edge defaults is none",
       "digraph N { graph [bgcolor=grey]; rankdir=LR; edge [key=x, arrowhead=dot]; a -> b }",
       "digraph N\ngraph bgcolor=grey rankdir=LR\nnode defaults\nedge defaults arrowhead='dot'\nnode a\nnode b\n"
       "edge a b arrowhead=dot\n"},
      {"comments of three kinds, a byte order mark, the end at '@'",
       "/* c */ digraph { // x\n# y\n a \xEF\xBB\xBF -> b } @ what follows is not read",
       "digraph\ngraph\nnode defaults\nedge defaults\nnode a\nnode b\nedge a b\n"},
      {"a byte order mark starts the input, or a name when a name's character follows it",
       "\xEF\xBB\xBF" "digraph { a; \xEF\xBB\xBF" "b; \xEF\xBB\xBF" "1; c\xEF\xBB\xBF; \xEF\xBB\xBF-1 }",
       "digraph\ngraph\nnode defaults\nedge defaults\nnode a\nnode \xEF\xBB\xBF" "b\nnode \xEF\xBB\xBF" "1\n"
       "node c\xEF\xBB\xBF\nnode -1\n"},
      {"a named subgraph as an operand brings all its nodes",
       "digraph { subgraph s { a } subgraph s { b } -> c }",
       "digraph\ngraph\nnode defaults\nedge defaults\nnode a\nnode b\nnode c\nedge a c\nedge b c\n"
       "sub s: nodes a b; edges\n"},
  };
  for (const Case &c : cases) {
    // Names the row in a failure message, since the rows share one assertion and a mismatch does
    // not stop the loop.
    SCOPED_TRACE(c.name);
    const std::string got = parsed(c.doc);
    EXPECT_EQ(c.form, got);
  }
}

// Messages are compared whole, so wording and position are both fixed. Lines and columns count
// from 1: in the second row the second ';' follows two spaces, 'a' and the first ';', which makes
// it column 5. A string that does not end is reported where it opens (column 20), not where the
// input runs out, while a missing '}' is reported one past the last character.
TEST(DotReader, FaultsNameTheirLineAndColumn) {
  struct Case {
    const char *doc, *message;
    // Rows may leave this field out and then expect libcgraph to refuse the document too.
    bool libcgraphTakes = false; // reading one graph, it leaves an unending string after it unread
  } cases[] = {
      {"", "line 1, column 1: syntax error: the end of the input where 'graph' or 'digraph' should stand"},
      {"digraph {\n  a;; b }", "line 2, column 5: syntax error: ';' where a statement should stand"},
      {"graph {\n a -> b }", "line 2, column 4: '->' in an undirected graph (its edges are '--')"},
      {"digraph { a -- b }", "line 1, column 13: '--' in a digraph (its edges are '->')"},
      {"digraph { subgraph s }", "line 1, column 22: syntax error: '}' where '{' opening the subgraph should stand"},
      {"digraph { a [x] }", "line 1, column 15: syntax error: ']' where '=' after the attribute's name should stand"},
      {"digraph { a [label=\"x }", "line 1, column 20: a quoted string that does not end"},
      {"digraph { a [label=<x<y> }", "line 1, column 20: an HTML string <...> that does not end"},
      {"digraph { a [label=\"x\" + y] }", "line 1, column 26: '+' joins quoted strings only"},
      {"digraph { a } digraph { b }", "line 1, column 15: a second graph: a document holds one graph here"},
      {"digraph { a } }", "line 1, column 15: more after the graph's closing '}'"},
      {"digraph { a } \"x", "line 1, column 15: more after the graph's closing '}'", true},
      {"digraph { a -> b", "line 1, column 17: syntax error: the end of the input where a statement should stand"},
      {"digraph { 1.2. }", "line 1, column 14: syntax error: '.' where a statement should stand"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc);
    try {
      kvrbtest::readDot(c.doc);
      // Reached only if no exception was thrown. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "read";
    } catch (const kvr::FormatError &e) {
      EXPECT_EQ(c.message, std::string(e.what()));
    }
#ifdef KVRB_DOT_CHECK
    std::string form, error;
    // The error text is just shown on a mismatch; libcgraph's wording is not compared with ours,
    // only whether it takes the document.
    EXPECT_EQ(c.libcgraphTakes, kvrb::dot::libcgraphCanonical(c.doc, form, error)) << error;
#endif
  }
}

// A short text can ask for far more elements than it has bytes, because an edge between two groups
// joins each node of one to each node of the other. Here 100 names on either side make 100 * 100 =
// 10,000 edges from about 800 bytes, so a limit on input size alone would not catch it.
TEST(DotReader, TheBudgetBoundsWhatADocumentMakes) {
  // 2,000 edges between two groups of 100 nodes: 20,000 edges from 2 KB.
  std::string doc = "digraph { {";
  // The leading space is the only separator between names; DOT needs no ';' between statements.
  for (int i = 0; i < 100; ++i)
    doc += " a" + std::to_string(i);
  doc += " } -> {";
  for (int i = 0; i < 100; ++i)
    doc += " b" + std::to_string(i);
  doc += " } }";
  // The limits are set low enough to refuse the edges yet high enough for the 200 nodes made
  // before them. The call goes to kvrb::readDot directly because the helper in DotTestUtil.h takes
  // no options.
  kvr::ReadOptions options;
  options.baseElements = 5000;
  options.elementsPerByte = 1;
  std::istringstream in(doc);
  try {
    kvrb::readDot(in, options);
    ADD_FAILURE() << "read";
  } catch (const kvr::FormatError &e) {
    // Looking for "the edges" shows that the refusal came from the edges and not from the nodes or
    // from a syntax error.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("the edges")) << e.what();
  }
}

// One document is read and then checked property by property through handles, which follow the
// order of making: a is node 0, b node 1, c node 2; b -- c is edge 0 because the cluster comes
// before a -- b, which is edge 1. Moving a statement in the document shifts these numbers and the
// checks below with them.
TEST(DotReader, TheHostGraphHoldsNamesAttributesAndTheHierarchy) {
  std::unique_ptr<kvr::Graph> g = kvrbtest::readDot(
      "strict graph \"G 1\" { node [shape=box]; a [label=\"\\N!\", pos=\"1,2!\", fillcolor=\"/svg/green\", color=red, "
      "width=2, penwidth=3]; subgraph cluster_1 { label=one; b -- c [key=k, color=\"0.5 1 1\"] } a -- b [label=<<b>x</b>>] }");
  std::string id, dir;
  // Starts as false so that the true expected below can only come from the attribute.
  bool strict = false;
  EXPECT_TRUE(g->getAttribute(kvrb::identity::ID, id));
  EXPECT_EQ("G 1", id);
  EXPECT_TRUE(g->getAttribute(kvrb::identity::EDGEDEFAULT, dir));
  EXPECT_EQ("undirected", dir);
  EXPECT_TRUE(g->getAttribute(kvrb::dot::STRICT, strict));
  EXPECT_TRUE(strict);
  auto *ids = g->getLocalProperty<kvr::StringProperty>(kvrb::identity::ID);
  EXPECT_EQ("a", ids->getNodeValue(kvr::node(0)));
  EXPECT_EQ("k", ids->getEdgeValue(kvr::edge(0)));
  // Edge 1 was given no key, so its identity is the empty string.
  EXPECT_EQ("", ids->getEdgeValue(kvr::edge(1)));
  auto *shape = g->getLocalProperty<kvr::StringProperty>("shape");
  EXPECT_EQ("box", shape->getNodeDefaultValue());
  auto *label = g->getLocalProperty<kvr::StringProperty>(kvrb::view::LABEL);
  // The escape \N in a label stands for the node's name, so "\N!" on node a becomes "a!".
  EXPECT_EQ("a!", label->getNodeValue(kvr::node(0)));
  EXPECT_EQ("<b>x</b>", label->getEdgeValue(kvr::edge(1)));
  auto *layout = g->getLocalProperty<kvr::LayoutProperty>(kvrb::view::LAYOUT);
  // The '!' after a position pins the node in Graphviz and is not part of the number; z, which is
  // not given, becomes 0.
  EXPECT_TRUE(layout->getNodeValue(kvr::node(0)) == kvr::Coord(1, 2, 0));
  auto *color = g->getLocalProperty<kvr::ColorProperty>(kvrb::view::COLOR);
  // The svg scheme's green is (0, 128, 0), so the check also tells it from the plain (0, 255, 0)
  // and from color=red on the same node.
  EXPECT_TRUE(color->getNodeValue(kvr::node(0)) == kvr::Color(0, 128, 0)) << "fillcolor before color";
  // Hue 0.5 is half way round the colour circle, 180 degrees; with full saturation and value that
  // is cyan.
  EXPECT_TRUE(color->getEdgeValue(kvr::edge(0)) == kvr::Color(0, 255, 255)) << "HSV";
  auto *size = g->getLocalProperty<kvr::SizeProperty>(kvrb::view::SIZE);
  // Only width is given. The height 0.5 is Graphviz's default for a node.
  EXPECT_TRUE(size->getNodeValue(kvr::node(0)) == kvr::Size(2, 0.5f, 1));
  auto *pen = g->getLocalProperty<kvr::DoubleProperty>(kvrb::view::BORDER_WIDTH);
  EXPECT_EQ(3, pen->getNodeValue(kvr::node(0)));
  auto *viewShape = g->getLocalProperty<kvr::StringProperty>(kvrb::view::SHAPE_NAME);
  // Node c sets no shape itself: the root's node default reaches into the cluster, and so into the
  // view property as well.
  EXPECT_EQ("box", viewShape->getNodeValue(kvr::node(2)));
  // Fatal on purpose, since the lines below take the first child without asking whether there is
  // one.
  ASSERT_EQ(1u, g->numberOfSubGraphs());
  std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(g->getChildGraphs());
  kvr::Graph *c = it->next();
  EXPECT_EQ(2u, c->nodeCount());
  // The edge a -- b touches b, a member of the cluster, but was made outside it and is not
  // counted.
  EXPECT_EQ(1u, c->edgeCount());
  std::string clusterLabel;
  EXPECT_TRUE(c->getAttribute("label", clusterLabel));
  EXPECT_EQ("one", clusterLabel);
}

// Node names and edge keys share one identity property, so a single type must hold them all. "02"
// forces text because as a number it would come back as 2, and the key x forces text although both
// nodes are integers. 5000000000 is above 2147483647, the largest 32-bit int, hence long.
TEST(DotReader, IntegerNamesAreIntegerIdsUnlessEdgeKeysNeedText) {
  // As every text format keeps them (kvrb/NodeIds.h).
  struct Case {
    const char *doc, *type;
  } cases[] = {
      {"digraph { 1 -> 2 -> -3 }", "int"},
      {"digraph { 1 -> 02 }", "string"},
      {"digraph { 1 -> 2 [key=x] }", "string"},
      {"digraph { 1 -> 5000000000 }", "long"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc);
    std::unique_ptr<kvr::Graph> g = kvrbtest::readDot(c.doc);
    EXPECT_EQ(c.type, g->getLocalProperty(kvrb::identity::ID)->getPropertyTypeName());
  }
}

// Recognition works on the head of a document alone. The keyword must be a whole word, so
// "graphml" fails while "digraph{" passes; "strict" counts only with a graph keyword after it; and
// comments, spaces or a byte order mark may come first.
TEST(DotReader, RecognisedByItsFirstWords) {
  const std::pair<const char *, bool> cases[] = {
      {"digraph{", true},          {"  STRICT graph G {", true}, {"/* x */ # y\ngraph", true},
      {"\xEF\xBB\xBF" "digraph", true}, {"graphml", false},          {"<?xml", false},
      {"strict", false},           {"subgraph {", false},
  };
  for (const auto &[head, found] : cases) {
    SCOPED_TRACE(head);
    EXPECT_EQ(found, kvrb::dot::startsLikeDot(head));
  }
}

} // namespace
