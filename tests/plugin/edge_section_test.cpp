//===- edge_section_test.cpp - file indexes and the edge section -----------===//
#include "PluginHarness.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kvrbtest::Pair;

/// The edge records that follow the header of `file`.
std::vector<Pair> edgeRecords(const std::string &file) {
  kvr::ByteReader in(file.data(), file.size());
  in.bytes(12, "header");
  return kvrbtest::readPairs(in, in.u32("edge count"), "edge record");
}

TEST(EdgeSection, BatchesOfAThousand) {
  // 1000 fills one batch exactly, with no write for a remainder; 1001 is one
  // over; 2500 takes two full batches and a half one.
  struct Case {
    unsigned int edges;
    std::vector<std::size_t> writes; // of the edge section
  } cases[] = {{0, {}},
               {1000, {8000}},
               {1001, {8000, 8}},
               {2500, {8000, 8000, 4000}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.edges << " edges");
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    // Ten nodes, ids equal to their indexes; the ends vary from edge to edge
    // so a record from the wrong place in a batch shows.
    std::vector<kvr::node> n = root->addNodes(10);
    std::vector<Pair> expected;
    for (unsigned int k = 0; k < c.edges; ++k) {
      root->addEdge(n[k % 10], n[k * 7 % 10]);
      expected.emplace_back(k % 10, k * 7 % 10);
    }
    kvrbtest::RecordingStreamBuf buf;
    std::ostream os(&buf);
    ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));

    // The header's write, the edge section's, then the 4-byte subgraph count.
    std::vector<std::size_t> writes = buf.writes();
    ASSERT_GE(writes.size(), c.writes.size() + 2);
    EXPECT_EQ(writes[0], 16u);
    EXPECT_EQ(std::vector<std::size_t>(writes.begin() + 1, writes.begin() + 1 + c.writes.size()),
              c.writes);
    EXPECT_EQ(writes[1 + c.writes.size()], 4u);
    EXPECT_EQ(edgeRecords(buf.bytes()), expected);
  }
}

TEST(EdgeSection, FullBatchesTakeTheirEndsFileIndexes) {
  // Full batches of a root whose ids are all their own indexes go out from
  // the host's ends as they stand; a gap in the node ids, or in the edge ids
  // inside a batch, must still give every record its own ends' indexes.
  enum Gap { NONE, NODE, EDGE };
  const struct Case {
    const char *name;
    Gap gap;
  } cases[] = {{"no gap", NONE}, {"node 0 deleted", NODE}, {"edge 500 deleted", EDGE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    // More nodes than the ends use, so that every end stays below the node
    // count even when node 0 goes; node k + 1 then has index k.
    std::vector<kvr::node> n = root->addNodes(21);
    if (c.gap == NODE)
      root->delNode(n[0]);
    const unsigned int shift = c.gap == NODE ? 1 : 0;
    std::vector<Pair> expected;
    kvr::edge gone;
    for (unsigned int k = 0; k < (c.gap == EDGE ? 2501u : 2500u); ++k) {
      kvr::edge e = root->addEdge(n[1 + k % 10], n[1 + k * 7 % 10]);
      if (c.gap == EDGE && k == 500)
        gone = e;
      else
        expected.emplace_back(1 + k % 10 - shift, 1 + k * 7 % 10 - shift);
    }
    if (gone.isValid())
      root->delEdge(gone);
    kvrbtest::RecordingStreamBuf buf;
    std::ostream os(&buf);
    ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));
    const std::vector<std::size_t> writes = buf.writes();
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(std::vector<std::size_t>(writes.begin() + 1, writes.begin() + 4),
              (std::vector<std::size_t>{8000, 8000, 4000}));
    EXPECT_EQ(edgeRecords(buf.bytes()), expected);
  }
}

TEST(EdgeSection, FileIndexesFollowIterationOrder) {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> n = root->addNodes(6);
  // Deleted nodes and a deleted edge leave gaps in the host ids: the nodes
  // left are ids 0, 2, 4, 5, so indexes 0 to 3, and the first edge left has
  // id 1 yet index 0.
  root->delEdge(root->addEdge(n[0], n[2]));
  root->delNode(n[1]);
  root->delNode(n[3]);
  kvr::edge first = root->addEdge(n[5], n[0]);
  root->addEdge(n[4], n[4]);                    // a loop
  root->addEdge(n[2], n[5]);                    // two edges between the
  kvr::edge multi = root->addEdge(n[2], n[5]);  // same nodes
  ASSERT_NE(first.id, 0u);

  // The file shows edge indexes only in later sections: a subgraph holding
  // `multi` and then `first` has the edge ranges (3, 3) (0, 0). Its nodes
  // come as ids 5, 0, 2, indexes 3, 0, 1.
  kvr::Graph *sg = root->addSubGraph();
  sg->addNode(n[5]);
  sg->addNode(n[0]);
  sg->addEdge(multi);
  sg->addEdge(first);

  kvrbtest::ExportResult r = kvrbtest::exportToString(root.get());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes.substr(8, 8), kvrbtest::le32(4) + kvrbtest::le32(4));
  EXPECT_EQ(edgeRecords(r.bytes), (std::vector<Pair>{{3, 0}, {2, 2}, {1, 3}, {1, 3}}));
  kvrbtest::HierarchySection h = kvrbtest::readHierarchy(r.bytes);
  ASSERT_EQ(h.subGraphs.size(), 1u);
  EXPECT_EQ(h.subGraphs[0].nodes, (std::vector<Pair>{{3, 3}, {0, 1}}));
  EXPECT_EQ(h.subGraphs[0].edges, (std::vector<Pair>{{3, 3}, {0, 0}}));
}

} // namespace
