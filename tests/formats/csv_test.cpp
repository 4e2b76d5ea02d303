//===- csv_test.cpp - node and edge tables in and out ---------------------===//
#include "kvrb/Csv.h"

#include "kvrb/Identity.h"

#include "FastPaths.h"
#include "TestStreams.h"
#include "Graph.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

using kvrb::identity::Side;

/// A graph told as text: each node's id (or position), each edge's ends,
/// then each property with its values, "-" for none.
std::string describe(const kvr::Graph &g) {
  std::ostringstream os;
  // The pointer is null when the graph has no id property, and then nodes are told by position.
  // The property found here is also skipped in the loop below, as its values already stand in the
  // node list.
  const kvr::PropertyInterface *ids = kvrb::identity::idProperty(g);
  auto name = [&](kvr::node n) { return ids ? ids->getNodeStringValue(n) : std::to_string(n.id); };
  os << "nodes";
  // Counting from 0 up to nodeCount() takes ids to be without gaps. A graph with deleted elements,
  // such as the one tableGraph makes, must be compared through tablesOf instead.
  for (unsigned int i = 0; i < g.nodeCount(); ++i)
    os << ' ' << name(kvr::node(i));
  os << " | edges";
  for (unsigned int i = 0; i < g.edgeCount(); ++i)
    os << ' ' << name(g.source(kvr::edge(i))) << '-' << name(g.target(kvr::edge(i)));
  // Properties are told in the iterator's order, so two graphs give the same text only if their
  // local properties also come in the same order.
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    if (p == ids)
      continue;
    os << " | " << p->getName() << ':' << p->getPropertyTypeName();
    for (Side side : {Side::Nodes, Side::Edges}) {
      // The list must be in ascending order, since it is searched by halves below.
      const std::vector<unsigned int> lacking = kvrb::identity::lacking(*p, side);
      const unsigned int count = side == Side::Nodes ? g.nodeCount() : g.edgeCount();
      // A side where no element has a value is left out. With no elements both numbers are 0, so a
      // table of only a header gives "w:string" with no values after it.
      if (lacking.size() == count)
        continue;
      os << (side == Side::Nodes ? " n" : " e");
      // A missing value is told as "-" and an empty string as nothing after its space, so "e  -"
      // means an empty string on edge 0 and no value on edge 1.
      for (unsigned int i = 0; i < count; ++i)
        os << ' '
           << (std::binary_search(lacking.begin(), lacking.end(), i)
                   ? std::string("-")
                   : side == Side::Nodes ? p->getNodeStringValue(kvr::node(i)) : p->getEdgeStringValue(kvr::edge(i)));
    }
  }
  return os.str();
}

// Declared ahead because the Gephi test uses both before the place where they are defined.
std::string tablesOf(const kvr::Graph &g);
std::unique_ptr<kvr::Graph> readBack(const kvr::Graph &g);

std::unique_ptr<kvr::Graph> readTables(const std::string &edges, const std::string *nodes,
                                       const kvrb::CsvOptions &o = {}, const kvr::ReadOptions &limits = {}) {
  std::istringstream e(edges), n(nodes ? *nodes : std::string());
  // A null node pointer hands the reader no node stream at all, which is not the same as a stream
  // with nothing in it. The subgraph table is always left out here; readBack is the way to include
  // it.
  return kvrb::readCsv(e, nodes ? &n : nullptr, nullptr, o, limits);
}

