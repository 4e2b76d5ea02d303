//===- pajek_test.cpp - Pajek networks and projects, in and out -----------===//
#include "FormatCheck.h"

#include "Error.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using kvrbtest::readAs;
using kvrbtest::summary;
using kvrbtest::writeAs;

// Each case reads a Pajek text into a host graph and compares its one-line summary. The table
// fixes the mapping. Pajek numbers vertices from 1 and the host from 0, so the arc "3 1 2" becomes
// edge 2>0 with weight 2. One fractional weight makes the whole property double, as with 1.5 and
// 2, while a lone 3 gives int. In the expected text an "n" before a value marks a node's value,
// and bare values belong to edges.
TEST(PajekRead, SectionsAsTheHostGraph) {
  struct Case {
    const char *what, *text, *expected;
  } cases[] = {
      {"arcs with weights, labels by default the numbers", "*Vertices 3\n1 \"a b\"\n2 2\n*Arcs\n1 2 1.5\n3 1 2\n",
       "nodes 0 1 2; edges 0>1 2>0; viewLabel:string na b; weight:double 1.5 2; [directed]"},
      {"edges: undirected, integer weights", "*vertices 2\n*edges\n1 2 3\n", "nodes 0 1; edges 0>1; weight:int 3; [undirected]"},
      {"coordinates, shape and colours", "*Vertices 2\n1 a 0.5 0.25 box ic Red bc #00FF0080\n2 b 1 2 3\n*Edges\n1 2 c Blue l \"x y\"\n",
       "nodes 0 1; edges 0>1; viewLabel:string na nb x y; viewLayout:layout n(0.5,0.25,0) n(1,2,3); viewColor:color n(255,0,0,255) (0,0,255,255); viewBorderColor:color n(0,255,0,128); viewShapeName:string nbox; [undirected]"},
      {"other parameters as string properties; a quoted shape", "*Vertices 1\n1 \"a\" 0 0 \"ellipse\" ic Apricot x_fact 2\n",
       "nodes 0; edges; viewLabel:string na; viewLayout:layout; viewShapeName:string nellipse; ic:string nApricot; x_fact:string n2; []"},
      {"arcs and edges together", "*Vertices 2\n*Arcs\n1 2\n*Edges\n2 1\n",
       "nodes 0 1; edges 0>1 1>0; pajek.undirected:bool true; [directed]"},
      {"lists", "*Vertices 3\n*Arcslist\n1 2 3\n*Edgeslist\n3 1\n", "nodes 0 1 2; edges 0>1 0>2 2>0; pajek.undirected:bool true; [directed]"},
      {"a project: name, partition, vector, comments, CRLF", "% made\r\n*Network my net\r\n*Vertices 2\r\n*Partition cls\r\n*Vertices 2\r\n1\r\n0\r\n*Vector \"v\"\r\n*Vertices 2\r\n0.5\r\n-1\r\n",
       "nodes 0 1; edges; cls:int n1; v:double n0.5 n-1; []"},
      {"two-mode", "*Vertices 3 1\n*Edges\n1 2\n1 3\n", "nodes 0 1 2; edges 0>1 0>2; bipartite:int n1 n1; [undirected]"},
  };
  // A graph that mixes *Arcs and *Edges reads as directed, and the lines from *Edges are told
  // apart by pajek.undirected. In the mixed case only edge 1>0 carries true.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g;
    // This has to be an ASSERT: if readAs throws, g is still null and the summary below would
    // dereference it. It also leaves the whole test, so later cases do not run after such a
    // failure.
    ASSERT_NO_THROW(g = readAs("pajek", c.text));
    EXPECT_EQ(c.expected, summary(*g));
  }
}

