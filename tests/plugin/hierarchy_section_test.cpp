//===- hierarchy_section_test.cpp - the subgraph hierarchy section ---------===//
#include "PluginHarness.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvrbtest::Pair;
typedef std::vector<Pair> Ranges;

TEST(HierarchySection, NoSubGraphs) {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> n = root->addNodes(3);
  root->addEdge(n[0], n[1]);
  kvrbtest::RecordingStreamBuf buf;
  std::ostream os(&buf);
  ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));
  kvrbtest::HierarchySection h = kvrbtest::readHierarchy(buf.bytes());
  EXPECT_TRUE(h.subGraphs.empty());
  EXPECT_EQ(h.end, 16u + 8 + 4);
  EXPECT_EQ(buf.positionQueries(), 0u);
  EXPECT_EQ(buf.moves(), 0u);
}

TEST(HierarchySection, RunsFollowYieldOrder) {
  struct Case {
    const char *what;
    std::vector<unsigned int> order; // node indexes, as the subgraph yields them
    Ranges ranges;
  } cases[] = {
      {"ascending", {0, 1, 2, 3}, {{0, 3}}},
      {"step back", {5, 6, 7, 2, 3}, {{5, 7}, {2, 3}}},
      {"descending", {3, 2, 1}, {{3, 3}, {2, 2}, {1, 1}}},
      {"single", {4}, {{4, 4}}},
      {"empty", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    std::vector<kvr::node> n = root->addNodes(8);
    kvr::Graph *sg = root->addSubGraph();
    for (unsigned int i : c.order)
      sg->addNode(n[i]);
    kvrbtest::RecordingStreamBuf buf;
    std::ostream os(&buf);
    ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));
    kvrbtest::HierarchySection h = kvrbtest::readHierarchy(buf.bytes());
    ASSERT_EQ(h.subGraphs.size(), 1u);
    EXPECT_EQ(h.subGraphs[0].nodes, c.ranges);
    EXPECT_TRUE(h.subGraphs[0].edges.empty());
    // A list that fits one batch goes out whole, its count first.
    EXPECT_EQ(buf.moves(), 0u);
  }
}

TEST(HierarchySection, RangesInBatchesOfAThousand) {
  // 1000 runs fill one batch, held to the end of the list and written
  // behind their count; 1001 need a write during the walk, behind a zero
  // count patched after the last one (there and back); 2001 cross two full
  // batches.
  struct Case {
    unsigned int runs;
    std::vector<std::size_t> list; // the writes of the node list
    std::size_t moves;
  } cases[] = {{1000, {4, 8000}, 0}, {1001, {4, 8000, 8, 4}, 2}, {2001, {4, 8000, 8000, 8, 4}, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.runs << " runs");
    // Every other node: each one is a run of its own.
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    std::vector<kvr::node> n = root->addNodes(2 * c.runs);
    kvr::Graph *sg = root->addSubGraph();
    Ranges expected;
    for (unsigned int k = 0; k < c.runs; ++k) {
      sg->addNode(n[2 * k]);
      expected.emplace_back(2 * k, 2 * k);
    }
    kvrbtest::RecordingStreamBuf buf;
    std::ostream os(&buf);
    ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));

    // Header, subgraph count, ids, the node list, the empty edge list's
    // count.
    std::vector<std::size_t> writes{16, 4, 8};
    writes.insert(writes.end(), c.list.begin(), c.list.end());
    writes.push_back(4);
    ASSERT_GE(buf.writes().size(), writes.size());
    EXPECT_EQ(std::vector<std::size_t>(buf.writes().begin(), buf.writes().begin() + writes.size()),
              writes);
    EXPECT_EQ(buf.moves(), c.moves);
    kvrbtest::HierarchySection h = kvrbtest::readHierarchy(buf.bytes());
    ASSERT_EQ(h.subGraphs.size(), 1u);
    EXPECT_EQ(h.subGraphs[0].nodes, expected);
  }
}

/// Root 0 with subgraphs A (1) and B (2); A holds A1 (3) and A2 (4), A1
/// holds A11 (5). Ids are given in creation order, which is neither the
/// depth-first nor the breadth-first order.
struct Family {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> n = root->addNodes(6);
  std::vector<kvr::edge> e{root->addEdge(n[0], n[1]), root->addEdge(n[1], n[2]),
                           root->addEdge(n[2], n[3]), root->addEdge(n[4], n[5])};
  kvr::Graph *a = root->addSubGraph();
  kvr::Graph *b = root->addSubGraph();
  kvr::Graph *a1 = a->addSubGraph();
  kvr::Graph *a2 = a->addSubGraph();
  kvr::Graph *a11 = a1->addSubGraph();

  Family() {
    add(a, {3, 0, 1, 2}, {2, 0, 1});
    add(a1, {0, 1}, {0});
    add(a11, {1}, {});
    add(a2, {2, 3}, {2});
    add(b, {5, 4}, {3});
  }
  void add(kvr::Graph *g, std::vector<int> nodes, std::vector<int> edges) {
    for (int i : nodes)
      g->addNode(n[i]);
    for (int i : edges)
      g->addEdge(e[i]);
  }
};

