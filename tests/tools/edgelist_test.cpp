//===- edgelist_test.cpp - edge lists of every dialect, in and out --------===//
#include "FormatCheck.h"

#include "Error.h"
#include "FastPaths.h"
#include "Properties.h"
#include "kvrb/EdgeList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using kvrbtest::readAs;
using kvrbtest::summary;
using kvrbtest::writeAs;

// Each row is read by the reader of its format name and boiled down to one line of text by
// summary. The name edgelist is given to SNAP, KONECT and MatrixMarket texts too, so these rows
// also prove that the plain reader follows a header of another dialect when it meets one.
TEST(EdgeListRead, EveryDialectAsAGraph) {
  // The expected text lists node ids in order of creation, edges as source>target, then each
  // property with its type and values, and last the direction in brackets, empty when the input
  // said nothing. In the bipartite rows the second side is numbered after the first: with 2 left
  // nodes, right node 1 becomes 2 + 1 = 3, so the line "1 1" gives the edge 1>3.
  struct Case {
    const char *what, *format, *text, *expected;
  } cases[] = {
      {"plain integers", "edgelist", "0 1\n1 2\n2 0\n", "nodes 0 1 2; edges 0>1 1>2 2>0; []"},
      {"ids in order of first sight, 0 and 00 apart", "edgelist", "5 00\n0 5\n", "nodes 5 00 0; edges 5>00 0>5; []"},
      {"ids beyond 32 bits", "edgelist", "30000000000 1\n", "nodes 30000000000 1; edges 30000000000>1; []"},
      {"ncol names and weights", "edgelist", "a b 1.5\nb\tc 2\n",
       "nodes a b c; edges a>b b>c; weight:double 1.5 2; []"},
      {"integer weights stay integers", "edgelist", "a b 1\nb c -2\n", "nodes a b c; edges a>b b>c; weight:int 1 -2; []"},
      {"long weights", "edgelist", "a b 1\nb c 30000000000\n",
       "nodes a b c; edges a>b b>c; weight:long 1 30000000000; []"},
      {"a column of words and numbers is a string column", "edgelist", "a b 1.5\nb c x\n",
       "nodes a b c; edges a>b b>c; weight:string 1.5 x; []"},
      {"true and false", "edgelist", "a b true\nb c False\n", "nodes a b c; edges a>b b>c; weight:bool true; []"},
      {"NaN and -0.0 weights", "edgelist", "a b nan\nb c -0.0\n", "nodes a b c; edges a>b b>c; weight:double nan -0; []"},
      {"self loops and repeated edges", "edgelist", "1 1\n1 2\n1 2\n", "nodes 1 2; edges 1>1 1>2 1>2; []"},
      {"CRLF, a BOM, blank lines and comments", "edgelist", "\xEF\xBB\xBF# c\r\n\r\n1 2\r\n% c\r\n  \r\n2 3\r\n",
       "nodes 1 2 3; edges 1>2 2>3; []"},
      {"no newline at the end", "edgelist", "1 2\n2 3", "nodes 1 2 3; edges 1>2 2>3; []"},
      {"empty", "edgelist", "", "nodes; edges; []"},
      {"comments only", "edgelist", "# nothing\n", "nodes; edges; []"},
      {"SNAP, directed", "snap", "# Directed graph (each unordered pair of nodes is saved once): x.txt\n# Nodes: 3 Edges: 2\n# FromNodeId\tToNodeId\n0\t1\n1\t2\n",
       "nodes 0 1 2; edges 0>1 1>2; [directed]"},
      {"SNAP, undirected, the last comment naming the columns", "edgelist",
       "# Undirected graph: y.txt\n# FromNodeId\tToNodeId\tSign\n1\t2\t-1\n2\t3\t1\n",
       "nodes 1 2 3; edges 1>2 2>3; Sign:int -1 1; [undirected]"},
      {"a header naming a reserved column", "edgelist", "# a b kvrb.id\n1 2 3\n",
       "nodes 1 2; edges 1>2; user:kvrb.id:int 3; []"},
      {"a header of another width names nothing", "edgelist", "# a b\n1 2 3 4\n",
       "nodes 1 2; edges 1>2; weight:int 3; column4:int 4; []"},
      {"KONECT sym, counts and isolated nodes", "konect", "% sym unweighted\n% 2 4 4\n1 2\n2 3\n",
       "nodes 1 2 3 4; edges 1>2 2>3; [undirected]"},
      {"KONECT asym, weights and times", "edgelist", "% asym positive\n1 2 3 978307200\n2 1 1 978307201\n",
       "nodes 1 2; edges 1>2 2>1; weight:int 3 1; timestamp:int 978307200 978307201; [directed]"},
      {"KONECT bip: two kinds of nodes", "konect", "% bip unweighted\n% 2 2 1\n1 1\n2 1\n",
       "nodes 1 2 3; edges 1>3 2>3; bipartite:int n1; [undirected]"},
      {"MatrixMarket pattern general", "mtx", "%%MatrixMarket matrix coordinate pattern general\n% c\n3 3 2\n1 2\n3 1\n",
       "nodes 1 2 3; edges 1>2 3>1; [directed]"},
      {"MatrixMarket integer symmetric", "mtx", "%%MatrixMarket matrix coordinate integer symmetric\n2 2 2\n1 1 7\n2 1 -3\n",
       "nodes 1 2; edges 1>1 2>1; weight:int 7 -3; [undirected]"},
      {"MatrixMarket real: integral values stay real", "edgelist",
       "%%matrixmarket MATRIX Coordinate REAL General\n2 2 2\n1 2 1\n2 1 2.5e-1\n",
       "nodes 1 2; edges 1>2 2>1; weight:double 1 0.25; [directed]"},
      {"MatrixMarket rectangular: rows, then columns", "mtx", "%%MatrixMarket matrix coordinate pattern general\n2 1 2\n1 1\n2 1\n",
       "nodes 1 2 3; edges 1>3 2>3; bipartite:int n1; [directed]"},
  };
  // The trace adds the row's description to a failure, which would otherwise show only two long
  // summaries.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the assertion because ASSERT_NO_THROW wraps its statement in a block of its
    // own, and the graph must outlive it.
    std::unique_ptr<kvr::Graph> g;
    // An ASSERT rather than an EXPECT: after a throw g is still null, and the next line
    // dereferences it. The price is that the rows after a failing one are not run.
    ASSERT_NO_THROW(g = readAs(c.format, c.text));
    EXPECT_EQ(c.expected, summary(*g));
  }
}

