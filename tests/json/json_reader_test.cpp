//===- json_reader_test.cpp - each dialect's documents into the host -----===//
#include "JsonTestUtil.h"

#include "Properties.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kvrb::JsonDialect;
using kvrbtest::jsonFault;
using kvrbtest::readJsonDoc;

std::string text(const kvr::Graph &g, const char *property, bool edge, unsigned int id) {
  const kvr::PropertyInterface *p = g.getProperty(property);
  if (p == nullptr)
    return "<none>";
  return edge ? p->getEdgeStringValue(kvr::edge(id)) : p->getNodeStringValue(kvr::node(id));
}

std::string typeOf(const kvr::Graph &g, const char *property) {
  const kvr::PropertyInterface *p = g.getProperty(property);
  return p == nullptr ? "<none>" : p->getPropertyTypeName();
}

std::string direction(const kvr::Graph &g) {
  std::string d;
  return kvrb::identity::edgeDefault(g, d) ? d : "<none>";
}

// Each dialect's documents, as the tools' own documentation shows them.
TEST(JsonReader, EachDialectGivesItsGraph) {
  struct Case {
    const char *what;
    std::string doc;
    // Auto leaves the reader to tell the dialect from the document's shape. The row that names D3
    // has node ids 10 and 20 and a link from 1 to 0: taken as ids those ends would name no node,
    // taken as positions they join the second node to the first.
    JsonDialect dialect;
    unsigned int nodes, edges;
    const char *direction;
    // property, edge?, element, text; then its type
    const char *property;
    // Picks the side that `element` indexes: true looks up an edge, false a node. The multigraph
    // row uses it to check that the second link's "key" of 1 became the "kvrb.id" of edge 1.
    bool edge;
    unsigned int element;
    // Compared with the host's text for the value, not with the JSON spelling: the position {"x":
    // 1.5, "y": -2} is expected as "(1.5,-2,0)", with the z the document leaves out filled in as
    // 0, and the class list ["x", "y"] as "x y".
    const char *value;
    const char *type;
  } cases[] = {
      {"networkx node-link, attributes before the id as networkx writes them",
       R"({"directed": false, "multigraph": false, "graph": {"name": "g"}, "nodes": [{"color": "red", "id": 0},
          {"id": 1}], "links": [{"weight": 1.5, "source": 0, "target": 1}]})",
       JsonDialect::Auto, 2, 1, "undirected", "weight", true, 0, "1.5", "double"},
      {"networkx 3's edges key",
       R"({"directed": true, "multigraph": false, "graph": {}, "nodes": [{"id": "a"}, {"id": "b"}],
          "edges": [{"source": "b", "target": "a"}]})",
       JsonDialect::Auto, 2, 1, "<none>", "kvrb.id", false, 1, "b", "string"},
      {"multigraph keys are edge ids",
       R"({"directed": true, "multigraph": true, "graph": {}, "nodes": [{"id": 5}, {"id": 7}],
          "links": [{"source": 5, "target": 7, "key": 0}, {"source": 5, "target": 7, "key": 1}]})",
       JsonDialect::Auto, 2, 2, "<none>", "kvrb.id", true, 1, "1", "int"},
      {"d3 v3: ends by position, nodes named",
       R"({"nodes": [{"name": "Myriel", "group": 1}, {"name": "Napoleon", "group": 1}],
          "links": [{"source": 1, "target": 0, "value": 1}]})",
       JsonDialect::Auto, 2, 1, "", "name", false, 1, "Napoleon", "string"},
      {"d3 v4: ends by id",
       R"({"nodes": [{"id": "Myriel", "group": 1}, {"id": "Napoleon", "group": 1}],
          "links": [{"source": "Napoleon", "target": "Myriel", "value": 1}]})",
       JsonDialect::Auto, 2, 1, "", "group", false, 0, "1", "int"},
      {"d3 named: an integer end is a position even beside integer ids",
       R"({"nodes": [{"id": 10}, {"id": 20}], "links": [{"source": 1, "target": 0}]})", JsonDialect::D3, 2, 1, "",
       "kvrb.id", false, 1, "20", "int"},
      {"Cytoscape.js elements as an object, positions",
       R"({"elements": {"nodes": [{"data": {"id": "a", "w": 2}, "position": {"x": 1.5, "y": -2}},
          {"data": {"id": "b"}, "classes": "big red"}], "edges": [{"data": {"id": "ab", "source": "a", "target": "b"}}]}})",
       JsonDialect::Auto, 2, 1, "<none>", "viewLayout", false, 0, "(1.5,-2,0)", "layout"},
      {"Cytoscape.js elements as one list, groups told or not",
       R"({"elements": [{"group": "nodes", "data": {"id": "a"}}, {"data": {"id": "e", "source": "a", "target": "b"}},
          {"data": {"id": "b"}, "classes": ["x", "y"]}]})",
       JsonDialect::Auto, 2, 1, "<none>", "kvrb.classes", false, 1, "x y", "string"},
      {"networkx's cytoscape_data: attributes as pairs, ends by node keys",
       R"({"data": [["name", "g"]], "directed": false, "multigraph": false, "elements": {"nodes": [
          {"data": {"id": "10", "value": 10, "name": "10"}}, {"data": {"id": "5", "value": 5, "name": "5"}}],
          "edges": [{"data": {"source": 10, "target": 5}}]}})",
       JsonDialect::Auto, 2, 1, "undirected", "value", false, 1, "5", "int"},
      {"graphology serialized",
       R"({"attributes": {"name": "g"}, "options": {"type": "undirected", "multi": false, "allowSelfLoops": true},
          "nodes": [{"key": "a", "attributes": {"size": 3}}, {"key": "b"}],
          "edges": [{"key": "e1", "source": "a", "target": "b", "attributes": {"w": 0.5}}]})",
       JsonDialect::Auto, 2, 1, "undirected", "size", false, 0, "3", "int"},
      {"graphology without options, mixed edges",
       R"({"nodes": [{"key": "a"}, {"key": "b"}], "edges": [{"source": "a", "target": "b", "undirected": true}]})",
       JsonDialect::Auto, 2, 1, "", "kvrb.undirected", true, 0, "true", "bool"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The helper also asserts the graph's invariants, so each row checks the structure that was
    // built as well as the values below. A document that fails to read throws out of the test
    // body, and the rows after it do not run.
    std::unique_ptr<kvr::Graph> g = readJsonDoc(c.doc, c.dialect);
    EXPECT_EQ(c.nodes, g->nodeCount());
    EXPECT_EQ(c.edges, g->edgeCount());
    // The left side is a C string and the right a std::string, so the comparison is of contents,
    // not of pointers.
    EXPECT_EQ(c.direction, direction(*g));
    EXPECT_EQ(c.value, text(*g, c.property, c.edge, c.element));
    EXPECT_EQ(c.type, typeOf(*g, c.property));
  }
}

