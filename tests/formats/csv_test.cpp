//===- csv_test.cpp - node and edge tables in and out ---------------------===//
#include "kvrb/Csv.h"

#include "kvrb/Identity.h"

#include "Graph.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

using kvrb::identity::Side;

/// A graph told as text: each node's id (or position), each edge's ends,
/// then each property with its values, "-" for none.
std::string describe(const kvr::Graph &g) {
  std::ostringstream os;
  const kvr::PropertyInterface *ids = kvrb::identity::idProperty(g);
  auto name = [&](kvr::node n) { return ids ? ids->getNodeStringValue(n) : std::to_string(n.id); };
  os << "nodes";
  for (unsigned int i = 0; i < g.nodeCount(); ++i)
    os << ' ' << name(kvr::node(i));
  os << " | edges";
  for (unsigned int i = 0; i < g.edgeCount(); ++i)
    os << ' ' << name(g.source(kvr::edge(i))) << '-' << name(g.target(kvr::edge(i)));
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    if (p == ids)
      continue;
    os << " | " << p->getName() << ':' << p->getPropertyTypeName();
    for (Side side : {Side::Nodes, Side::Edges}) {
      const std::vector<unsigned int> lacking = kvrb::identity::lacking(*p, side);
      const unsigned int count = side == Side::Nodes ? g.nodeCount() : g.edgeCount();
      if (lacking.size() == count)
        continue;
      os << (side == Side::Nodes ? " n" : " e");
      for (unsigned int i = 0; i < count; ++i)
        os << ' '
           << (std::binary_search(lacking.begin(), lacking.end(), i)
                   ? std::string("-")
                   : side == Side::Nodes ? p->getNodeStringValue(kvr::node(i)) : p->getEdgeStringValue(kvr::edge(i)));
    }
  }
  return os.str();
}

std::string tablesOf(const kvr::Graph &g);
std::unique_ptr<kvr::Graph> readBack(const kvr::Graph &g);

std::unique_ptr<kvr::Graph> readTables(const std::string &edges, const std::string *nodes,
                                       const kvrb::CsvOptions &o = {}) {
  std::istringstream e(edges), n(nodes ? *nodes : std::string());
  return kvrb::readCsv(e, nodes ? &n : nullptr, nullptr, o);
}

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
    const std::string nodes = c.nodes ? c.nodes : "";
    std::unique_ptr<kvr::Graph> g = readTables(c.edges, c.nodes ? &nodes : nullptr);
    EXPECT_EQ(c.expected, describe(*g));
  }
}

TEST(Csv, GephiColumnsGiveTheView) {
  const std::string nodes = "Id,Label,x,y,size,r,g,b\na,Alpha,1.5,2,10,255,0,0\nb,Beta,3,4,5,0,255,0\n";
  std::unique_ptr<kvr::Graph> g =
      readTables("Source,Target,Type,Weight,color\na,b,Undirected,1,#00FF0080\nb,a,undirected,2,\n", &nodes);
  struct Case {
    const char *property;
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
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.value, c.node ? p->getNodeStringValue(kvr::node(c.id)) : p->getEdgeStringValue(kvr::edge(c.id)));
  }
  std::string direction;
  EXPECT_TRUE(kvrb::identity::edgeDefault(*g, direction));
  EXPECT_EQ("undirected", direction);
  // The view goes out as the columns it came from, and comes back from them.
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(describe(*g), describe(*back));
  EXPECT_EQ(tablesOf(*g), tablesOf(*back));
  EXPECT_EQ(std::string::npos, tablesOf(*g).find("viewLayout"));
}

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

TEST(Csv, BadTablesAreRefusedAtTheirPlace) {
  struct Case {
    const char *what;
    std::string edges;
    const char *nodes;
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
  kvrb::writeCsv(e, n, s, g);
  return "nodes:\n" + n.str() + "edges:\n" + e.str() + "subgraphs:\n" + s.str();
}

std::unique_ptr<kvr::Graph> readBack(const kvr::Graph &g) {
  std::ostringstream e, n, s;
  kvrb::writeCsv(e, n, s, g);
  std::istringstream ei(e.str()), ni(n.str()), si(s.str());
  return kvrb::readCsv(ei, &ni, &si, {});
}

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
  g->addLocalProperty("", "double")->setNodeStringValue(b, "1.5");
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(tablesOf(*g), tablesOf(*back));
  EXPECT_NE(nullptr, back->getLocalProperty(""));
}

TEST(Csv, HierarchyGoesThroughTheSubgraphTable) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> n = g->addNodes(5);
  g->addEdge(n[0], n[1]);
  g->addEdge(n[2], n[3]);
  kvr::Graph *a = g->addSubGraph(), *b = g->addSubGraph(), *c = a->addSubGraph();
  a->addNode(n[0]);
  a->addNode(n[1]);
  a->addEdge(kvr::edge(0));
  b->addNode(n[1]);
  c->addNode(n[0]);
  c->setAttribute("name", std::string("inner"));
  g->setAttribute("n", 42);
  const std::string tables = tablesOf(*g);
  EXPECT_NE(std::string::npos, tables.find("0,,42,\n1,0,,\n3,1,,inner\n2,0,,\n")) << tables;
  std::unique_ptr<kvr::Graph> back = readBack(*g);
  EXPECT_EQ(tables, tablesOf(*back));
  ASSERT_NE(nullptr, back->getDescendantGraph(3));
  EXPECT_EQ(1u, back->getDescendantGraph(3)->nodeCount());
  EXPECT_EQ(2u, back->getDescendantGraph(1)->nodeCount());
  EXPECT_EQ(1u, back->getDescendantGraph(2)->nodeCount());
}

TEST(Csv, ManyStretchesReadAsOne) {
  // Quoted line ends everywhere, so that stretches guessed at line ends
  // start inside cells and are read again.
  std::string edges = "source,target,note\n";
  for (int i = 0; i < 200000; ++i)
    edges += "n" + std::to_string(i) + ",n" + std::to_string(i % 977) + ",\"x\n" + std::to_string(i) + "\"\n";
  std::unique_ptr<kvr::Graph> g = readTables(edges, nullptr);
  ASSERT_EQ(200000u, g->edgeCount());
  const kvr::PropertyInterface *note = g->getLocalProperty("note");
  for (unsigned int i : {0u, 77777u, 199999u})
    EXPECT_EQ("x\n" + std::to_string(i), note->getEdgeStringValue(kvr::edge(i)));
  const kvr::PropertyInterface *ids = g->getLocalProperty(kvrb::identity::ID);
  EXPECT_EQ("n199999", ids->getNodeStringValue(g->source(kvr::edge(199999))));
}

} // namespace
