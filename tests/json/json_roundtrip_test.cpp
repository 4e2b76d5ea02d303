//===- json_roundtrip_test.cpp - a .kvrb file through each dialect and back ===//
#include "FormatCheck.h"

#include "Properties.h"
#include "kvrb/Identity.h"

#include <gtest/gtest.h>

#include <functional>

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
  for (unsigned int i = 0; i < 4; ++i)
    g->addEdge(kvr::node(i), kvr::node((i + 1) % 4));
  g->addEdge(kvr::node(0), kvr::node(1));
  auto *ids = g->getLocalProperty<kvr::StringProperty>("kvrb.id");
  for (unsigned int i = 0; i < 4; ++i)
    ids->setNodeValue(kvr::node(i), "n" + std::to_string(i));
  ids->setEdgeValue(kvr::edge(4), "parallel");
  g->getLocalProperty<kvr::BooleanProperty>("flag")->setNodeValue(kvr::node(1), true);
  auto *count = g->getLocalProperty<kvr::IntegerProperty>("count");
  count->setAllNodeValue(7);
  count->setEdgeValue(kvr::edge(2), -3);
  g->getLocalProperty<kvr::LongProperty>("stamp")->setNodeValue(kvr::node(2), 12);
  g->getLocalProperty<kvr::DoubleProperty>("weight")->setEdgeValue(kvr::edge(0), 0.1);
  g->getLocalProperty<kvr::StringProperty>("label")->setNodeValue(kvr::node(3), "caf\xC3\xA9 \"x\"\n");
  g->getLocalProperty<kvr::ColorProperty>("color")->setNodeValue(kvr::node(0), kvr::Color(1, 2, 3, 4));
  auto *pos = g->getLocalProperty<kvr::LayoutProperty>("viewLayout");
  pos->setNodeValue(kvr::node(1), kvr::Coord(0.1f, -2.5f, 0));
  pos->setEdgeValue(kvr::edge(1), {kvr::Coord(1, 2, 3)});
  g->getLocalProperty<kvr::SizeProperty>("size")->setNodeValue(kvr::node(2), kvr::Size(2, 3, 4));
  g->getLocalProperty<kvr::DoubleVectorProperty>("scores")->setNodeValue(kvr::node(0), {1.5, -0.0, 1e300});
  g->getLocalProperty<kvr::StringVectorProperty>("tags")->setEdgeValue(kvr::edge(3), {"a", ""});
  g->getLocalProperty<kvr::StringVectorProperty>("empty");
  if (attributes) {
    g->setAttribute("name", std::string("typed"));
    g->setAttribute("n", 42);
    g->setAttribute("small", 5L);
    g->setAttribute("big", 5000000000L);
    g->setAttribute("u", 7u);
    g->setAttribute("f", 0.25f);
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
  if (direction != nullptr)
    g->setAttribute("kvrb.edgedefault", std::string(direction));
  // The record after the user's attributes, by property order: as reading
  // JSON makes it.
  kvrb::identity::PresenceRecord presence;
  presence.set("kvrb.id", Side::Edges, {Presence::Form::DefaultsListed, {}});
  presence.set("flag", Side::Nodes, {Presence::Form::DefaultsListed, {2}});
  presence.set("count", Side::Nodes, {Presence::Form::AllBut, {3}});
  presence.store(*g);
  return g;
}

// A .kvrb file written in a dialect and read back is the same file, byte
// for byte, wherever the dialect carries what it holds.
TEST(JsonRoundTrip, AKvrbFileComesBackTheSame) {
  struct Case {
    const char *what;
    const char *dialect;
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
         presence.set("kvrb.id", Side::Edges, {Presence::Form::DefaultsListed, {}});
         presence.set("flag", Side::Nodes, {Presence::Form::DefaultsListed, {2}});
         presence.set("count", Side::Nodes, {Presence::Form::AllBut, {3}});
         presence.set("kvrb.undirected", Side::Nodes, {Presence::Form::DefaultsListed, {}});
         presence.store(*g);
         return g;
       }},
      {"graphology, no ids", "graphology", [] {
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
    std::unique_ptr<kvr::Graph> read = readAs("kvrb", file);
    std::ostringstream json;
    kvrb::formatNamed(c.dialect)->write(json, *read, {});
    std::unique_ptr<kvr::Graph> back = readAs(c.dialect, json.str());
    EXPECT_EQ(file, kvrbBytes(*back)) << json.str();
    EXPECT_EQ(file, kvrbBytes(*readAs("json", json.str()))) << "found from the shape: " << json.str();
  }
}

} // namespace