// Pins the exact text and position of the reader's errors. Lines and columns count from 1 and
// point at the offending word: in "1 3" the vertex 3 is at column 3. Where something is missing at
// the end of a line, the column is one past its last character, so "1 a 0.5", seven characters
// long, gives column 8. A section that ends too soon is reported at the last line read.
TEST(PajekRead, BadInputNamesItsLineAndColumn) {
  struct Case {
    const char *text, *message;
  } cases[] = {
      {"1 2\n", "line 1, column 1: a line before any section: a network starts with *Vertices"},
      {"*Vertices 2\n*Arcs\n1 3\n", "line 3, column 3: vertex 3 is beyond the 2 of *Vertices"},
      {"*Vertices 2\n*Arcs\n1\n", "line 3, column 2: the line has one vertex: an arc or edge joins two"},
      {"*Vertices 2\n*Arcs\nx 1\n", "line 3, column 1: 'x' is not a vertex number (1, 2, ...)"},
      {"*Vertices 2\n1 a 0.5\n", "line 2, column 8: the vertex has an x and no y"},
      {"*Vertices 2\n1 a 0 0 box ic\n", "line 2, column 13: the parameter 'ic' has no value"},
      {"*Vertices 2\n1 \"a 0 0\n", "line 2, column 9: a quote is not closed"},
      {"*Arcs\n", "line 1, column 1: *Arcs before *Vertices"},
      {"*Vertices 2\n*Arcs :2 \"likes\"\n", "line 2, column 7: relations (*Arcs :2) are not read: the host has one kind of edge"},
      {"*Vertices 2\n*Matrix\n", "line 2, column 1: *Matrix sections are not read: give the network's lines as *Arcs or *Edges"},
      {"*Vertices 2\n*Vertices 2\n", "line 2, column 1: a second *Vertices: the host reads one network a file"},
      {"*Vertices 2\n*Partition p\n*Vertices 3\n", "line 3, column 11: the network has 2 vertices, not 3"},
      {"*Vertices 2\n*Partition p\n*Vertices 2\n1\n", "line 4, column 1: the p has 1 of its 2 values"},
      {"*Vertices 2\n*Partition p\n*Vertices 2\n1\n0.5\n", "line 5, column 1: '0.5' is not an integer (a partition's class)"},
      {"*Foo\n", "line 1, column 1: '*Foo' is no Pajek section (*Network, *Vertices, *Arcs, *Edges, *Arcslist, *Edgeslist, *Partition, *Vector)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Only kvr::FormatError is caught, so an exception of another type fails the test instead of
    // being compared with the message.
    try {
      readAs("pajek", c.text);
      // Reached only if the bad text was accepted. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "read";
    } catch (const kvr::FormatError &e) {
      // Wrapping what() in a std::string makes this compare characters; two plain char pointers
      // would be compared by address.
      EXPECT_EQ(c.message, std::string(e.what()));
    }
  }
}

// The writer must refuse a graph that Pajek has no place for, and its message must name the
// property, attribute or value at fault. Each case changes a small graph in one respect, so the
// refusal can only come from that change.
TEST(PajekWrite, WhatPajekCannotHoldIsRefusedByName) {
  struct Case {
    const char *what, *expected;
    // A plain function pointer is enough because the lambdas capture nothing; all they may use is
    // the graph they are given.
    void (*make)(kvr::Graph &);
  } cases[] = {
      {"subgraphs", "Pajek cannot hold subgraphs (the graph has 1)", [](kvr::Graph &g) { g.addSubGraph(); }},
      {"a graph attribute", "Pajek cannot hold graph attributes ('x')", [](kvr::Graph &g) { g.setAttribute("x", 1); }},
      {"a graph attribute after GraphML's bookkeeping", "Pajek cannot hold graph attributes ('y')",
       [](kvr::Graph &g) {
         // Two attributes are set so that the message shows which one was refused. Naming 'y'
         // proves that the graphml one was passed over rather than reported first.
         g.setAttribute("graphml.xmlns", std::string("x")); // read from GraphML: not the user's, left out
         g.setAttribute("y", 1);
       }},
      {"a size", "Pajek cannot hold the node property 'viewSize' (size)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::SizeProperty>("viewSize")->setNodeValue(kvr::node(0), kvr::Size(2, 2, 2)); }},
      {"a double edge property", "Pajek cannot hold edge values of 'w' (partitions and vectors are of vertices)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::DoubleProperty>("w")->setEdgeValue(kvr::edge(0), 2); }},
      {"a label with a quote", "Pajek cannot hold the label 'a\"b' (a quote or a line break in a text)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("viewLabel")->setNodeValue(kvr::node(0), "a\"b"); }},
      {"a shape of another drawing", "Pajek cannot hold the shape 'star' (Pajek's are ellipse, box, diamond, triangle, cross, empty, man, woman)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("viewShapeName")->setNodeValue(kvr::node(0), "star"); }},
      {"edge bends", "Pajek cannot hold edge values of 'viewLayout' (an edge has no bends)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::LayoutProperty>("viewLayout")->setEdgeValue(kvr::edge(0), {kvr::Coord(1, 1, 0)}); }},
      {"a parameter named like a number", "Pajek cannot hold a parameter named '12' (a parameter's name is a word that is no number nor shape)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("12")->setNodeValue(kvr::node(0), "a"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh graph for each case, so that a property set by one cannot cause the refusal expected
    // of the next.
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    // Gives the cases node 0, node 1 and edge 0 to put values on. C++ leaves the order of the two
    // addNode calls open, so a case must not depend on the edge's direction.
    g->addEdge(g->addNode(), g->addNode());
    c.make(*g);
    std::ostringstream os;
    try {
      kvrb::formatNamed("pajek")->write(os, *g, {});
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &e) {
      EXPECT_EQ(c.expected, std::string(e.what()));
    }
    // The stream is looked at after the catch, so output sent before a refusal counts as well.
    EXPECT_EQ("", os.str());
  }
}

// Reads a text, writes it, reads that back, and requires both graphs to serialise to the same
// bytes. The first text itself is not compared with the written one, since the writer may spell
// the same network differently.
TEST(PajekRoundTrip, BackToTheSameKvrbFile) {
  const char *cases[] = {
      "*Vertices 3\n1 \"a b\" 0.1 0.2 0.3 box ic Red bc Blue\n2 c 0.5 0.5 ellipse ic #102030\n3\n*Arcs\n1 2 2.5\n3 1 -0.0\n",
      "*Vertices 2\n1 a 0 0 ic Black\n*Edges\n1 2 7 c Green l \"an edge\" w 3\n2 2\n",
      "*Vertices 2\n*Arcs\n1 2\n*Edges\n2 1 1.0\n*Arcs\n1 1\n",
      "*Network net\n*Vertices 3 2\n1 x ic Apricot\n*Edges\n1 3\n*Partition p\n*Vertices 3\n1\n-2\n0\n*Vector v\n*Vertices 3\n0.5\n1e300\nnan\n",
      "*Vertices 0\n",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    std::unique_ptr<kvr::Graph> first = readAs("pajek", text);
    const std::string written = writeAs("pajek", *first);
    std::unique_ptr<kvr::Graph> second = readAs("pajek", written);
    // Comparing bytes covers what comparing values would miss: nan is unequal to itself, and -0.0
    // equals 0.0. The written text is printed on failure because the fault may lie in either
    // direction.
    EXPECT_EQ(kvrbtest::kvrbBytes(*first), kvrbtest::kvrbBytes(*second)) << written;
    // Writing must also be stable: the second graph has to give the very text it was read from.
    EXPECT_EQ(written, writeAs("pajek", *second));
  }
}

// A format is found by file extension, whatever its case, or by the first bytes of the content.
TEST(PajekFormats, ChosenByExtensionAndFirstBytes) {
  ASSERT_NE(nullptr, kvrb::formatOfPath("a.NET"));
  EXPECT_STREQ("pajek", kvrb::formatOfPath("a.NET")->name);
  EXPECT_STREQ("pajek", kvrb::formatOfPath("p.paj")->name);
  // The comment line and the blank line before *Vertices must be skipped for the head to be
  // recognised.
  const kvrb::Format *f = kvrb::formatOfHead("% c\n\n*Vertices 3\n");
  ASSERT_NE(nullptr, f);
  EXPECT_STREQ("pajek", f->name);
  EXPECT_STREQ("pajek", kvrb::formatOfHead("*network x\n")->name);
  // *Arcs alone does not identify a Pajek file, which agrees with the reader: it rejects *Arcs
  // before *Vertices.
  EXPECT_EQ(nullptr, kvrb::formatOfHead("*Arcs\n"));
}

} // namespace