// Each row pairs an input with the full text describe must give. The two d3 rows show how ends are
// matched to a node table without an id column: ends 0, 1 and 2 are no names, so they count rows
// and "name" stays a property, while Myriel and Mlle are found among the names, so that column
// becomes the ids and is no longer told as a property.
TEST(Csv, AwkwardFilesRead) {
  struct Case {
    const char *what;
    std::string edges;
    const char *nodes; // null: no node table
    const char *expected;
  } cases[] = {
      {"quoted delimiters and line ends", "source,target,note\n\"a,1\",b,\"two\nlines\"\nb,\"a,1\",\"say \"\"hi\"\"\"\n",
       nullptr, "nodes a,1 b | edges a,1-b b-a,1 | note:string e two\nlines say \"hi\""},
      {"byte order mark and CRLF", "\xEF\xBB\xBFsource,target,w\r\na,b,1\r\nb,c,2\r\n", nullptr,
       "nodes a b c | edges a-b b-c | w:int e 1 2"},
      {"empty file", "", nullptr, "nodes | edges"},
      {"header only", "source,target,w\n", nullptr, "nodes | edges | w:string"},
      {"a node no edge names", "source,target\na,b\n", "id,age\na,1\nb,2\nlonely,3\n",
       "nodes a b lonely | edges a-b | age:int n 1 2 3"},
      {"self loops and repeated edges", "a,b\na,a\na,b\n", nullptr, "nodes a b | edges a-b a-a a-b"},
      {"ids 0 and 00 are two nodes", "source,target\n0,00\n00,0\n", nullptr, "nodes 0 00 | edges 0-00 00-0"},
      {"NaN and minus zero", "source,target,w\na,b,NaN\nb,a,-0.0\na,a,1\n", nullptr,
       "nodes a b | edges a-b b-a a-a | w:double e nan -0 1"},
      {"tabs", "source\ttarget\tw\na\tb\t0.5\n", nullptr, "nodes a b | edges a-b | w:double e 0.5"},
      {"semicolons with decimal commas", "from;to;w\na;b;1,5\n", nullptr, "nodes a b | edges a-b | w:string e 1,5"},
      {"white space, comments", "# a comment\n% another\n  1   2  \n2\t3\n", nullptr, "nodes 1 2 3 | edges 1-2 2-3"},
      {"no header", "a,b,0.5\nb,c,2\n", nullptr, "nodes a b c | edges a-b b-c | weight:double e 0.5 2"},
      {"Neo4j header", ":START_ID,:END_ID,since:long,:TYPE\np1,p2,2001,KNOWS\n", "pid:ID,name\np1,Ann\np2,Bob\n",
       "nodes p1 p2 | edges p1-p2 | name:string n Ann Bob | since:long e 2001 | type:string e KNOWS"},
      {"the d3 form: ends by row", "source,target\n0,1\n1,2\n", "name,group\nMyriel,1\nNapoleon,1\nMlle,2\n",
       "nodes 0 1 2 | edges 0-1 1-2 | name:string n Myriel Napoleon Mlle | group:int n 1 1 2"},
      {"names that ends give", "source,target\nMyriel,Mlle\n", "name,group\nMyriel,1\nMlle,2\n",
       "nodes Myriel Mlle | edges Myriel-Mlle | group:int n 1 2"},
      {"an empty string is not no value", "source,target,s\na,b,\"\"\nb,a,\n", nullptr,
       "nodes a b | edges a-b b-a | s:string e  -"},
      {"quoted ids are names", "source,target\n\"1\",\"2\"\n", nullptr, "nodes 1 2 | edges 1-2"},
      {"ids beyond 32 bits", "source,target\n9000000000,1\n", nullptr, "nodes 9000000000 1 | edges 9000000000-1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The local string keeps the text alive for the call, and its address is passed only when the
    // row has a node table.
    const std::string nodes = c.nodes ? c.nodes : "";
    std::unique_ptr<kvr::Graph> g = readTables(c.edges, c.nodes ? &nodes : nullptr);
    EXPECT_EQ(c.expected, describe(*g));
  }
}

// Checks that columns with known headings fill the host's view properties: x and y give a position
// with z 0, one size gives all three dimensions, r, g and b give a color with alpha 255, and the
// 80 at the end of #00FF0080 gives alpha 128.
TEST(Csv, GephiColumnsGiveTheView) {
  const std::string nodes = "Id,Label,x,y,size,r,g,b\na,Alpha,1.5,2,10,255,0,0\nb,Beta,3,4,5,0,255,0\n";
  std::unique_ptr<kvr::Graph> g =
      readTables("Source,Target,Type,Weight,color\na,b,Undirected,1,#00FF0080\nb,a,undirected,2,\n", &nodes);
  struct Case {
    const char *property;
    // Selects whether id is a node or an edge, as viewColor is checked on both sides.
    bool node;
    unsigned int id;
    const char *value;
  } cases[] = {
      {"viewLabel", true, 0, "Alpha"},   {"viewLayout", true, 1, "(3,4,0)"}, {"viewSize", true, 0, "(10,10,10)"},
      {"viewColor", true, 1, "(0,255,0,255)"}, {"viewColor", false, 0, "(0,255,0,128)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.property);
    const kvr::PropertyInterface *p = g->getLocalProperty(c.property);
    // An ASSERT, because the next line would otherwise go through a null pointer.
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.value, c.node ? p->getNodeStringValue(kvr::node(c.id)) : p->getEdgeStringValue(kvr::edge(c.id)));
  }
  std::string direction;
  // Both edges say undirected, in different letter case, and the reader is to make that the
  // direction of the whole graph.
  EXPECT_TRUE(kvrb::identity::edgeDefault(*g, direction));
  EXPECT_EQ("undirected", direction);
  // The view goes out as the columns it came from, and comes back from them.
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(describe(*g), describe(*back));
  EXPECT_EQ(tablesOf(*g), tablesOf(*back));
  // Positions must not also appear as a column under the host's own property name.
  EXPECT_EQ(std::string::npos, tablesOf(*g).find("viewLayout"));
}

// One type is chosen for all ids of a table: 9000000000 is past the int maximum of 2147483647 and
// makes the column long, a single name makes it string, and so does a single quoted number.
TEST(Csv, IdsKeepTheirType) {
  struct Case {
    std::string edges;
    const char *type;
  } cases[] = {{"1,2\n", "int"}, {"1,9000000000\n", "long"}, {"1,x\n", "string"}, {"\"1\",2\n", "string"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.edges);
    std::unique_ptr<kvr::Graph> g = readTables(c.edges, nullptr);
    EXPECT_STREQ(c.type, g->getLocalProperty(kvrb::identity::ID)->getPropertyTypeName().c_str());
  }
}

// Each row gives the exact message. Lines count from 1 with the header included, and columns count
// characters, not cells: in "a,b,c" the surplus third cell starts at column 5, and in "a,b" the
// last cell present starts at column 3.
TEST(Csv, BadTablesAreRefusedAtTheirPlace) {
  struct Case {
    const char *what;
    std::string edges;
    const char *nodes;
    // Rows that need an option fill it in with a lambda called on the spot, which starts from the
    // defaults and sets one field.
    kvrb::CsvOptions options;
    const char *message;
    bool inNodes;
  } cases[] = {
      {"ragged row", "source,target\na,b\na,b,c\n", nullptr, {}, "line 3, column 5: a row of 3 cells where the first row has 2", false},
      {"short row", "source,target,w\na,b,1\na,b\n", nullptr, {}, "line 3, column 3: a row of 2 cells where the first row has 3", false},
      {"value not of its type", "source,target,w:int\na,b,1\nb,a,1.5\n", nullptr, {},
       "line 3, column 5: \"1.5\" does not fit column \"w\"", false},
      {"id missing from the node table", "source,target\na,b\nb,zz\n", "id\na\nb\n", {},
       "line 3, column 3: node \"zz\" is not in the node table", false},
      {"a node id twice", "source,target\na,b\n", "id\na\nb\na\n", {},
       "line 4, column 1: node id \"a\" is in the node table twice", true},
      {"no closing quote", "source,target\na,\"b\n", nullptr, {}, "line 2, column 3: a quoted cell has no closing quote", false},
      {"text after a closing quote", "source,target\n\"a\"x,b\n", nullptr, {},
       "line 2, column 4: text after a quoted cell's closing quote", false},
      {"an empty end", "source,target\na,\n", nullptr, {}, "line 2, column 3: an edge end is empty", false},
      {"an empty end with dense ids", "0,1\n1,\n", nullptr, [] { kvrb::CsvOptions o; o.denseIds = true; return o; }(),
       "line 2, column 3: an edge end is empty", false},
      {"a name twice", "source,target,w,w\na,b,1,2\n", nullptr, {}, "line 1, column 1: columns 3 and 4 are both named \"w\"",
       false},
      {"a name twice in the node table", "source,target\na,b\n", "id,w,w\na,1,2\nb,1,2\n", {},
       "line 1, column 1: columns 2 and 3 are both named \"w\"", true},
      {"a column the options name", "a,b\nx,y\n", nullptr, [] { kvrb::CsvOptions o; o.source = "from"; return o; }(),
       "line 1, column 1: no column named \"from\" for the edges' sources", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string nodes = c.nodes ? c.nodes : "";
    try {
      readTables(c.edges, c.nodes ? &nodes : nullptr, c.options);
      ADD_FAILURE() << "read";
    } catch (const kvrb::CsvTableError &e) {
      EXPECT_TRUE(c.inNodes);
      EXPECT_EQ(c.message, std::string(e.what()));
    } catch (const kvr::FormatError &e) {
      EXPECT_FALSE(c.inNodes);
      EXPECT_EQ(c.message, std::string(e.what()));
    }
  }
}

/// The three tables of `g`, one after another.
std::string tablesOf(const kvr::Graph &g) {
  std::ostringstream e, n, s;
  // writeCsv takes the streams as edges, nodes, subgraphs, while the text returned starts with the
  // nodes.
  kvrb::writeCsv(e, n, s, g);
  return "nodes:\n" + n.str() + "edges:\n" + e.str() + "subgraphs:\n" + s.str();
}

// Writes all three tables and reads them with default options. The node and subgraph streams are
// always passed, so nodes without edges and the hierarchy can come back too.
std::unique_ptr<kvr::Graph> readBack(const kvr::Graph &g) {
  std::ostringstream e, n, s;
  kvrb::writeCsv(e, n, s, g);
  std::istringstream ei(e.str()), ni(n.str()), si(s.str());
  return kvrb::readCsv(ei, &ni, &si, {});
}

// Two comparisons are made because each sees what the other may miss: describe shows types, values
// and gaps as the graph holds them but no subgraphs, while tablesOf shows headers, quoting and the
// subgraph table.
TEST(Csv, WrittenTablesReadBackTheSame) {
  struct Case {
    const char *what;
    std::string edges;
    const char *nodes;
  } cases[] = {
      {"typed values and gaps", "source,target,w,s,b\na,b,1.5,x,true\nb,c,,,false\nc,a,-0.0,\"q,\"\"\",\n",
       "id,age,s\na,1,\nb,,\"\"\nc,3,007\n"},
      {"integer ids", "1,2\n2,3\n", nullptr},
      {"numbers as names", "\"1\",\"2\"\n", nullptr},
      {"names like our columns", "source,target,kvrb.subgraphs:string\na,b,x\n", nullptr},
      {"a second end column, unnamed", "source:START_ID,target:END_ID,:START_ID,x\na,b,c,1\n", nullptr},
      {"a tab in a name and a value", "source,target,\"w\tx\"\na,b,\"p\tq\"\n", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string nodes = c.nodes ? c.nodes : "";
    std::unique_ptr<kvr::Graph> g = readTables(c.edges, c.nodes ? &nodes : nullptr);
    std::unique_ptr<kvr::Graph> back = readBack(*g);
    EXPECT_EQ(describe(*g), describe(*back));
    EXPECT_EQ(tablesOf(*g), tablesOf(*back));
  }
}

TEST(Csv, AnUnnamedPropertyKeepsItsName) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  const kvr::node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  // Only b is given a value, and it is set through its text form because the property was made
  // from a type name.
  g->addLocalProperty("", "double")->setNodeStringValue(b, "1.5");
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(tablesOf(*g), tablesOf(*back));
  // Equal tables do not show how the graph itself names the property, so it is looked up directly.
  EXPECT_NE(nullptr, back->getLocalProperty(""));
}

TEST(Csv, HierarchyGoesThroughTheSubgraphTable) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(5);
  g->addEdge(n[0], n[1]);
  g->addEdge(n[2], n[3]);
  // Ids follow the order of creation, so a is 1, b is 2 and c, although it lies inside a, is 3.
  // The expected rows and the lookups below depend on this order.
  kvr::Graph *a = g->addSubGraph(), *b = g->addSubGraph(), *c = a->addSubGraph();
  a->addNode(n[0]);
  a->addNode(n[1]);
  a->addEdge(kvr::edge(0));
  // n[1] is now in both a and b, so the tables have to carry more than one subgraph for the same
  // node.
  b->addNode(n[1]);
  // n[0] was put into a first, so that c takes a node its parent has.
  c->addNode(n[0]);
  c->setAttribute("name", std::string("inner"));
  // An attribute on the root itself, which is why graph 0 needs a row of its own.
  g->setAttribute("n", 42);
  const std::string tables = tablesOf(*g);
  // The cells are id, parent, then the attributes n and name. The root has no parent, and rows go
  // depth first, so graph 3 follows its parent 1 and comes before graph 2.
  EXPECT_NE(std::string::npos, tables.find("0,,42,\n1,0,,\n3,1,,inner\n2,0,,\n")) << tables;
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(tables, tablesOf(*back));
  // Stops the test if graph 3 is missing, since the next line goes through the pointer.
  ASSERT_NE(nullptr, back->getDescendantGraph(3));
  EXPECT_EQ(1u, back->getDescendantGraph(3)->nodeCount());
  EXPECT_EQ(2u, back->getDescendantGraph(1)->nodeCount());
  EXPECT_EQ(1u, back->getDescendantGraph(2)->nodeCount());
}

TEST(Csv, ManyStretchesReadAsOne) {
  // Quoted line ends everywhere, so that stretches guessed at line ends
  // start inside cells and are read again.
  std::string edges = "source,target,note\n";
  // Every record covers two lines, so half of all line ends lie inside a quoted cell. Sources are
  // all different while targets repeat after 977 names: row 977 runs from n977 to n0.
  for (int i = 0; i < 200000; ++i)
    edges += "n" + std::to_string(i) + ",n" + std::to_string(i % 977) + ",\"x\n" + std::to_string(i) + "\"\n";
  std::unique_ptr<kvr::Graph> g = readTables(edges, nullptr);
  // An ASSERT, because the edges looked up below exist only if all rows were read.
  ASSERT_EQ(200000u, g->edgeCount());
  const kvr::PropertyInterface *note = g->getLocalProperty("note");
  // Takes the first row, one from the middle and the last, so that a shift in edge numbers between
  // stretches would show.
  for (unsigned int i : {0u, 77777u, 199999u})
    EXPECT_EQ("x\n" + std::to_string(i), note->getEdgeStringValue(kvr::edge(i)));
  const kvr::PropertyInterface *ids = g->getLocalProperty(kvrb::identity::ID);
  EXPECT_EQ("n199999", ids->getNodeStringValue(g->source(kvr::edge(199999))));
}

/// How a graph of tableGraph names its nodes.
enum class Ids { Strings, Longs, Positions };

/// A graph whose every cell is awkward somewhere: ids and strings with
/// quotes, commas, line ends and edge spaces, NaN, -0.0 and the extreme
/// numbers, values missing, a color (quoted for its commas), holes left by
/// deleted elements, and subgraphs. Enough edges that a table takes several
/// blocks of rows.
std::unique_ptr<kvr::Graph> tableGraph(Ids ids, unsigned int nodes, unsigned int edges) {
  // Some entries are awkward only in certain places: "#hash" and "%cent" look like comments at the
  // start of a line, and the empty string must stay apart from a missing value.
  static const char *const texts[] = {"plain", "a,b", "say \"hi\"", "two\nlines", "cr\rhere", " lead",
                                      "trail ", "#hash", "%cent", "", "\xc3\xbcml", "\"", ",", "tab\there"};
  static const double doubles[] = {std::nan(""), -0.0, 0.0, std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), 1e300, 5e-324, 0.1, 1.0 / 3};
  const std::size_t T = sizeof texts / sizeof *texts, D = sizeof doubles / sizeof *doubles;
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(nodes);
  std::vector<std::pair<kvr::node, kvr::node>> ends;
  // The two multipliers scatter the ends over the nodes while giving the same graph on each run.
  // With 5000 nodes, edge 0 runs from node 0 to node 3 and edge 1 from node 2919 to node 4732.
  for (unsigned int i = 0; i < edges; ++i)
    ends.emplace_back(n[(i * 7919u) % nodes], n[(i * 104729u + 3) % nodes]);
  g->addEdges(ends);
  if (ids == Ids::Strings) {
    auto *id = g->getLocalProperty<kvr::StringProperty>(kvrb::identity::ID);
    // The number at the end keeps ids different although the texts repeat, and gives even the
    // empty text an id that is not empty. The writer refuses empty or repeated ids.
    for (unsigned int i = 0; i < nodes; ++i)
      id->setNodeValue(n[i], texts[i % T] + std::to_string(i));
  } else if (ids == Ids::Longs) {
    auto *id = g->getLocalProperty<kvr::LongProperty>(kvrb::identity::ID);
    // Signs alternate around 2 to the power 62: node 0 gets -4611686018427387904 and node 1 gets
    // 4611686018427387905. Adding i keeps them all different.
    for (unsigned int i = 0; i < nodes; ++i)
      id->setNodeValue(n[i], (i % 2 ? 1 : -1) * (std::int64_t(1) << 62) + i);
  }
  auto *note = g->getLocalProperty<kvr::StringProperty>("note");
  auto *w = g->getLocalProperty<kvr::DoubleProperty>("w");
  auto *count = g->getLocalProperty<kvr::IntegerProperty>("count");
  auto *big = g->getLocalProperty<kvr::LongProperty>("big");
  auto *flag = g->getLocalProperty<kvr::BooleanProperty>("flag");
  auto *color = g->getLocalProperty<kvr::ColorProperty>("color");
  for (unsigned int i = 0; i < edges; ++i) {
    const kvr::edge e(i);
    note->setEdgeValue(e, texts[i % T]);
    // Every third edge takes its double as it is, the others multiply it by i for more variety in
    // digits. The factor is positive there, so -0.0 keeps its sign: edge 1 has -0.0 times 1.
    w->setEdgeValue(e, doubles[i % D] * (i % 3 == 0 ? 1 : i));
    // Every fourth edge holds the smallest int; of the others the first few are negative, as edge
    // 1 with -4.
    count->setEdgeValue(e, i % 4 == 0 ? std::numeric_limits<int>::min() : int(i) - 5);
    big->setEdgeValue(e, i % 5 == 0 ? std::numeric_limits<std::int64_t>::max() : -std::int64_t(i) * 1000003);
    flag->setEdgeValue(e, i % 2 == 0);
  }
  for (unsigned int i = 0; i < nodes; ++i) {
    // The same property also has values on nodes, so it needs a column in both tables.
    w->setNodeValue(n[i], doubles[i % D]);
    color->setNodeValue(n[i], kvr::Color(i % 256, 0, 255, 128));
  }
  // Every 7th edge has no note, every 11th node no color.
  kvrb::identity::Presence absent;
  // With AllBut the list names the elements that have no value; all others have one. Both loops
  // fill it in ascending order.
  absent.form = kvrb::identity::Presence::Form::AllBut;
  for (unsigned int i = 0; i < edges; i += 7)
    absent.listed.push_back(i);
  kvrb::identity::PresenceRecord record;
  record.set("note", Side::Edges, absent);
  // The same Presence serves for the nodes next: its form stays and only the list starts afresh.
  absent.listed.clear();
  for (unsigned int i = 0; i < nodes; i += 11)
    absent.listed.push_back(i);
  record.set("color", Side::Nodes, absent);
  record.store(*g);
  kvr::Graph *a = g->addSubGraph(), *b = a->addSubGraph();
  for (unsigned int i = 0; i < edges; i += 3)
    a->addEdge(kvr::edge(i));
  // Multiples of 9 are also multiples of 3, so each edge given to b is already in its parent a.
  for (unsigned int i = 0; i < edges; i += 9)
    b->addEdge(kvr::edge(i));
  // Deleting comes last because the loops above use i as the edge id and count on no gaps. With
  // 40000 edges and 5000 nodes, edge 20000 and node 1666 go.
  g->delEdge(kvr::edge(edges / 2));
  g->delNode(n[nodes / 3]);
  return g;
}