// Documents in the forms the tools write, made by us after their own
// output and documentation.
TEST(JsonReader, TheToolsDocumentsRead) {
  struct Case {
    const char *file;
    // `subgraphs` is nonzero just for the compound Cytoscape document, whose parent nodes turn
    // into groups.
    unsigned int nodes, edges, subgraphs;
    // One property per file stands for the rest: its type shows that the values were found under
    // the dialect's own layout, such as "viewLayout" made from Cytoscape's positions.
    const char *property, *type;
  } cases[] = {
      {"d3-miserables-v3.json", 5, 5, 0, "name", "string"},
      {"d3-miserables-v4.json", 5, 5, 0, "group", "int"},
      {"networkx-karate.json", 6, 8, 0, "weight", "int"},
      {"networkx-multidigraph.json", 3, 3, 0, "minutes", "double"},
      {"cytoscape-cyjs.json", 3, 2, 0, "viewLayout", "layout"},
      {"cytoscape-compound.json", 6, 2, 2, "viewLayout", "layout"},
      {"graphology.json", 3, 2, 0, "age", "int"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Binary mode hands the reader the file's bytes unchanged, with no line-end translation on
    // platforms that do one.
    std::ifstream in(std::string(KVRB_JSON_DATA) + "/" + c.file, std::ios::binary);
    // A fixture that cannot be opened stops the test here, so it is reported as a missing file and
    // not as a JSON fault.
    ASSERT_TRUE(in.good());
    std::unique_ptr<kvr::Graph> g = kvrb::readJson(in, {});
    EXPECT_EQ(c.nodes, g->nodeCount());
    EXPECT_EQ(c.edges, g->edgeCount());
    EXPECT_EQ(c.subgraphs, g->numberOfSubGraphs());
    EXPECT_EQ(c.type, typeOf(*g, c.property));
  }
}

TEST(JsonReader, ValuesTakeTheOneTypeThatHoldsThemAll) {
  // Each node key is a column whose two values differ in a way that forces a choice of type. The
  // "graph" object holds the same kinds of value as attributes, where each one stands alone and
  // nesting is allowed.
  std::unique_ptr<kvr::Graph> g = readJsonDoc(R"({"directed": true, "graph": {"n": 1, "big": 5000000000,
      "nested": {"a": "x", "b": {"c": true}}, "none": null, "list": [1, "a", []], "withNull": [1, null]}, "nodes": [
      {"id": 0, "i": 1, "l": 1, "d": 1, "v": [], "s": ["a"], "b": true, "n": null},
      {"id": 1, "i": -2, "l": 9007199254740993, "d": 0.5, "v": [1, 2.5], "s": [], "b": false}], "links": []})");
  EXPECT_EQ("int", typeOf(*g, "i"));
  // The first value, 1, would fit an int; the second does not, so the whole column widens to long.
  EXPECT_EQ("long", typeOf(*g, "l"));
  // 9007199254740993 is 2^53 + 1, which a double cannot represent. A reader that passed integers
  // through double would give ...992 here.
  EXPECT_EQ("9007199254740993", text(*g, "l", false, 1));
  // 1 and 0.5 share a column, so the integer becomes a double.
  EXPECT_EQ("double", typeOf(*g, "d"));
  // An empty array says nothing of its item type. Here it comes before [1, 2.5], and in "s" it
  // comes after ["a"]; in both orders the other array decides.
  EXPECT_EQ("vector<double>", typeOf(*g, "v"));
  EXPECT_EQ("vector<string>", typeOf(*g, "s"));
  EXPECT_EQ("bool", typeOf(*g, "b"));
  EXPECT_EQ("<none>", typeOf(*g, "n")); // nulls alone: no values
  // The variable's C++ type is part of the check: the attribute is asked for as an int here and as
  // a long for "big", whose 5000000000 is past 32 bits.
  int n = 0;
  long big = 0;
  EXPECT_TRUE(g->getAttribute("n", n));
  EXPECT_TRUE(g->getAttribute("big", big));
  EXPECT_EQ(5000000000L, big);
  // Objects among graph attributes become nested sets, so the value at nested.b.c is reached one
  // set at a time. The ASSERTs stop the test if an outer level is absent.
  kvr::DataSet nested, inner;
  ASSERT_TRUE(g->getAttribute("nested", nested));
  ASSERT_TRUE(nested.get("b", inner));
  bool c = false;
  // Finding the key is not enough, since `c` starts out false: the value has to have been read as
  // true.
  EXPECT_TRUE(inner.get("c", c) && c);
  EXPECT_FALSE(g->getAttributes().exists("none")) << "a null attribute is none";
  // A list among graph attributes is held in the list form every format
  // shares; one holding a null, which that form cannot, as its JSON text.
  kvr::DataSet list, empty;
  // The list is itself a DataSet, with its items under the keys "0", "1" and "2". That is how
  // items of different types, here an int, a string and another list, can share one list.
  ASSERT_TRUE(g->getAttribute("list", list));
  ASSERT_TRUE(kvrb::identity::isList(list));
  const std::vector<const kvr::DataType *> items = kvrb::identity::listItems(list);
  ASSERT_EQ(3u, items.size());
  int one = 0;
  std::string a;
  EXPECT_TRUE(list.get("0", one) && one == 1);
  EXPECT_TRUE(list.get("1", a) && a == "a");
  ASSERT_TRUE(list.get("2", empty));
  // An empty array has to stay recognisable as a list with no items, distinct from an empty
  // object.
  EXPECT_TRUE(kvrb::identity::isList(empty) && kvrb::identity::listItems(empty).empty());
  std::string text;
  EXPECT_TRUE(g->getAttribute("withNull", text));
  // The document writes "[1, null]" with a space; the attribute holds the compact form, so the
  // text is written anew and not copied from the input.
  EXPECT_EQ("[1,null]", text);
}

