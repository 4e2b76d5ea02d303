//===- bulk_edges_test.cpp - Graph::addEdges, which the reader relies on ---===//
//
// The reader adds a file's edges with one addEdges call. Its graph must
// behave exactly like one built with addEdge edge by edge. The incidence
// lists are seen only through deletion (deleting a node deletes the edges
// its lists hold), so both graphs lose the same nodes in the same order and
// must keep the same edges after every step.
//
//===----------------------------------------------------------------------===//
#include "RandomGraph.h"

#include "Graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;
typedef std::vector<std::pair<node, node>> Pairs;

Pairs randomPairs(kvrbtest::Random &r, unsigned int nodes, unsigned int count) {
  Pairs pairs;
  for (unsigned int i = 0; i < count; ++i) {
    node src(r.below(nodes));
    pairs.emplace_back(src, r.chance(15) ? src : node(r.below(nodes)));
  }
  return pairs;
}

struct BulkCase {
  const char *name;
  unsigned int nodes;
  unsigned int before; // edges added one by one first, in both graphs
  unsigned int batch;  // edges of the addEdges call
};

TEST(BulkEdges, BehaveLikeEdgesAddedOneByOne) {
  // Batches of at least a quarter of the node count are linked in bulk,
  // smaller ones edge by edge; edges already there must stay linked too.
  const BulkCase cases[] = {
      {"bulk into an empty graph", 30, 0, 200},
      {"bulk after other edges", 30, 40, 60},
      {"edge by edge after other edges", 400, 40, 60},
      {"a single loop", 1, 0, 1},
      {"nothing", 5, 3, 0},
  };
  for (const BulkCase &c : cases) {
    SCOPED_TRACE(c.name);
    kvrbtest::Random r(c.nodes * 7 + c.batch);
    std::unique_ptr<Graph> bulk = kvr::newGraph(), single = kvr::newGraph();
    bulk->addNodes(c.nodes);
    single->addNodes(c.nodes);
    for (const auto &p : randomPairs(r, c.nodes, c.before)) {
      bulk->addEdge(p.first, p.second);
      single->addEdge(p.first, p.second);
    }
    Pairs batch = randomPairs(r, c.nodes, c.batch);
    bulk->addEdges(batch);
    for (const auto &p : batch)
      single->addEdge(p.first, p.second);
    ASSERT_EQ(kvrbtest::idsOf(bulk->getEdgeIterator()), kvrbtest::idsOf(single->getEdgeIterator()));

    std::vector<node> order = kvrbtest::collect(single->getNodeIterator());
    r.shuffle(order);
    for (node n : order) {
      bulk->delNode(n);
      single->delNode(n);
      ASSERT_EQ(kvrbtest::idsOf(bulk->getEdgeIterator()), kvrbtest::idsOf(single->getEdgeIterator())) << "after deleting node " << n.id;
    }
  }
}

TEST(BulkEdges, InASubgraphTheEndsJoinItAndItsAncestors) {
  std::unique_ptr<Graph> g = kvr::newGraph();
  std::vector<node> n = g->addNodes(4);
  Graph *sg = g->addSubGraph();
  Graph *inner = sg->addSubGraph();
  inner->addEdges({{n[2], n[0]}, {n[0], n[0]}});
  EXPECT_EQ(kvrbtest::collect(inner->getNodeIterator()), (std::vector<node>{n[2], n[0]}));
  EXPECT_EQ(kvrbtest::collect(sg->getNodeIterator()), (std::vector<node>{n[2], n[0]}));
  EXPECT_EQ(kvrbtest::idsOf(inner->getEdgeIterator()), (std::vector<unsigned int>{0, 1}));
  EXPECT_EQ(kvrbtest::idsOf(sg->getEdgeIterator()), (std::vector<unsigned int>{0, 1}));
  EXPECT_EQ(kvrbtest::idsOf(g->getEdgeIterator()), (std::vector<unsigned int>{0, 1}));
  EXPECT_EQ(g->source(edge(0)), n[2]);
}

TEST(BulkEdges, AnEndOutsideTheHierarchyAddsNothing) {
  std::unique_ptr<Graph> g = kvr::newGraph();
  std::vector<node> n = g->addNodes(2);
  EXPECT_THROW(g->addEdges({{n[0], n[1]}, {n[1], node(9)}}), std::invalid_argument);
  EXPECT_EQ(g->edgeCount(), 0u);
  EXPECT_EQ(g->addEdge(n[0], n[1]), edge(0));
}

} // namespace