// Writes one graph with the shortcuts on and off and asks for the same bytes. Each kind of id is
// tried, as ids appear in the node table and at both ends of every edge.
TEST(Csv, FastTablesAreTheGeneralOnes) {
  // 5000 nodes, 40000 edges: the edge table takes three blocks of rows.
  for (Ids ids : {Ids::Strings, Ids::Longs, Ids::Positions}) {
    SCOPED_TRACE(static_cast<int>(ids));
    std::unique_ptr<kvr::Graph> g = tableGraph(ids, 5000, 40000);
    std::string fast, general;
    {
      // The setting holds while the scope object lives, so the braces keep the two runs apart.
      kvr::FastPathsScope on(true);
      fast = tablesOf(*g);
    }
    {
      kvr::FastPathsScope off(false);
      general = tablesOf(*g);
    }
    EXPECT_EQ(general, fast);
    // Equal outputs could both be wrong, so this check and the next look for known text in one of
    // them.
    EXPECT_NE(std::string::npos, fast.find("\"say \"\"hi\"\"\"")) << "quoted, its quotes doubled";
    EXPECT_NE(std::string::npos, fast.find(",-0,")) << "minus zero kept";
    // Read back in the reader's stretches, some starting inside quoted
    // line ends.
    EXPECT_EQ(fast, tablesOf(*readBack(*g)));
  }
}