TEST(HierarchySection, DepthFirstWithParents) {
  Family f;
  kvrbtest::ExportResult r = kvrbtest::exportToString(f.root.get());
  ASSERT_TRUE(r.ok);
  const kvrbtest::SubGraphRecord expected[] = {
      {1, 0, {{3, 3}, {0, 2}}, {{2, 2}, {0, 1}}}, // A
      {3, 1, {{0, 1}}, {{0, 0}}},                 // A1
      {5, 3, {{1, 1}}, {}},                       // A11
      {4, 1, {{2, 3}}, {{2, 2}}},                 // A2
      {2, 0, {{5, 5}, {4, 4}}, {{3, 3}}},         // B
  };
  kvrbtest::HierarchySection h = kvrbtest::readHierarchy(r.bytes);
  ASSERT_EQ(h.subGraphs.size(), std::size(expected));
  for (std::size_t i = 0; i < h.subGraphs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "subgraph " << expected[i].id);
    EXPECT_EQ(h.subGraphs[i].id, expected[i].id);
    EXPECT_EQ(h.subGraphs[i].parent, expected[i].parent);
    EXPECT_EQ(h.subGraphs[i].nodes, expected[i].nodes);
    EXPECT_EQ(h.subGraphs[i].edges, expected[i].edges);
  }
  // The property count of a hierarchy without properties follows directly.
  EXPECT_EQ(r.bytes.substr(h.end, 4), kvrbtest::le32(0));
}

TEST(HierarchySection, BytesPastTheExportStayUntouched) {
  // The export starts at an odd offset inside a stream that already holds
  // more bytes than the export writes; patching a count must come back to
  // the end of its list, not to the end of the stream.
  Family f;
  // A list longer than a batch, so that a count is patched.
  std::vector<kvr::node> spread = f.root->addNodes(2002);
  kvr::Graph *wide = f.root->addSubGraph();
  for (std::size_t k = 0; k < spread.size(); k += 2)
    wide->addNode(spread[k]);
  kvrbtest::ExportResult plain = kvrbtest::exportToString(f.root.get());
  ASSERT_TRUE(plain.ok);
  const std::size_t start = 7;
  const std::string filler(start + plain.bytes.size() + 100, 'Z');
  std::ostringstream os(filler);
  os.seekp(start);
  ASSERT_TRUE(kvrbtest::exportToStream(f.root.get(), os));
  const std::string out = os.str();
  ASSERT_EQ(out.size(), filler.size());
  EXPECT_EQ(out.substr(0, start), filler.substr(0, start));
  EXPECT_EQ(out.substr(start, plain.bytes.size()), plain.bytes);
  EXPECT_EQ(out.substr(start + plain.bytes.size()), std::string(100, 'Z'));
}

TEST(HierarchySection, RepeatedExports) {
  Family f;
  // Attributes naming a node and an edge that are deleted below: after the
  // deletion no export numbers them, so they must read as index 0 and not
  // as what an earlier export gave them.
  f.root->setAttribute("node", f.n[2]);
  f.root->setAttribute("edge", f.e[2]);
  std::unique_ptr<kvr::ExportModule> ex = kvrbtest::makeExporter(f.root.get());
  ASSERT_NE(ex, nullptr);
  std::ostringstream first, second, afterDeletion;
  ASSERT_TRUE(ex->exportGraph(first));
  ASSERT_TRUE(ex->exportGraph(second));
  EXPECT_EQ(second.str(), first.str());

  f.root->delNode(f.n[2]);
  ASSERT_TRUE(ex->exportGraph(afterDeletion));
  kvrbtest::ExportResult fresh = kvrbtest::exportToString(f.root.get());
  ASSERT_TRUE(fresh.ok);
  EXPECT_EQ(afterDeletion.str(), fresh.bytes);
}

TEST(HierarchySection, DeepHierarchy) {
  // Deep enough that one stack frame per level would overflow the stack.
  const unsigned int depth = 100000;
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  kvr::node n = root->addNode();
  kvr::Graph *g = root.get();
  for (unsigned int i = 0; i < depth; ++i)
    g = g->addSubGraph();
  // Added to every level at once, so every level has a count to patch.
  g->addNode(n);
  kvrbtest::ExportResult r = kvrbtest::exportToString(root.get());
  ASSERT_TRUE(r.ok);
  kvrbtest::HierarchySection h = kvrbtest::readHierarchy(r.bytes);
  ASSERT_EQ(h.subGraphs.size(), depth);
  for (unsigned int i = 0; i < depth; ++i) {
    const kvrbtest::SubGraphRecord &sg = h.subGraphs[i];
    if (sg.id != i + 1 || sg.parent != i || sg.nodes != Ranges{{0, 0}}) {
      ADD_FAILURE() << "record " << i << ": id " << sg.id << ", parent " << sg.parent << ", "
                    << sg.nodes.size() << " node ranges";
      break;
    }
  }
}

} // namespace