TEST(JsonReader, PresenceSaysWhichElementsHadTheKey) {
  std::unique_ptr<kvr::Graph> g = readJsonDoc(R"({"directed": true, "nodes": [{"id": 0, "w": 0}, {"id": 1},
      {"id": 2, "w": 3}], "links": [{"source": 0, "target": 1}]})");
  const kvr::PropertyInterface &w = *g->getProperty("w");
  // Node 0 has "w": 0 written out and so does not count as lacking, although 0 looks like a
  // default. Node 1, which has no such key, is the one listed.
  EXPECT_EQ(std::vector<unsigned int>{1}, kvrb::identity::lacking(w, kvrb::identity::Side::Nodes));
  // "w" stands on nodes alone, so the other side of the same property reports its one edge as
  // lacking it.
  EXPECT_EQ(std::vector<unsigned int>{0}, kvrb::identity::lacking(w, kvrb::identity::Side::Edges));
  EXPECT_EQ(std::vector<unsigned int>{0},
            kvrb::identity::lacking(*g->getProperty("kvrb.id"), kvrb::identity::Side::Edges));
}

TEST(JsonReader, NamesOfOursStayTheUsers) {
  std::unique_ptr<kvr::Graph> g =
      readJsonDoc(R"({"directed": true, "nodes": [{"id": "a", "kvrb.id": "x", "graphml.ports": "p"}], "links": []})");
  // The document's "id" fills "kvrb.id". A user's key of that same name would collide with it, so
  // it is kept under a "user:" prefix, as is "graphml.ports", a name reserved for another format.
  EXPECT_EQ("a", text(*g, "kvrb.id", false, 0));
  EXPECT_EQ("x", text(*g, "user:kvrb.id", false, 0));
  EXPECT_EQ("p", text(*g, "user:graphml.ports", false, 0));
}