TEST(Csv, AFailingTableStopsTheWriter) {
  // Enough edges for rows made on several threads: a failed write stops
  // them, and the error reaches the caller.
  std::unique_ptr<kvr::Graph> g = tableGraph(Ids::Strings, 5000, 40000);
  // The edge table written without hindrance serves twice: its size sets where the later cases
  // fail, and its beginning is what the failing stream should have received.
  const std::string whole = [&] {
    std::ostringstream e, n, s;
    kvrb::writeCsv(e, n, s, *g);
    return e.str();
  }();
  struct Case {
    const char *what;
    std::size_t limit;  // bytes the edge table takes before it fails
    std::size_t failAt; // else: the write call that throws
  } cases[] = {
      {"at once", 0, 0},
      {"in the first block", 1000, 0},
      {"half way", whole.size() / 2, 0},
      {"at the last byte", whole.size() - 1, 0},
      {"a throw from the stream", 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both buffers are built for each case, but the stream uses just one: the throwing buffer if
    // failAt is set, otherwise the one with a limit.
    kvrbtest::FailingStreamBuf failing(c.limit);
    kvrbtest::ThrowingStreamBuf throwing(c.failAt);
    std::ostream e(c.failAt != 0 ? static_cast<std::streambuf *>(&throwing) : &failing);
    // A standard stream swallows an exception from its buffer and sets badbit; it passes the
    // exception on only if badbit is in its exception mask. Without this line the injected fault
    // could not reach the caller.
    if (c.failAt != 0)
      e.exceptions(std::ios::badbit);
    std::ostringstream n, s;
    try {
      kvrb::writeCsv(e, n, s, *g);
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &error) {
      EXPECT_EQ(0u, c.failAt);
      EXPECT_STREQ("the tables could not be written", error.what());
      // The bytes taken must be exactly the start of the full table, so blocks made on several
      // threads may not go out in the wrong order, nor may any be skipped.
      EXPECT_EQ(whole.substr(0, c.limit), failing.bytes());
    } catch (const kvrbtest::InjectedFault &) {
      // The stream's own exception must arrive as it was thrown, not turned into a WriteError.
      EXPECT_NE(0u, c.failAt);
    }
  }
}

// The node named is the lowest one at fault, whichever the fault is. In "a", "b", "a", "" node 2
// repeats an id before node 3 has none; in "b", "a", "c", "a", "b" node 3 repeats "a" before node
// 4 repeats "b".
TEST(Csv, NodeIdsThatNameNoNodeOnceAreRefused) {
  struct Case {
    const char *what;
    std::vector<std::string> ids;
    unsigned int lacking; // a node without an id; -1: none
    const char *message;
  } cases[] = {
      {"an id twice", {"a", "b", "a", ""}, ~0u, "node 2 has \"a\" again"},
      {"two ids twice: the first node to repeat one", {"b", "a", "c", "a", "b"}, ~0u, "node 3 has \"a\" again"},
      {"an empty id", {"a", "", "a"}, ~0u, "node 1 has none"},
      {"an id no value", {"a", "b", "c"}, 1, "node 1 has none"},
      {"ids that differ in quotes only", {"x", "\"x\"", "x\"", "\"x\""}, ~0u, "node 3 has \"\"x\"\" again"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    auto *id = g->getLocalProperty<kvr::StringProperty>(kvrb::identity::ID);
    // One node is added for each id, so a node's number in the message is the position of its id
    // in the row.
    for (const std::string &s : c.ids)
      id->setNodeValue(g->addNode(), s);
    // Here node 1 has the text "b" in the property, but the record says it has no value. The
    // record must win, so the writer reports that the node has none.
    if (c.lacking != ~0u) {
      kvrb::identity::Presence absent;
      absent.form = kvrb::identity::Presence::Form::AllBut;
      absent.listed = {c.lacking};
      kvrb::identity::PresenceRecord record;
      record.set(kvrb::identity::ID, Side::Nodes, absent);
      record.store(*g);
    }
    try {
      tablesOf(*g);
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &e) {
      EXPECT_EQ("node ids (kvrb.id) must be there for every node and differ; " + std::string(c.message),
                e.what());
    }
  }
}

/// What reading the tables gives, with the shortcuts `fast` or without:
/// the graph told as text, or the refusal.
std::string outcome(bool fast, std::size_t stretchBytes, const std::string &edges, const std::string *nodes) {
  // The scope covers both the reading and the telling, and ends on the return from either branch.
  kvr::FastPathsScope scope(fast);
  kvr::ReadOptions limits;
  limits.stretchBytes = stretchBytes;
  try {
    return describe(*readTables(edges, nodes, {}, limits));
  } catch (const kvr::FormatError &e) {
    // The prefix keeps a refusal from looking like a graph, so a run that reads and a run that
    // refuses can never compare equal.
    return std::string("refused: ") + e.what();
  }
}

TEST(Csv, StretchesAndSmallNumbersReadAsTheGeneralPath) {
  auto rows = [](int n, auto row) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += row(i);
    return s;
  };
  // The numbers jump about instead of rising: they start 0, 7919, 15838 and fall back to 4603 at i
  // = 190, where the product first passes the modulus.
  auto number = [](int i) { return std::to_string(i * 7919 % 1500007); };
  struct Case {
    const char *what;
    std::string edges;
    const char *nodes;
  } cases[] = {
      {"quoted line ends of every kind",
       "source,target,note\n" + rows(300, [](int i) {
         // The run of quotes is added twice so that their number is even, as a quote inside a
         // quoted cell is written double: for i = 2 four quotes stand for two. Row ends change
         // between LF and CRLF, and the cell itself holds a CRLF and a lone CR.
         return "a" + std::to_string(i % 17) + ",\"b\n" + std::to_string(i % 5) + "\",\"x\r\n\ry" +
                std::string(i % 9, '"') + std::string(i % 9, '"') + "\"" + (i % 3 ? "\n" : "\r\n");
       })},
      {"byte order mark, CRLF and comments",
       "\xEF\xBB\xBFsource,target,w\r\n" + rows(300, [](int i) {
         // Every 50th row, starting with the first, has a comment line and an empty line before
         // it, so stretches can also begin on lines that hold no edge.
         return (i % 50 == 0 ? std::string("# note\r\n\r\n") : std::string()) + std::to_string(i % 13) + "," +
                std::to_string(i % 7) + "," + std::to_string(i) + ".5\r\n";
       })},
      {"numbers in no order, 0 and 00",
       "source,target\n0,00\n00,000\n" + rows(400, [&](int i) { return number(i) + "," + number(i + 1) + "\n"; })},
      {"numbers, then a name", rows(400, [&](int i) { return number(i) + "," + number(i * 3) + "\n"; }) + "7,x\n"},
      {"a quoted number late", rows(300, [](int i) { return std::to_string(i) + ",1\n"; }) + "\"5\",1\n"},
      {"numbers past 32 bits", rows(300, [](int i) { return std::to_string(i) + ",4294967" + std::to_string(290 + i % 9) + "\n"; })},
      {"a node table of numbers", "source,target\n" + rows(300, [](int i) { return std::to_string(i % 40) + "," + std::to_string(i % 23) + "\n"; }),
       "id,w\n39,1\n0,2\n" },
      {"a late ragged row",
       "source,target\n" + rows(300, [](int i) { return std::to_string(i) + "," + std::to_string(i + 1) + "\n"; }) +
           "1,2,3\n" + rows(100, [](int i) { return std::to_string(i) + ",\"q\n\"\n"; })},
      {"the first of two faults",
       "source,target,w:int\n" + rows(200, [](int i) { return "a,b," + std::to_string(i) + "\n"; }) + "a,b,x\n" +
           rows(200, [](int i) { return "a,b," + std::to_string(i) + "\n"; }) + "a,b\n"},
      {"no closing quote at the end", "source,target\n" + rows(200, [](int i) { return std::to_string(i) + ",1\n"; }) + "1,\"2\n3,4\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string nodes = c.nodes ? c.nodes : "";
    const std::string *n = c.nodes ? &nodes : nullptr;
    // Worked out once for each case, with the shortcuts off.
    const std::string general = outcome(false, 0, c.edges, n);
    // A size of 1 byte puts stretch boundaries inside quotes, numbers and CRLF pairs, 7 and 64 cut
    // at other places, and 1048576 is longer than any of these tables.
    for (std::size_t stretch : {std::size_t(1), std::size_t(7), std::size_t(64), std::size_t(1) << 20}) {
      SCOPED_TRACE(stretch);
      EXPECT_EQ(general, outcome(true, stretch, c.edges, n));
    }
    // Uses the same stretch setting as the general run, so the two differ in the shortcuts alone.
    EXPECT_EQ(general, outcome(true, 0, c.edges, n));
  }
}

} // namespace