// The whole message is compared, so the position is part of the contract. Lines and columns count
// from 1. A missing word is placed just past the end of its line: "3" alone is one character long,
// so its missing second end is at column 2, and "2 3" lacks its weight at column 4.
TEST(EdgeListRead, BadInputNamesItsLineAndColumn) {
  // The format name decides the outcome here: "1 2" reads well as an edgelist, but the konect and
  // mtx readers insist on their header and refuse the same text at its first character.
  struct Case {
    const char *format, *text, *message;
  } cases[] = {
      {"edgelist", "1 2\n3\n", "line 2, column 2: the edge has one end: a line holds two node ids and maybe values"},
      {"mtx", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 2 x\n", "line 3, column 5: 'x' is not a number (the column of 'weight')"},
      {"edgelist", "1 2 1.5\n2 3\n", "line 2, column 4: the line ends before its value of 'weight' (the first data line has 3 words)"},
      {"edgelist", "1 2\n2 3 4\n", "line 2, column 5: more words than the first data line's 2"},
      {"konect", "1 2\n", "line 1, column 1: a KONECT file starts with its format line: '% sym', '% asym' or '% bip' and the weights"},
      {"konect", "", "line 1, column 1: the input is empty: a KONECT file starts with '% sym', '% asym' or '% bip'"},
      {"konect", "% sym unweighted\n% 1 2 2\n1 3\n", "line 3, column 3: node 3 is beyond the 2 nodes the header declares"},
      {"konect", "% sym unweighted\n0 1\n", "line 2, column 1: '0' is not a node number (1, 2, ...)"},
      {"konect", "% sym unweighted\n1 2 1 2 3\n", "line 2, column 1: a KONECT line holds two nodes, a weight and a time, not 5 words"},
      {"mtx", "1 2\n", "line 1, column 1: a MatrixMarket file starts with '%%MatrixMarket', not '1'"},
      {"mtx", "%%MatrixMarket matrix array real general\n", "line 1, column 23: a dense matrix (array) is no graph: only coordinate matrices are read"},
      {"mtx", "%%MatrixMarket matrix coordinate complex general\n", "line 1, column 34: the field is pattern, integer or real, not 'complex'"},
      {"mtx", "%%MatrixMarket matrix coordinate real hermitian\n", "line 1, column 39: the symmetry is general or symmetric, not 'hermitian'"},
      {"mtx", "%%MatrixMarket matrix coordinate real general\n", "line 1, column 1: the size line 'ROWS COLUMNS ENTRIES' is missing"},
      {"mtx", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 3 1.0\n", "line 3, column 3: node 3 is beyond the 2 columns the header declares"},
      {"mtx", "%%MatrixMarket matrix coordinate integer general\n2 2 1\n1 2 1.5\n", "line 3, column 5: '1.5' is not an integer, as the header's field says"},
      {"mtx", "%%MatrixMarket matrix coordinate pattern general\n2 2 1\n1 2\n2 1\n", "line 4, column 1: more entries than the 1 the size line declares"},
      {"mtx", "%%MatrixMarket matrix coordinate pattern general\n2 2 3\n1 2\n", "line 3, column 1: the size line declares 3 entries; the file holds 1"},
      {"mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n2 3 0\n", "line 2, column 1: a symmetric matrix is square, not 2 by 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The graph is dropped at once, since only the exception matters. If nothing is thrown, the
      // next line records a failure and the loop goes on with the following row.
      readAs(c.format, c.text);
      ADD_FAILURE() << "read";
    } catch (const kvr::FormatError &e) {
      // Wrapping what() in a std::string makes this a comparison of characters. Two plain char
      // pointers would be compared by address and never match.
      EXPECT_EQ(c.message, std::string(e.what()));
    }
  }
}

// A few bytes of text can ask for billions of nodes, either through a count in the header or
// through one large node number. The reader has to refuse such a claim with a FormatError before
// it builds the graph, and these rows cover both ways as well as a list that is simply too long.
TEST(EdgeListRead, TheBudgetRefusesWhatTheBytesCannotPay) {
  kvr::ReadOptions options;
  // A base of ten with nothing added per byte makes the allowance the same for each row, however
  // long its text is. The plain list has eight nodes and four edges, which is more than ten, so
  // even an honest input runs out.
  options.baseElements = 10;
  options.elementsPerByte = 0;
  // The MatrixMarket row declares 4000000000 rows and columns but no entries at all, so its size
  // line alone must be enough for the refusal. The asym row has no counts, and there the node
  // number in the data line does it.
  struct Case {
    const char *text;
    kvrb::EdgeListDialect dialect;
  } cases[] = {
      {"% sym unweighted\n% 1 1000000000 1000000000\n1 2\n", kvrb::EdgeListDialect::Konect},
      {"%%MatrixMarket matrix coordinate pattern general\n4000000000 4000000000 0\n", kvrb::EdgeListDialect::MatrixMarket},
      {"% asym unweighted\n1 4000000000\n", kvrb::EdgeListDialect::Konect},
      {"1 2\n3 4\n5 6\n7 8\n", kvrb::EdgeListDialect::Plain},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    // Only the type of the exception is checked, not its text. The call goes straight to
    // readEdgeList because the options have to be handed in along with the dialect.
    EXPECT_THROW(kvrb::readEdgeList(in, options, c.dialect), kvr::FormatError);
  }
}

// Text goes in by one format and out by another, and the output is compared byte for byte. The
// rows pin down what a later reading depends on: a real 2 is written as "2.0", since a bare 2
// would come back as an integer, and -0.0 keeps its sign.
TEST(EdgeListWrite, EachDialectAsItsReadersTakeIt) {
  // Where the output says more than the input, the writer has worked it out from the graph. The
  // KONECT row without counts gains "% 1 2 2", one edge and two nodes. In "% 1 3 3" the third node
  // has no edge, so that count is the one place in the text where it survives.
  struct Case {
    const char *what, *from, *text, *to, *expected;
  } cases[] = {
      {"plain, names and weights", "edgelist", "a b 1.5\nb c 2\n", "edgelist", "a b 1.5\nb c 2.0\n"},
      {"plain, integer weights", "edgelist", "a b 1\nb c 2\n", "edgelist", "a b 1\nb c 2\n"},
      {"SNAP keeps direction and every column", "edgelist", "# Undirected graph\n# a b Sign w\n1 2 -1 0.5\n", "snap",
       "# Undirected graph\n# Nodes: 2 Edges: 1\n# FromNodeId\tToNodeId\tSign\tw\n1\t2\t-1\t0.5\n"},
      {"SNAP of a list that said nothing", "edgelist", "1 2\n", "snap", "# Graph\n# Nodes: 2 Edges: 1\n# FromNodeId\tToNodeId\n1\t2\n"},
      {"KONECT, with its counts", "konect", "% sym unweighted\n% 1 3 3\n1 2\n", "konect", "% sym unweighted\n% 1 3 3\n1 2\n"},
      {"KONECT, weights and times", "konect", "% asym weighted\n1 2 0.5 7\n", "konect", "% asym weighted\n% 1 2 2\n1 2 0.5 7\n"},
      {"MatrixMarket, real symmetric", "mtx", "%%MatrixMarket matrix coordinate real symmetric\n3 3 1\n2 1 -0.0\n", "mtx",
       "%%MatrixMarket matrix coordinate real symmetric\n3 3 1\n2 1 -0.0\n"},
      {"MatrixMarket of a KONECT list", "konect", "% asym unweighted\n1 2\n2 1\n", "mtx",
       "%%MatrixMarket matrix coordinate pattern general\n2 2 2\n1 2\n2 1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // An input that cannot be read throws out of the loop and fails the whole test, since nothing
    // here catches it.
    std::unique_ptr<kvr::Graph> g = readAs(c.from, c.text);
    EXPECT_EQ(c.expected, writeAs(c.to, *g));
  }
}

// One graph is written twice, with the shortcuts on and then off, and the two texts must be equal
// byte for byte. The graph is shaped so that each dialect accepts it: there are more edges than
// nodes, so no node is isolated, and the names, where given, are all different.
TEST(EdgeListWrite, FastListsAreTheGeneralOnes) {
  // 40000 edges: the rows take three blocks, made side by side with the
  // shortcuts. Names of every length (some past a slot's 15 bytes), and
  // the awkward numbers.
  const double reals[] = {std::nan(""), -0.0, 0.0, std::numeric_limits<double>::infinity(), 1e300, 5e-324, 2.0,
                          0.1};
  // Edge i starts at node i % 3000, so 40000 edges make each node a source at least thirteen
  // times. The product i * 7919 stays below 317 million and so within 32 bits. Edge 1, for
  // example, runs from node 1 to node 7920 % 3000 = 1920.
  const unsigned int nodes = 3000, edges = 40000;
  // The mtx row gets neither names nor stamps: a matrix entry holds one value, and that writer
  // refuses ids other than 1, 2, ... in order.
  struct Case {
    const char *format;
    bool names;  // kvrb.id names, else the nodes' numbers
    bool stamps; // a long column besides the weights
  } cases[] = {{"edgelist", true, false}, {"snap", true, true}, {"konect", false, true}, {"mtx", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    std::vector<kvr::node> n = g->addNodes(nodes);
    std::vector<std::pair<kvr::node, kvr::node>> ends;
    for (unsigned int i = 0; i < edges; ++i)
      ends.emplace_back(n[i % nodes], n[(i * 7919u + 1) % nodes]);
    // The loops below address edges as kvr::edge(i), which relies on a new graph numbering its
    // edges from 0 in the order of this list.
    g->addEdges(ends);
    // A name is up to 22 letters x, a two-byte character outside ASCII and the node's number, so
    // lengths run from 3 to 28 bytes. The number at the end keeps the names apart, which the
    // writers need, as they refuse two nodes of one id.
    if (c.names) {
      auto *id = g->getLocalProperty<kvr::StringProperty>("kvrb.id");
      for (unsigned int i = 0; i < nodes; ++i)
        id->setNodeValue(n[i], std::string(i % 23, 'x') + "\xc3\xa9" + std::to_string(i));
    }
    auto *w = g->getLocalProperty<kvr::DoubleProperty>("weight");
    // The pointer stays null for rows without stamps, and the loop below tests it before each use.
    // No empty timestamp property is created for them either.
    auto *t = c.stamps ? g->getLocalProperty<kvr::LongProperty>("timestamp") : nullptr;
    for (unsigned int i = 0; i < edges; ++i) {
      // The eight values repeat, multiplied by i unless i is divisible by 3. Edge 6 thus keeps a
      // plain 2.0, edge 7 gets 0.1 * 7, which needs 16 or more digits to write exactly, and edge 4
      // gets 4e300. The largest product is about 4e304, still finite.
      w->setEdgeValue(kvr::edge(i), reals[i % (sizeof reals / sizeof *reals)] * (i % 3 == 0 ? 1 : i));
      // Each fifth stamp is the smallest 64-bit value, which has no positive counterpart and so
      // trips code that negates before printing. The others are i times 2^33, past 32 bits from
      // the first edge on.
      if (t != nullptr)
        t->setEdgeValue(kvr::edge(i), i % 5 == 0 ? std::numeric_limits<std::int64_t>::min() : std::int64_t(i) << 33);
    }
    // Both texts are declared outside the blocks below, because each block exists to end its
    // FastPathsScope before the next writing starts.
    std::string fast, general;
    {
      kvr::FastPathsScope on(true);
      fast = writeAs(c.format, *g);
    }
    {
      kvr::FastPathsScope off(false);
      general = writeAs(c.format, *g);
    }
    // Comparing text instead of values also covers the NaN weights, which would never be equal as
    // numbers.
    EXPECT_EQ(general, fast);
    // Agreement alone would not show that the text is right, since both ways could share a
    // mistake. Reading it back and writing it again must give the same bytes, so no value or id is
    // lost on the way.
    EXPECT_EQ(fast, writeAs(c.format, *readAs(c.format, fast)));
  }
}

// The message names both the dialect and the thing it cannot hold, with the property, attribute or
// node id concerned, so that a user knows what to remove. Each row spoils one small graph in a
// single way.
TEST(EdgeListWrite, WhatADialectCannotHoldIsRefusedByName) {
  struct Case {
    const char *what, *to, *expected;
    // The lambdas capture nothing, so they convert to a plain function pointer. They can rely on
    // nodes 0 and 1 and on edge 0 being there already.
    void (*make)(kvr::Graph &);
  } cases[] = {
      {"subgraphs", "edgelist", "an edge list cannot hold subgraphs (the graph has 1)",
       [](kvr::Graph &g) { g.addSubGraph(); }},
      {"a graph attribute", "snap", "a SNAP list cannot hold graph attributes ('name')",
       [](kvr::Graph &g) { g.setAttribute("name", std::string("x")); }},
      {"a node property", "edgelist", "an edge list cannot hold the node property 'viewLabel' (string)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("viewLabel")->setNodeValue(kvr::node(0), "a"); }},
      {"a string edge property", "snap", "a SNAP list cannot hold the edge property 'kind' (string)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("kind")->setEdgeValue(kvr::edge(0), "a"); }},
      {"an isolated node", "edgelist", "an edge list cannot hold a node without edges ('2')",
       [](kvr::Graph &g) { g.addNode(); }},
      {"ids with white space", "edgelist", "an edge list cannot hold the node id 'a b' (its words are apart by white space, and '#' or '%' starts a comment)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("kvrb.id")->setNodeValue(kvr::node(0), "a b"); }},
      {"two nodes of one id", "edgelist", "an edge list cannot hold two nodes of one id ('x')",
       [](kvr::Graph &g) {
         // Both ends of the one edge get the same id. Written out, the line would be "x x" and
         // would read back as a loop on a single node.
         auto *ids = g.getLocalProperty<kvr::StringProperty>("kvrb.id");
         ids->setNodeValue(kvr::node(0), "x");
         ids->setNodeValue(kvr::node(1), "x");
       }},
      {"ids that are not 1, 2, ...", "mtx",
       "a MatrixMarket matrix cannot hold the node ids of 'kvrb.id' (node 1 has the id '0'; its nodes are numbered 1, 2, ... in order)",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::IntegerProperty>("kvrb.id"); }},
      {"weights on nodes", "konect", "a KONECT list cannot hold node values of 'weight'",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::DoubleProperty>("weight")->setNodeValue(kvr::node(0), 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    // C++ leaves open which of the two addNode calls runs first, so the direction of this edge is
    // not fixed, and no row depends on it. What is fixed is that a node added later gets the
    // number 2, which the row about the isolated node expects to see named.
    g->addEdge(g->addNode(), g->addNode());
    c.make(*g);
    std::ostringstream os;
    try {
      // The format is called directly so that the stream stays in the test's hands and can be
      // examined after the exception.
      kvrb::formatNamed(c.to)->write(os, *g, {});
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &e) {
      EXPECT_EQ(c.expected, std::string(e.what()));
    }
    // A writer has to check the whole graph before its first byte, or a refusal would leave half a
    // file behind. This stands after the try block so that it runs once the exception has been
    // caught.
    EXPECT_EQ("", os.str()) << "nothing written";
  }
}

// The two graphs are compared through their kvrb bytes, which is stricter than the summary line
// used above. The texts themselves are not compared, because the writer may add to them: a KONECT
// list without a count line gets one.
TEST(EdgeListRoundTrip, BackToTheSameKvrbFile) {
  struct Case {
    const char *format, *text;
  } cases[] = {
      {"edgelist", "a b 1.5\nb c -0.0\nc a nan\n"},
      {"edgelist", "1 2\n2 30000000000\n"},
      {"snap", "# Directed graph: x\n# a b Sign\n0\t1\t-1\n1\t0\t1\n"},
      {"snap", "# Undirected graph: x\n1\t2\n"},
      {"konect", "% sym unweighted\n% 2 5 5\n1 2\n4 2\n"},
      {"konect", "% asym signed\n1 2 -1 100\n2 1 1 200\n"},
      {"mtx", "%%MatrixMarket matrix coordinate integer general\n3 3 2\n1 2 5\n3 3 -1\n"},
      {"mtx", "%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 0.125\n3 3 1e300\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<kvr::Graph> first = readAs(c.format, c.text);
    const std::string written = writeAs(c.format, *first);
    std::unique_ptr<kvr::Graph> second = readAs(c.format, written);
    // The text between the two readings is printed on failure, since it shows whether the writing
    // or the second reading went wrong.
    EXPECT_EQ(kvrbtest::kvrbBytes(*first), kvrbtest::kvrbBytes(*second)) << written;
  }
}

// A weaker promise than the round trip above, for graphs that the target format cannot hold in
// full. Something may be lost in the first writing, but from then on reading and writing must
// change nothing. The inputs are texts of one dialect read under the name of another.
TEST(EdgeListRoundTrip, WrittenTextReadsBackToItself) {
  struct Case {
    const char *format, *text;
  } cases[] = {
      // A bipartite property without nodes is no SNAP column (found by the fuzz target).
      {"snap", "% bip weighted\n"},
      {"snap", "% bip unweighted\n% 0 0 0\n"},
      {"edgelist", "%%MatrixMarket matrix coordinate pattern general\n0 0 0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<kvr::Graph> g = readAs(c.format, c.text);
    const std::string once = writeAs(c.format, *g);
    EXPECT_EQ(once, writeAs(c.format, *readAs(c.format, once)));
  }
}

TEST(EdgeListRead, LongListsAcrossBlocks) {
  // Lines across the reader's block boundaries, and a line longer than a block.
  std::string text;
  // Line i joins node i to node i + 1, so 300000 lines bring in 300001 nodes, numbered in order of
  // first sight. The weights run from 0.5 to 6.5 and repeat after seven lines, so a line lost or
  // read twice at a block boundary shifts the values behind it.
  for (int i = 0; i < 300000; ++i)
    text += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i % 7) + ".5\n";
  // The first name is 3 MiB long and becomes node 300001, while y becomes node 300002. That makes
  // 300003 nodes and 300001 edges.
  text += std::string(3u << 20, 'x') + " y 1\n";
  std::unique_ptr<kvr::Graph> g = readAs("edgelist", text);
  EXPECT_EQ(300003u, g->nodeCount());
  EXPECT_EQ(300001u, g->edgeCount());
  // The cast also tests the type: the last line has the integer 1 as its weight, and the column
  // must still be one of doubles. If it is not, the result is null and the next line stops the
  // test.
  auto *w = dynamic_cast<kvr::DoubleProperty *>(g->getProperty("weight"));
  ASSERT_NE(nullptr, w);
  // 299998 is 7 * 42856 + 6, so this edge must carry 6.5. It lies near the end, behind the block
  // boundaries.
  EXPECT_EQ(6.5, w->getEdgeValue(kvr::edge(299998)));
  EXPECT_EQ(std::string(3u << 20, 'x'), g->getProperty("kvrb.id")->getNodeStringValue(kvr::node(300001)));
}

// An extension is matched whatever its case. First bytes decide only when they are distinctive: a
// line of two numbers counts as an edge list even without its newline, but two words or a single
// number could be anything and give no format.
TEST(EdgeListFormats, ChosenByExtensionAndFirstBytes) {
  struct Case {
    const char *what;
    // The lookups run while the table is being filled, so the loop only compares their results
    // with the expected names.
    const kvrb::Format *found;
    const char *name;
  } cases[] = {
      {".txt", kvrb::formatOfPath("a/x.txt"), "edgelist"},
      {".ncol", kvrb::formatOfPath("x.NCOL"), "edgelist"},
      {".mtx", kvrb::formatOfPath("x.mtx"), "mtx"},
      {"MatrixMarket header", kvrb::formatOfHead("%%MatrixMarket matrix coordinate real general\n"), "mtx"},
      {"KONECT format line", kvrb::formatOfHead("% bip unweighted\n1 2\n"), "konect"},
      {"SNAP comment", kvrb::formatOfHead("# Directed graph (each unordered pair ...): x.txt\n0\t1\n"), "snap"},
      {"numbers", kvrb::formatOfHead("# c\n0 1\n1 2 0.5\n"), "edgelist"},
      {"numbers without a newline", kvrb::formatOfHead("0 1"), "edgelist"},
      {"words", kvrb::formatOfHead("a b\n"), nullptr},
      {"a Pajek section", kvrb::formatOfHead("*Vertices 3\n"), "pajek"},
      {"one number", kvrb::formatOfHead("1\n"), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name == nullptr)
      EXPECT_EQ(nullptr, c.found);
    else {
      // Stops before the next line would dereference a null pointer.
      ASSERT_NE(nullptr, c.found);
      EXPECT_STREQ(c.name, c.found->name);
    }
  }
}

} // namespace
