//===- graphml_stability_test.cpp - what a GraphML round trip keeps -------===//
#include "FastPaths.h"
#include "GraphTestUtil.h"

#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kvrbtest::readDoc;
using kvrbtest::writeDoc;

TEST(GraphMLStability, TheSchemaLocationStaysWhateverSpaceItsNamespaceCarries) {
  struct Case {
    const char *name, *xsi;
  } cases[] = {
      {"plain", "http://www.w3.org/2001/XMLSchema-instance"},
      {"a space after it (SocNetV)", "http://www.w3.org/2001/XMLSchema-instance "},
      {"spaces around it", " http://www.w3.org/2001/XMLSchema-instance\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = std::string("<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/"
                                        "xmlns\" xmlns:xsi=\"") +
                            c.xsi + "\" xsi:schemaLocation=\"urn:a a.xsd\"><graph><node id=\"a\"/></graph></graphml>";
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    std::string schema;
    EXPECT_TRUE(g->getAttribute("graphml.schemaLocation", schema));
    EXPECT_EQ("urn:a a.xsd", schema);
    const std::string out = writeDoc(*g);
    EXPECT_NE(std::string::npos, out.find("xsi:schemaLocation=\"urn:a a.xsd\"")) << out;
    std::unique_ptr<kvr::Graph> again = readDoc(out);
    EXPECT_EQ(out, writeDoc(*again));
  }
}

namespace {

/// The keys of the <data> of each node, in document order, as "n3: d0 d1".
std::vector<std::string> nodeDataKeys(const std::string &doc) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = doc.find("<node id=\"", at)) != std::string::npos) {
    const std::size_t idEnd = doc.find('"', at + 10);
    std::string line = doc.substr(at + 10, idEnd - at - 10) + ":";
    const std::size_t end = std::min(doc.find("<node id=\"", idEnd), doc.find("</graph>", idEnd));
    for (std::size_t d = doc.find("<data key=\"", idEnd); d < end; d = doc.find("<data key=\"", d + 1))
      line += " " + doc.substr(d + 11, doc.find('"', d + 11) - d - 11);
    out.push_back(line);
    at = idEnd;
  }
  return out;
}

} // namespace

TEST(GraphMLWriter, FewValuesAndManyGoOutInKeyOrderWithTheirValues) {
  // "few" holds values on 2 of 64 nodes, "all" on every node, "nan" a NaN
  // beside a NaN default (no value of its own), "reset" a value set back
  // to the default: the first and the last two are looked up by their
  // values, "all" node by node; an element's data keep the keys' order.
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  std::vector<kvr::node> nodes = g->addNodes(64);
  auto *few = g->getLocalProperty<kvr::IntegerProperty>("few");
  auto *all = g->getLocalProperty<kvr::DoubleProperty>("all");
  auto *nan = g->getLocalProperty<kvr::DoubleProperty>("nan");
  auto *reset = g->getLocalProperty<kvr::StringProperty>("reset");
  nan->setAllNodeValue(std::nan(""));
  for (kvr::node n : nodes)
    all->setNodeValue(n, n.id + 0.5);
  few->setNodeValue(nodes[3], 7);
  few->setNodeValue(nodes[40], -1);
  nan->setNodeValue(nodes[3], std::nan(""));
  nan->setNodeValue(nodes[5], 2.0);
  reset->setNodeValue(nodes[3], "x");
  reset->setNodeValue(nodes[3], "");
  const std::string out = writeDoc(*g);
  std::vector<std::string> keys = nodeDataKeys(out);
  ASSERT_EQ(64u, keys.size()) << out;
  struct Case {
    unsigned int node;
    const char *keys;
  } cases[] = {{0, "n0: d1"}, {3, "n3: d0 d1"}, {5, "n5: d1 d2"}, {40, "n40: d0 d1"}, {63, "n63: d1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(c.keys, keys[c.node]);
  }
  std::unique_ptr<kvr::Graph> back = readDoc(out);
  EXPECT_EQ("7", back->getLocalProperty("few")->getNodeStringValue(kvr::node(3)));
  EXPECT_EQ("-1", back->getLocalProperty("few")->getNodeStringValue(kvr::node(40)));
  EXPECT_EQ("0", back->getLocalProperty("few")->getNodeStringValue(kvr::node(41)));
  EXPECT_EQ("2", back->getLocalProperty("nan")->getNodeStringValue(kvr::node(5)));
  EXPECT_EQ("63.5", back->getLocalProperty("all")->getNodeStringValue(kvr::node(63)));
}

TEST(GraphMLReader, GraphKeyDefaultsAreChargedForEveryGraphTheyGoTo) {
  // The budgets count a nested graph's members as one run, a shortcut.
  kvr::FastPathsScope shortcuts(true);
  // 30 graph keys with a default and 30 graphs nested in a chain, one of
  // which gives a value of key k0: 899 attributes from the defaults, which
  // the budget pays for before the host holds them.
  const unsigned int keys = 30, graphs = 30;
  std::string keyText, body = "<graph>";
  for (unsigned int k = 0; k < keys; ++k)
    keyText += "<key id=\"k" + std::to_string(k) + "\" for=\"graph\" attr.name=\"a" + std::to_string(k) +
               "\" attr.type=\"string\"><default>none</default></key>\n";
  for (unsigned int g = 1; g < graphs; ++g)
    body += "<node id=\"n" + std::to_string(g) + "\"><graph>" + (g == 5 ? "<data key=\"k0\">own</data>" : "");
  for (unsigned int g = 1; g < graphs; ++g)
    body += "</graph></node>";
  const std::string doc = kvrbtest::graphml(keyText, body + "</graph>\n");
  struct Case {
    std::uint64_t budget;
    bool reads;
  } cases[] = {{500, false}, {keys * graphs - 1, false}, {keys * graphs + 200, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.budget);
    kvr::ReadOptions options;
    options.baseElements = c.budget;
    options.elementsPerByte = 0;
    std::istringstream in(doc);
    try {
      std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in, options);
      EXPECT_TRUE(c.reads) << "read past the budget";
      const kvr::Graph *deep = g.get();
      for (unsigned int d = 1; d < graphs; ++d) {
        std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(deep->getChildGraphs());
        ASSERT_TRUE(it->hasNext());
        deep = it->next();
        std::string v;
        EXPECT_TRUE(deep->getAttribute("a0", v));
        EXPECT_EQ(d == 5 ? "own" : "none", v);
        EXPECT_TRUE(deep->getAttribute("a29", v));
        EXPECT_EQ("none", v);
      }
    } catch (const kvrb::GraphMLError &e) {
      EXPECT_FALSE(c.reads) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("would make")) << e.what();
    }
  }
}
