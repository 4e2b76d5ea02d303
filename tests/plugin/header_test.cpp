//===- header_test.cpp - the 16-byte header record -------------------------===//
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Magic 1B 4C 79 22, major 1, minor 0, two padding bytes.
const std::string FIXED("\x1B\x4C\x79\x22\x01\x00\x00\x00", 8);

TEST(Header, Bytes) {
  struct Case {
    const char *what;
    // Builds the hierarchy in `root` and returns the graph to hand over.
    std::function<kvr::Graph *(kvr::Graph &root)> build;
    std::string counts; // bytes 8 to 15
  } cases[] = {
      {"empty root", [](kvr::Graph &root) { return &root; }, std::string(8, '\0')},
      // 258 nodes so that the count needs two bytes: 02 01 00 00.
      {"root with nodes and edges",
       [](kvr::Graph &root) {
         std::vector<kvr::node> n = root.addNodes(258);
         root.addEdge(n[0], n[1]);
         root.addEdge(n[1], n[2]);
         root.addEdge(n[2], n[2]);
         return &root;
       },
       std::string("\x02\x01\x00\x00\x03\x00\x00\x00", 8)},
      // The counts are the root's, not those of the graph handed over.
      {"subgraph handed over",
       [](kvr::Graph &root) {
         std::vector<kvr::node> n = root.addNodes(5);
         root.addEdge(n[0], n[1]);
         root.addEdge(n[3], n[4]);
         kvr::Graph *sg = root.addSubGraph()->addSubGraph();
         sg->addNode(n[0]);
         return sg;
       },
       std::string("\x05\x00\x00\x00\x02\x00\x00\x00", 8)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    std::unique_ptr<kvr::ExportModule> ex = kvrbtest::makeExporter(c.build(*root));
    ASSERT_NE(ex, nullptr);
    std::ostringstream os;
    EXPECT_TRUE(ex->exportGraph(os));
    EXPECT_EQ(os.str().substr(0, 16), FIXED + c.counts);
    EXPECT_EQ(ex->graph, root.get()) << "the plugin keeps the root after the export";
  }
}

} // namespace