// A fault names its line, its column and the path of the value at fault.
TEST(JsonReader, FaultsNameTheirPlaceAndPath) {
  struct Case {
    const char *what;
    std::string doc;
    const char *message;
  } cases[] = {
      {"not JSON", "{\"nodes\": [1, 2,]}", "line 1, column 17: "},
      {"cut short", "{\"nodes\": [\n", "line 2, column 1: the document ends where a value is expected"},
      {"bytes that are not UTF-8", "{\"nodes\": [\"\xC3\x28\"]}", "line 1, column 13: bytes that are not UTF-8"},
      {"trailing content", "{} {}", "line 1, column 4: there is more after the document's value"},
      {"not an object", "[1]", "line 1, column 1: the document: a graph document is an object"},
      {"no graph", "{\"a\": 1}", "the document: neither \"nodes\" nor \"elements\""},
      {"links and edges", "{\"nodes\": [], \"links\": [], \"edges\": []}",
       "the document: both \"links\" and \"edges\""},
      {"a mixed type, at the element",
       "{\"elements\": {\"nodes\": [{\"data\": {\"id\": \"a\", \"weight\": 1}},\n"
       "  {\"data\": {\"id\": \"b\", \"weight\": \"heavy\"}}]}}",
       "line 2, column 34: elements.nodes[1].data.weight: a value of strings, where the values of \"weight\" before "
       "are numbers"},
      {"an object value", "{\"nodes\": [{\"id\": 1, \"o\": {\"a\": 1}}]}",
       "line 1, column 27: nodes[0].o: an object is not a value the host holds"},
      {"an array of arrays", "{\"nodes\": [{\"id\": 1, \"o\": [1, [2]]}]}",
       "line 1, column 31: nodes[0].o[1]: an array is a value the host holds when"},
      {"a dangling end", "{\"nodes\": [{\"id\": \"a\"}], \"links\": [{\"source\": \"a\", \"target\": \"b\"}]}",
       "line 1, column 62: links[0].target: names no node"},
      {"an end by a position past the nodes", "{\"nodes\": [{}], \"links\": [{\"source\": 0, \"target\": 1}]}",
       "links[0].target: names no node: an end given by position is below 1"},
      {"a node id twice", "{\"nodes\": [{\"id\": 1}, {\"id\": 1}]}", "line 1, column 30: nodes[1].id: this node id"},
      {"ids of two types", "{\"nodes\": [{\"id\": 1}, {\"id\": \"1\"}]}",
       "nodes[1].id: a string id, where the ids before are integers"},
      {"a key twice", "{\"nodes\": [{\"id\": 1, \"w\": 1, \"w\": 2}]}", "nodes[0].w: this key stands twice"},
      {"an integer past 64 bits with a sign", "{\"nodes\": [{\"id\": 1, \"w\": 18446744073709551615}]}",
       "nodes[0].w: an integer beyond what the host holds"},
      {"an integer past 64 bits", "{\"nodes\": [{\"id\": 1, \"w\": 18446744073709551616}]}",
       "line 1, column 27: an integer beyond 64 bits"},
      {"Python's NaN", "{\"nodes\": [{\"id\": 1, \"w\": NaN}]}", "line 1, column 27: not a JSON value"},
      {"an edge without a target", "{\"nodes\": [{\"id\": 1}], \"links\": [{\"source\": 1}]}",
       "links[0]: this edge has no target"},
      {"our record's type", "{\"nodes\": [], \"kvrb\": {\"properties\": [{\"name\": \"w\", \"type\": \"complex\"}]}}",
       "kvrb.properties[0].type: no host type is named so"},
      {"a value not of the recorded type",
       "{\"nodes\": [{\"id\": 1, \"w\": \"x\"}], \"kvrb\": {\"properties\": [{\"name\": \"w\", \"type\": \"int\"}]}}",
       "nodes[0].w: an integer within 32 bits is expected"},
      {"an integer end beside string ids", "{\"directed\": true, \"nodes\": [{\"id\": \"0\"}], \"links\": [{\"source\": 0, \"target\": \"0\"}]}",
       "links[0].source: names no node"},
      {"a parent that names no node", "{\"elements\": [{\"data\": {\"id\": \"a\"}},\n {\"data\": {\"id\": \"b\", \"parent\": \"zz\"}}]}",
       "line 2, column 33: elements[1].data.parent: the parent \"zz\" names no node"},
      {"parents in a cycle", "{\"elements\": [{\"data\": {\"id\": \"a\", \"parent\": \"b\"}}, {\"data\": {\"id\": \"b\", \"parent\": \"a\"}}]}",
       "elements[0].data.parent: the node is among its own ancestors"},
      {"a key that no identifier", "{\"nodes\": [{\"id\": 1, \"a b\": {}}]}", "nodes[0][\"a b\"]: an object"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // jsonFault gives "" for a document that reads. No message here is empty, so a document
    // accepted by mistake fails the search below just as a wrong message does.
    const std::string fault = jsonFault(c.doc);
    EXPECT_NE(std::string::npos, fault.find(c.message)) << fault;
  }
}

// Cytoscape's compound nodes are groups: a subgraph beside each parent.
TEST(JsonReader, CompoundNodesBecomeSubgraphs) {
  // The nodes c, p, q and r get the indexes 0 to 3. c and q name p as their parent; one edge joins
  // c to q and the other leaves the group for r.
  std::unique_ptr<kvr::Graph> g = readJsonDoc(R"({"elements": {"nodes": [{"data": {"id": "c", "parent": "p"}},
      {"data": {"id": "p"}}, {"data": {"id": "q", "parent": "p"}}, {"data": {"id": "r"}}],
      "edges": [{"data": {"source": "c", "target": "q"}}, {"data": {"source": "c", "target": "r"}}]}})");
  ASSERT_EQ(1u, g->numberOfSubGraphs());
  // The iterator belongs to the caller, so the unique_ptr frees it. The count asserted above
  // guarantees that next() has a graph to give.
  std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(g->getChildGraphs());
  const kvr::Graph *group = it->next();
  // The members are c and q, the nodes that name p as their parent.
  EXPECT_EQ(2u, group->nodeCount());
  EXPECT_EQ(1u, group->edgeCount()) << "the edge inside the group";
  EXPECT_TRUE(group->isElement(kvr::node(0)));
  EXPECT_FALSE(group->isElement(kvr::node(1))) << "the parent stands beside its group";
}

