//===- streams_test.cpp - streams that cannot seek or that fail ------------===//
#include "PluginHarness.h"
#include "Properties.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(Streams, WithoutPositions) {
  struct Case {
    const char *what;
    unsigned int subGraphs;
  } cases[] = {{"no subgraphs", 0}, {"two subgraphs", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    std::vector<kvr::node> n = root->addNodes(3);
    root->addEdge(n[0], n[2]);
    for (unsigned int i = 0; i < c.subGraphs; ++i)
      root->addSubGraph()->addNode(n[i]);
    kvrbtest::ExportResult plain = kvrbtest::exportToString(root.get());
    ASSERT_TRUE(plain.ok);

    kvrbtest::NoPositionStreamBuf buf;
    std::ostream os(&buf);
    const bool ok = kvrbtest::exportToStream(root.get(), os);
    if (c.subGraphs == 0) {
      // Nothing needs patching, so nothing needs a position.
      EXPECT_TRUE(ok);
      EXPECT_EQ(buf.bytes(), plain.bytes);
    } else {
      // Header, one edge record, subgraph count, then the first subgraph's
      // ids (1, 0) and nothing more.
      EXPECT_FALSE(ok);
      const std::size_t idsEnd = 16 + 8 + 4 + 8;
      EXPECT_EQ(buf.bytes(), plain.bytes.substr(0, idsEnd));
      EXPECT_EQ(buf.bytes().substr(idsEnd - 8), kvrbtest::le32(1) + kvrbtest::le32(0));
    }
  }
}

TEST(Streams, EveryFailurePointReportsFalse) {
  // Small, but with every section: edges, two subgraphs, node and edge
  // values, attributes.
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> n = root->addNodes(4);
  kvr::edge e = root->addEdge(n[0], n[1]);
  root->addEdge(n[2], n[3]);
  kvr::Graph *sg = root->addSubGraph();
  sg->addEdge(e);
  sg->addSubGraph()->addNode(n[3]);
  root->getLocalProperty<kvr::IntegerProperty>("weight")->setNodeValue(n[2], 7);
  sg->getLocalProperty<kvr::StringProperty>("label")->setEdgeValue(e, "e");
  root->setAttribute("name", std::string("small"));
  kvrbtest::ExportResult plain = kvrbtest::exportToString(root.get());
  ASSERT_TRUE(plain.ok);

  // A stream that takes the whole file is the control case.
  for (std::size_t limit = 0; limit <= plain.bytes.size(); ++limit) {
    SCOPED_TRACE(testing::Message() << "stream fails after " << limit << " of "
                                    << plain.bytes.size() << " bytes");
    kvrbtest::FailingStreamBuf buf(limit);
    std::ostream os(&buf);
    const bool ok = kvrbtest::exportToStream(root.get(), os);
    if (limit < plain.bytes.size()) {
      EXPECT_FALSE(ok);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(buf.bytes(), plain.bytes);
    }
  }
}

} // namespace
