//===- json_roundtrip_test.cpp - a .kvrb file through each dialect and back ===//
#include "FormatCheck.h"
#include "JsonReading.h"

#include "FastPaths.h"
#include "Properties.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using kvrb::identity::Presence;
using kvrb::identity::Side;
using kvrbtest::kvrbBytes;
using kvrbtest::readAs;

/// Every root property type and the attribute kinds JSON can be told, ids
/// on the nodes and on some edges, elements without values.
std::unique_ptr<kvr::Graph> typedGraph(bool attributes, const char *direction = nullptr, const char *id = nullptr) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(4);
  // A ring: edges 0 to 3 run 0-1, 1-2, 2-3 and 3-0, the modulo closing it.
  for (unsigned int i = 0; i < 4; ++i)
    g->addEdge(kvr::node(i), kvr::node((i + 1) % 4));
  // Edge 4 has the same ends as edge 0, so the two can be told apart only by order or id.
  g->addEdge(kvr::node(0), kvr::node(1));
  auto *ids = g->getLocalProperty<kvr::StringProperty>("kvrb.id");
  for (unsigned int i = 0; i < 4; ++i)
    ids->setNodeValue(kvr::node(i), "n" + std::to_string(i));
  // Edges 0 to 3 stay without an id, which the presence record below has to reflect.
  ids->setEdgeValue(kvr::edge(4), "parallel");
  g->getLocalProperty<kvr::BooleanProperty>("flag")->setNodeValue(kvr::node(1), true);
  auto *count = g->getLocalProperty<kvr::IntegerProperty>("count");
  // Moves the node default itself to 7, so each node reads 7 without a value of its own, and the
  // edges keep their separate default.
  count->setAllNodeValue(7);
  count->setEdgeValue(kvr::edge(2), -3);
  // 12 would fit an int, and a plain JSON reading would choose that. The type comes back as long
  // only if it is recorded beside the values.
  g->getLocalProperty<kvr::LongProperty>("stamp")->setNodeValue(kvr::node(2), 12);
  // 0.1 has no exact binary form, so the writer must give enough digits to recover the same
  // double.
  g->getLocalProperty<kvr::DoubleProperty>("weight")->setEdgeValue(kvr::edge(0), 0.1);
  // Holds a two-byte UTF-8 character, quotes and a newline, so it exercises both escaping and text
  // that must pass through unchanged.
  g->getLocalProperty<kvr::StringProperty>("label")->setNodeValue(kvr::node(3), "caf\xC3\xA9 \"x\"\n");
  g->getLocalProperty<kvr::ColorProperty>("color")->setNodeValue(kvr::node(0), kvr::Color(1, 2, 3, 4));
  auto *pos = g->getLocalProperty<kvr::LayoutProperty>("viewLayout");
  // 0.1f is a float and differs from the double 0.1; its text must lead back to the same float.
  pos->setNodeValue(kvr::node(1), kvr::Coord(0.1f, -2.5f, 0));
  // An edge's layout value is a list of points, where a node's is a single one.
  pos->setEdgeValue(kvr::edge(1), {kvr::Coord(1, 2, 3)});
  g->getLocalProperty<kvr::SizeProperty>("size")->setNodeValue(kvr::node(2), kvr::Size(2, 3, 4));
  // Negative zero equals zero under ==, so only a comparison of bytes like the one these tests
  // make shows a lost sign. 1e300 needs an exponent that survives being written as text.
  g->getLocalProperty<kvr::DoubleVectorProperty>("scores")->setNodeValue(kvr::node(0), {1.5, -0.0, 1e300});
  // The empty string is an item of its own: the vector must come back with two entries, not one.
  g->getLocalProperty<kvr::StringVectorProperty>("tags")->setEdgeValue(kvr::edge(3), {"a", ""});
  // Called for its effect of making the property. With no value on any element, nothing in the
  // nodes or edges mentions it, yet it has to come back.
  g->getLocalProperty<kvr::StringVectorProperty>("empty");
  // Left out for the d3 row and for the node-link row whose direction is empty.
  if (attributes) {
    g->setAttribute("name", std::string("typed"));
    g->setAttribute("n", 42);
    // As with "stamp", a long small enough to be read as an int, placed beside one that is not.
    g->setAttribute("small", 5L);
    g->setAttribute("big", 5000000000L);
    g->setAttribute("u", 7u);
    g->setAttribute("f", 0.25f);
    // Nodes and edges as attribute values have no JSON type of their own, so their kind must be
    // carried along with the number.
    g->setAttribute("first", kvr::node(2));
    g->setAttribute("link", kvr::edge(3));
    g->setAttribute("path", std::vector<kvr::node>{kvr::node(3), kvr::node(0)});
    kvr::DataSet inner;
    inner.set("d", 2.5);
    inner.set("s", std::string("t"));
    g->setAttribute("inner", inner);
  }
  if (id != nullptr)
    g->setAttribute("kvrb.id", std::string(id));
  // A null pointer leaves the attribute unset, while "" sets it to an empty text. These are
  // different graphs, and the rows below use both.
  if (direction != nullptr)
    g->setAttribute("kvrb.edgedefault", std::string(direction));
  // The record after the user's attributes, by property order: as reading
  // JSON makes it.
  kvrb::identity::PresenceRecord presence;
  // An empty list under DefaultsListed means that no edge at the default value was given one:
  // edges 0 to 3 have no id, rather than an empty id.
  presence.set("kvrb.id", Side::Edges, {Presence::Form::DefaultsListed, {}});
  // Node 1 is true and so plainly has a value. Node 2 is false, the default, and is listed to say
  // that its false was given; nodes 0 and 3 have none.
  presence.set("flag", Side::Nodes, {Presence::Form::DefaultsListed, {2}});
  // The reverse form, shorter when nearly all elements have a value: each node but 3 was given its
  // 7.
  presence.set("count", Side::Nodes, {Presence::Form::AllBut, {3}});
  presence.store(*g);
  return g;
}