TEST(JsonReader, NestingPastWhatAKvrbFileHoldsIsRefused) {
  std::string deep = "{\"directed\": true, \"graph\": {\"a\": ";
  // Opens 70 objects inside the graph's attribute object, past the limit of 64.
  for (int i = 0; i < 70; ++i)
    deep += "{\"a\": ";
  deep += "1";
  // One more than the loop above opened, because the "graph" object needs closing too. The
  // document's own brace comes with "nodes", so the text is well formed and depth is its only
  // fault.
  for (int i = 0; i < 71; ++i)
    deep += "}";
  deep += ", \"nodes\": []}";
  EXPECT_NE(std::string::npos, jsonFault(deep).find("nest deeper than 64 levels")) << jsonFault(deep);
  // 2000 arrays opened and never closed. The depth limit of 1024 has to be reported before the
  // reader gets to the missing end.
  std::string deeper(2000, '[');
  EXPECT_NE(std::string::npos, jsonFault(deeper).find("deeper than 1024 levels")) << jsonFault(deeper);
}

TEST(JsonReader, TheBudgetBoundsWhatADocumentMakes) {
  kvr::ReadOptions options;
  // With nothing added per byte, the allowance is exactly 10 elements however long the document
  // is. The 11 nodes below exceed it by one.
  options.baseElements = 10;
  options.elementsPerByte = 0;
  std::istringstream in(R"({"nodes": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})");
  try {
    // Calls readJson directly, because the readJsonDoc helper passes default options and could not
    // set a budget.
    kvrb::readJson(in, options);
    FAIL() << "read past its budget";
  } catch (const kvr::FormatError &e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("elements")) << e.what();
  }
}

} // namespace
