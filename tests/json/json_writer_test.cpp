//===- json_writer_test.cpp - host hierarchies written in each dialect ---===//
#include "JsonTestUtil.h"

#include "Properties.h"
#include "kvrb/Format.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using kvrb::JsonDialect;
using kvrbtest::readJsonDoc;
using kvrbtest::writeJsonDoc;

// One input that gathers the awkward values: a nested object, keys holding a newline, quotes and a
// backslash, an integer too large for 32 bits, a "w" that is 1.5 on one node and 0 on the next,
// and two parallel a to b links told apart by "key" while the b to c link has none. The line
// breaks between tokens are plain JSON whitespace.
const char *const MIXED = R"({"directed": false, "multigraph": true, "graph": {"name": "g", "n": 3, "a\nb": 1,
  "nested": {"x": 1.5}}, "nodes": [{"id": "a", "w": 1.5, "tags": ["x"], "big": 5000000000},
  {"id": "b", "w": 0, "flag": true}, {"id": "c", "key \"with\" \\ and\n": 1}], "links": [{"source": "a", "target": "b", "key": "k1",
  "label": "e \"q\"\n"}, {"source": "b", "target": "c"}, {"source": "a", "target": "b", "key": "k2"}]})";

// Written, read back and written again, a document is the same text: what
// the first reading made, the writer carries.
TEST(JsonWriter, EachDialectReadsBackAsWritten) {
  const JsonDialect dialects[] = {JsonDialect::NodeLink, JsonDialect::D3, JsonDialect::Cytoscape,
                                  JsonDialect::Graphology};
  for (JsonDialect d : dialects) {
    SCOPED_TRACE(kvrb::dialectName(d));
    std::unique_ptr<kvr::Graph> g = readJsonDoc(MIXED);
    // Left in place, MIXED's graph attributes would make the D3 write throw, as the "graph
    // attributes in d3" case further down expects.
    if (d == JsonDialect::D3)
      g->getAttributes() = kvr::DataSet(); // d3 has no graph attributes
    // The first output is the baseline rather than MIXED itself, whose spacing differs from the
    // writer's, so only written texts are compared.
    const std::string once = writeJsonDoc(*g, d);
    const std::string twice = writeJsonDoc(*readJsonDoc(once, d), d);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once, writeJsonDoc(*readJsonDoc(once), d)) << "found from the shape, the dialect reads the same";
  }
}

// Lists among graph attributes, and a user's object that names a key of
// ours, come back as they were.
TEST(JsonWriter, ListAttributesAreWrittenAsArrays) {
  const char *doc = R"({"graph": {"l": [1, "x", [2.5, []], {"kvrb.list": true, "0": "y"}]}, "nodes": [{"id": "a"}],
    "links": []})";
  const std::string once = writeJsonDoc(*readJsonDoc(doc), JsonDialect::NodeLink);
  // The search text has no blanks after commas and colons because the writer emits none; the empty
  // inner list must survive as [] too.
  EXPECT_NE(std::string::npos, once.find(R"("l":[1,"x",[2.5,[]],{"kvrb.list":true,"0":"y"}])")) << once;
  EXPECT_EQ(once, writeJsonDoc(*readJsonDoc(once), JsonDialect::NodeLink));
}

// d3 reads an integer end as a position: what it writes must say one
// (found by the JSON fuzz target: integer ids were written as ends).
TEST(JsonWriter, D3WritesEndsByPosition) {
  // Ids and positions part ways at the last node: id 3 stands at position 2. The link's source 2
  // therefore means the node with id 3, and writing the id instead would give 3, past the end of a
  // three-node list.
  const char *doc = R"({"nodes": [{"id": 0}, {"id": 1}, {"id": 3}], "links": [{"source": 2, "target": 1}]})";
  const std::string once = writeJsonDoc(*readJsonDoc(doc, JsonDialect::D3), JsonDialect::D3);
  EXPECT_NE(std::string::npos, once.find("{\"source\":2,\"target\":1}")) << once;
  EXPECT_EQ(once, writeJsonDoc(*readJsonDoc(once, JsonDialect::D3), JsonDialect::D3));
  EXPECT_EQ(once, writeJsonDoc(*readJsonDoc(once), JsonDialect::D3)) << "found from the shape";
}

TEST(JsonWriter, RefusesWhatJsonCannotCarryNamingIt) {
  // Each case makes one change to a fresh graph of nodes 0 to 2 with edge 0 running from node 0 to
  // node 1, which is where the ids in the messages come from.
  struct Case {
    const char *what;
    std::function<void(kvr::Graph &)> make;
    JsonDialect dialect;
    // Matched as a substring of the exception's text, so it may stop mid-sentence.
    const char *message;
  } cases[] = {
      {"a NaN", [](kvr::Graph &g) { g.getLocalProperty<kvr::DoubleProperty>("w")->setNodeValue(kvr::node(1), NAN); },
       JsonDialect::NodeLink, "node 1: the value of \"w\" is not a finite number"},
      {"bytes that are not UTF-8",
       [](kvr::Graph &g) { g.getLocalProperty<kvr::StringProperty>("s")->setEdgeValue(kvr::edge(0), "\xFF"); },
       JsonDialect::Graphology, "edge 0: the value of \"s\" is not UTF-8"},
      {"a subgraph", [](kvr::Graph &g) { g.addSubGraph(); }, JsonDialect::NodeLink,
       "subgraph 1: node-link JSON has no subgraphs"},
      {"a key where the ids stand", [](kvr::Graph &g) { g.getLocalProperty<kvr::IntegerProperty>("id"); },
       JsonDialect::D3, "the property \"id\" would stand where d3 JSON keeps"},
      {"the same id twice",
       [](kvr::Graph &g) {
         // Node 0 takes "x" first, so the error is expected to name node 1, the second holder.
         auto *ids = g.getLocalProperty<kvr::StringProperty>("kvrb.id");
         ids->setNodeValue(kvr::node(0), "x");
         ids->setNodeValue(kvr::node(1), "x");
       },
       JsonDialect::NodeLink, "node 1 (id \"x\"): another node has this id"},
      {"graph attributes in d3", [](kvr::Graph &g) { g.setAttribute("a", 1); }, JsonDialect::D3,
       "the graph attribute \"a\": d3 JSON has no graph attributes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    g->addNodes(3);
    g->addEdge(kvr::node(0), kvr::node(1));
    c.make(*g);
    try {
      writeJsonDoc(*g, c.dialect);
      // Reached only when the write returns without throwing. An exception other than WriteError
      // is not caught here and fails the test, leaving the remaining cases unrun.
      ADD_FAILURE() << "written";
    } catch (const kvrb::WriteError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

TEST(JsonWriter, NumbersReadBackAsTheyWere) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(1);
  auto *d = g->getLocalProperty<kvr::DoubleProperty>("d");
  // Seventeen significant digits: a stream's default precision of six would write 1850.21 and lose
  // the value.
  d->setNodeValue(kvr::node(0), 1850.2102335828238);
  auto *w = g->getLocalProperty<kvr::DoubleProperty>("whole");
  // The property holds doubles, so 3 is stored as 3.0 and must be written with its fraction; a
  // bare 3 would read back as an integer.
  w->setNodeValue(kvr::node(0), 3);
  const std::string doc = writeJsonDoc(*g, JsonDialect::NodeLink);
  EXPECT_NE(std::string::npos, doc.find("\"d\":1850.2102335828238")) << doc;
  EXPECT_NE(std::string::npos, doc.find("\"whole\":3.0")) << "a double reads back as one" << doc;
}

} // namespace