// A .kvrb file written in a dialect and read back is the same file, byte
// for byte, wherever the dialect carries what it holds.
TEST(JsonRoundTrip, AKvrbFileComesBackTheSame) {
  struct Case {
    const char *what;
    // A format name, used both to write the JSON and to read it back.
    const char *dialect;
    // A function rather than a graph, so each graph is built when its row runs and under that
    // row's trace.
    std::function<std::unique_ptr<kvr::Graph>()> make;
  } cases[] = {
      {"node-link, every type", "node-link", [] { return typedGraph(true); }},
      {"node-link, undirected",
       "node-link",
       [] { return typedGraph(true, "undirected"); }},
      {"node-link, direction said by neither",
       "node-link",
       [] { return typedGraph(false, ""); }},
      {"json writes node-link", "json", [] { return typedGraph(true); }},
      {"d3, direction in our record", "d3", [] { return typedGraph(false); }},
      {"Cytoscape.js, positions and a graph id",
       "cytoscape",
       [] { return typedGraph(true, nullptr, "G"); }},
      {"Cytoscape.js, compound nodes",
       "cytoscape",
       [] {
         // Groups nested in a group: c and q lie under p, and p lies under top. One edge stays
         // inside the inner group and the other reaches up to top. Reading builds the subgraphs,
         // so the starting graph is one this dialect can produce.
         return readAs("cytoscape", R"({"elements": [{"data": {"id": "c", "parent": "p"}, "classes": "x"},
           {"data": {"id": "p", "parent": "top"}}, {"data": {"id": "top"}}, {"data": {"id": "q", "parent": "p"}},
           {"data": {"id": "e", "source": "c", "target": "q", "w": 1}}, {"data": {"source": "c", "target": "top"}}]})");
       }},
      {"graphology, mixed", "graphology",
       [] {
         auto g = typedGraph(true, "");
         g->getLocalProperty<kvr::BooleanProperty>("kvrb.undirected")->setEdgeValue(kvr::edge(1), true);
         // An edge's own direction: no node has one, as reading graphology gives it.
         kvrb::identity::PresenceRecord presence;
         // This record starts out empty, so the three entries typedGraph stored are given again
         // next to the new one.
         presence.set("kvrb.id", Side::Edges, {Presence::Form::DefaultsListed, {}});
         presence.set("flag", Side::Nodes, {Presence::Form::DefaultsListed, {2}});
         presence.set("count", Side::Nodes, {Presence::Form::AllBut, {3}});
         presence.set("kvrb.undirected", Side::Nodes, {Presence::Form::DefaultsListed, {}});
         presence.store(*g);
         return g;
       }},
      {"graphology, no ids", "graphology", [] {
         // The smallest case: no properties or attributes, an isolated node 1, and an edge running
         // from a higher node to a lower one.
         auto g = kvr::newGraph();
         g->addNodes(3);
         g->addEdge(kvr::node(2), kvr::node(0));
         return g;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> made = c.make();
    const std::string file = kvrbBytes(*made);
    // The graph is written and read as .kvrb first, so the JSON writer gets what a reader of that
    // file would hold and not the graph as it was built in memory.
    std::unique_ptr<kvr::Graph> read = readAs("kvrb", file);
    std::ostringstream json;
    kvrb::formatNamed(c.dialect)->write(json, *read, {});
    std::unique_ptr<kvr::Graph> back = readAs(c.dialect, json.str());
    // Comparing bytes covers properties, types, defaults, attributes and their order in a single
    // check.
    EXPECT_EQ(file, kvrbBytes(*back)) << json.str();
    // Reads the same text once more without naming its dialect, so what the writer gives must also
    // be recognisable by shape.
    EXPECT_EQ(file, kvrbBytes(*readAs("json", json.str()))) << "found from the shape: " << json.str();
  }
}

/// What reading `doc` as `format` gives: the plugin's bytes of the graph,
/// or the fault.
std::string readResult(const char *format, const std::string &doc) {
  // A refusal becomes a string as well, its prefix keeping it apart from a file's bytes. Two
  // readings can then be compared with one ==, whether both succeed or both fail, and differing
  // fault messages count as a difference.
  try {
    return kvrbBytes(*readAs(format, doc));
  } catch (const kvr::DataError &e) {
    return std::string("refused: ") + e.what();
  }
}

/// Whether the forward walk reads `doc` itself, without the general walks.
bool walkedForward(const std::string &doc, kvrb::JsonDialect dialect) {
  // The text is held in a local that outlives the Reader below. Loading it uses a budget of its
  // own, so the walk starts with a full one.
  kvrb::TextDocument text = [&] {
    std::istringstream in(doc);
    kvr::ReadBudget budget({});
    return kvrb::readTextDocument(in, budget);
  }();
  kvr::ReadBudget budget({});
  // Null means that the walk gave the document up. A graph it did make is dropped, since only the
  // fact matters here.
  return kvrb::json::Reader(text.text(), budget, dialect).readOnDemand({}) != nullptr;
}

std::string fixture(const char *name) {
  // The stream buffer iterators copy each byte, whitespace included, which formatted extraction
  // would skip.
  std::ifstream in(std::string(KVRB_JSON_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The forward walk reads node-link and d3 as the general walks read them,
// and gives up every other document to them, faults included.
TEST(JsonRoundTrip, TheForwardWalkReadsAsTheGeneralWalks) {
  using kvrb::JsonDialect;
  // A node-link document of our own writing, which carries a record of types and presence that
  // other tools' documents lack. It passes through .kvrb first, like the graphs in the test above.
  const std::string ours = [] {
    std::unique_ptr<kvr::Graph> g = typedGraph(true);
    std::ostringstream json;
    kvrb::formatNamed("node-link")->write(json, *readAs("kvrb", kvrbBytes(*g)), {});
    return json.str();
  }();
  struct Case {
    const char *what;
    std::string doc;
    // The dialect can turn an edge around. With ids 1 and 0 and a link from 1 to 0, d3 takes the
    // ends as positions and the edge runs from the second node to the first; node-link takes them
    // as ids and it runs from the first to the second. The table has that document under D3,
    // NodeLink and Auto.
    JsonDialect dialect;
    bool forward; // read by the forward walk itself
  } cases[] = {
      {"networkx's shape, ids their positions",
       R"({"directed": true, "multigraph": false, "graph": {}, "nodes": [{"id": 0}, {"id": 1}, {"id": 2}],
           "links": [{"weight": 0.5, "label": "e0", "source": 0, "target": 1},
                     {"weight": 2, "label": "e1", "source": 2, "target": 0}]})",
       JsonDialect::Auto, true},
      {"integer ids, not positions",
       R"({"directed": false, "nodes": [{"id": 7, "c": 1}, {"id": -2}, {"id": 5000000000}],
           "links": [{"source": 5000000000, "target": 7}, {"source": -2, "target": -2, "c": 2.5}]})",
       JsonDialect::Auto, true},
      {"string ids and values with escapes, graph attributes",
       R"({"directed": true, "multigraph": false,
           "graph": {"name": "caf\u00e9", "inner": {"a": [1, 2], "b": null}, "list": [1, "x"]},
           "nodes": [{"id": "a\"b", "t": "\n"}, {"id": "\u00e9", "t": null, "f": true}, {"id": "c", "f": false}],
           "links": [{"source": "\u00e9", "target": "a\"b", "w": 1}, {"source": "c", "target": "c", "w": 5000000000}]})",
       JsonDialect::Auto, true},
      {"a multigraph's keys, of either kind",
       R"({"directed": true, "multigraph": true, "graph": {}, "nodes": [{"id": "A"}, {"id": "B"}],
           "links": [{"source": "A", "target": "B", "key": 0}, {"source": "A", "target": "B", "key": "x"},
                     {"source": "B", "target": "A"}]})",
       JsonDialect::Auto, true},
      {"a graph's key is an attribute",
       R"({"multigraph": false, "nodes": [{"id": 1}, {"id": 0}], "links": [{"source": 1, "target": 0, "key": 3}]})",
       JsonDialect::Auto, true},
      {"networkx 3's edges", R"({"directed": true, "nodes": [{"id": "x"}], "edges": [{"source": "x", "target": "x"}]})",
       JsonDialect::Auto, true},
      {"some values missing, nulls, a column of nulls alone",
       R"({"graph": null, "nodes": [{"id": 0, "a": 1, "n": null}, {"id": 1, "n": null}, {"id": 2, "a": 0}],
           "links": [{"source": 0, "target": 1, "b": "x"}, {"source": 1, "target": 2, "a": 2.5}]})",
       JsonDialect::Auto, true},
      {"d3 by string ids, ends by position",
       R"({"nodes": [{"id": "p", "group": 1}, {"id": "q", "group": 2}], "links": [{"source": 1, "target": 0, "value": 3}]})",
       JsonDialect::Auto, true},
      {"d3 with ends by id", R"({"nodes": [{"id": "p"}, {"id": "q"}], "links": [{"source": "q", "target": "p"}]})",
       JsonDialect::Auto, true},
      {"d3 named, integer ids", R"({"nodes": [{"id": 1}, {"id": 0}], "links": [{"source": 1, "target": 0}]})",
       JsonDialect::D3, true},
      {"d3 found, integer ids", R"({"nodes": [{"id": 1}, {"id": 0}], "links": [{"source": 1, "target": 0}]})",
       JsonDialect::Auto, true},
      {"node-link named, without its keys", R"({"nodes": [{"id": 1}, {"id": 0}], "links": [{"source": 1, "target": 0}]})",
       JsonDialect::NodeLink, true},
      {"d3 v3", fixture("d3-miserables-v3.json"), JsonDialect::Auto, true},
      {"d3 v4", fixture("d3-miserables-v4.json"), JsonDialect::Auto, true},
      {"networkx karate", fixture("networkx-karate.json"), JsonDialect::Auto, true},
      {"networkx multidigraph", fixture("networkx-multidigraph.json"), JsonDialect::Auto, true},
      {"the graph keys after the nodes",
       R"({"nodes": [{"id": 0}, {"id": 1}], "multigraph": true, "links": [{"source": 0, "target": 1, "key": 2}]})",
       JsonDialect::Auto, true},
      // Given up.
      {"Cytoscape.js", fixture("cytoscape-cyjs.json"), JsonDialect::Auto, false},
      {"Cytoscape.js compound", fixture("cytoscape-compound.json"), JsonDialect::Auto, false},
      {"graphology", fixture("graphology.json"), JsonDialect::Auto, false},
      {"graphology by its nodes' keys", R"({"nodes": [{"key": "a"}, {"key": "b"}], "edges": [{"source": "a", "target": "b"}]})",
       JsonDialect::Auto, false},
      {"our own, with its record", ours, JsonDialect::Auto, false},
      {"the links before the nodes", R"({"links": [{"source": 0, "target": 1}], "nodes": [{"id": 0}, {"id": 1}]})",
       JsonDialect::Auto, false},
      {"multigraph after the links",
       R"({"directed": true, "nodes": [{"id": 0}, {"id": 1}], "links": [{"source": 0, "target": 1, "key": 2}], "multigraph": false})",
       JsonDialect::Auto, false},
      {"a key of no dialect", R"({"nodes": [{"id": 0}], "links": [], "extra": [1, {"x": nul}]})", JsonDialect::Auto,
       false},
      {"a key with an escape", R"({"nodes": [{"id": 0, "n\u0061me": "x"}], "links": []})", JsonDialect::Auto, false},
      {"arrays among the values", R"({"nodes": [{"id": 0, "v": [1, 2]}, {"id": 1, "v": []}], "links": []})",
       JsonDialect::Auto, false},
      {"an integer past 64 bits", R"({"nodes": [{"id": 0, "v": 18446744073709551615}], "links": []})", JsonDialect::Auto,
       false},
      {"d3 without ids", R"({"nodes": [{"name": "a"}, {"name": "b"}], "links": [{"source": 1, "target": 0}]})",
       JsonDialect::Auto, true},
      // Faults, said by the general walks.
      {"a key twice in an element", R"({"nodes": [{"id": 0, "a": 1, "a": 2}], "links": []})", JsonDialect::Auto, false},
      {"an id twice", R"({"nodes": [{"id": 0, "id": 1}], "links": []})", JsonDialect::Auto, false},
      {"an id given twice", R"({"nodes": [{"id": "a"}, {"id": "a"}], "links": []})", JsonDialect::Auto, false},
      {"values of two kinds", R"({"nodes": [{"id": 0, "a": 1}, {"id": 1, "a": "x"}], "links": []})", JsonDialect::Auto,
       false},
      {"an end naming no node", R"({"directed": true, "nodes": [{"id": "a"}], "links": [{"source": "a", "target": "b"}]})",
       JsonDialect::Auto, false},
      {"an end that is no id", R"({"directed": true, "nodes": [{"id": 0}], "links": [{"source": 0, "target": 0.5}]})",
       JsonDialect::Auto, false},
      {"an edge without a target", R"({"directed": true, "nodes": [{"id": 0}], "links": [{"source": 0}]})",
       JsonDialect::Auto, false},
      {"a node without an id", R"({"directed": true, "nodes": [{"id": 0}, {"x": 1}], "links": []})", JsonDialect::Auto,
       false},
      {"an id after nodes without", R"({"nodes": [{"x": 0}, {"id": 1}], "links": []})", JsonDialect::Auto, false},
      {"both links and edges", R"({"directed": true, "nodes": [], "links": [], "edges": []})", JsonDialect::Auto, false},
      {"directed is no boolean", R"({"directed": 1, "nodes": [], "links": []})", JsonDialect::Auto, false},
      {"more after the document", R"({"nodes": [], "links": []} {})", JsonDialect::Auto, false},
      {"a bad escape", R"({"nodes": [{"id": 0, "s": "\x"}], "links": []})", JsonDialect::Auto, false},
      {"a bad number", R"({"nodes": [{"id": 0, "s": 01}], "links": []})", JsonDialect::Auto, false},
      {"a bad atom", R"({"nodes": [{"id": 0, "s": nul}], "links": []})", JsonDialect::Auto, false},
      {"a missing comma", R"({"nodes": [{"id": 0} {"id": 1}], "links": []})", JsonDialect::Auto, false},
      {"cut short", R"({"nodes": [{"id": 0}], "links": [)", JsonDialect::Auto, false},
      {"a bad graph attribute", R"({"graph": {"a": 1, "a": 2}, "nodes": [], "links": []})", JsonDialect::Auto, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Reading by format needs a name, while walkedForward takes the enum. Deriving one from the
    // other keeps both on the same dialect.
    const char *format = kvrb::dialectFormat(c.dialect).name;
    std::string forward, general;
    {
      // The setting lasts as long as this object, so each reading has a block of its own and the
      // first scope ends before the second begins.
      kvr::FastPathsScope on(true);
      forward = readResult(format, c.doc);
    }
    {
      kvr::FastPathsScope off(false);
      general = readResult(format, c.doc);
    }
    // For a refused document this compares the messages, so a fault must read the same, line,
    // column and path included, whichever walk met it first.
    EXPECT_EQ(general, forward);
    // Equal results alone would not show that the forward walk did anything: if it gave up on
    // every document, the general walks would answer both times and the check above would still
    // pass. This pins down which documents it takes. A faulty one must make it return null, not
    // throw, as nothing here catches an exception.
    EXPECT_EQ(c.forward, walkedForward(c.doc, c.dialect));
  }
}

} // namespace
