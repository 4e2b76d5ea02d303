//===- graph_test.cpp - the graph hierarchy of kavro-core ------------------===//
#include "Graph.h"
#include "IteratorWalk.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace kvr;

namespace {

/// The ids an iterator yields, walked by single steps and batches in
/// turn; takes the iterator over.
template <typename T> std::vector<unsigned int> ids(Iterator<T> *it) {
  std::vector<unsigned int> out;
  for (T x : kvrbtest::walkMixed(it))
    out.push_back(x.id);
  return out;
}

std::vector<unsigned int> nodeIds(const Graph *g) { return ids(g->getNodeIterator()); }
std::vector<unsigned int> edgeIds(const Graph *g) { return ids(g->getEdgeIterator()); }

/// The maximal runs of consecutive ids in `ids`, in order.
std::vector<std::pair<unsigned int, unsigned int>> runsOf(const std::vector<unsigned int> &ids) {
  std::vector<std::pair<unsigned int, unsigned int>> runs;
  for (unsigned int id : ids)
    if (!runs.empty() && runs.back().first + runs.back().second == id)
      ++runs.back().second;
    else
      runs.emplace_back(id, 1);
  return runs;
}

/// What a run iterator yields, as (first, count) pairs; for a graph that
/// holds its members one by one (no run iterator), the runs of `members`.
std::vector<std::pair<unsigned int, unsigned int>> runs(Iterator<IdRun> *it, const std::vector<unsigned int> &members) {
  if (it == nullptr)
    return runsOf(members);
  std::vector<std::pair<unsigned int, unsigned int>> out;
  for (IdRun r : kvrbtest::walkMixed(it))
    out.emplace_back(r.first, r.count);
  return out;
}
std::vector<std::pair<unsigned int, unsigned int>> nodeRuns(const Graph *g) {
  return runs(g->getNodeRunIterator(), nodeIds(g));
}
std::vector<std::pair<unsigned int, unsigned int>> edgeRuns(const Graph *g) {
  return runs(g->getEdgeRunIterator(), edgeIds(g));
}

std::vector<Graph *> children(const Graph *g) { return kvrbtest::walkMixed(g->getChildGraphs()); }

/// A small deterministic generator, so the op sequences are reproducible.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

} // namespace

// ---- Elements of the root ----------------------------------------------------

TEST(GraphElements, IdsAreNeverReusedAndIterationKeepsInsertionOrder) {
  std::unique_ptr<Graph> g = newGraph();
  std::vector<node> n = g->addNodes(5);
  ASSERT_EQ(5u, n.size());
  for (unsigned int i = 0; i < 5; ++i)
    EXPECT_EQ(i, n[i].id);
  edge e0 = g->addEdge(n[0], n[2]);
  edge e1 = g->addEdge(n[2], n[4]);
  edge e2 = g->addEdge(n[4], n[1]);

  g->delNode(n[1]); // takes e2 along
  g->delNode(n[3]);
  node n5 = g->addNode();
  edge e3 = g->addEdge(n5, n[0]);

  EXPECT_EQ(5u, n5.id);
  EXPECT_EQ(3u, e3.id);
  EXPECT_EQ((std::vector<unsigned int>{0, 2, 4, 5}), nodeIds(g.get()));
  EXPECT_EQ((std::vector<unsigned int>{e0.id, e1.id, e3.id}), edgeIds(g.get()));
  EXPECT_EQ(4u, g->nodeCount());
  EXPECT_EQ(3u, g->edgeCount());
  EXPECT_FALSE(g->isElement(e2));
  EXPECT_EQ(n[2], g->source(e1));
  EXPECT_EQ(n[4], g->target(e1));
  EXPECT_EQ(std::make_pair(n5, n[0]), g->getEdgeEnds(e3));
}

// Deleting edges, then nodes in a scrambled order, with loops and parallel
// edges, must leave exactly the edges whose two ends survive, with their ends
// intact.
TEST(GraphElements, DeletingNodesDeletesExactlyTheirEdges) {
  std::unique_ptr<Graph> g = newGraph();
  std::vector<node> n = g->addNodes(12);
  struct Planned {
    edge e;
    node src, tgt;
    bool deleted;
  };
  std::vector<Planned> planned;
  Lcg rng{7};
  for (int i = 0; i < 120; ++i) {
    node s = n[rng.next(12)], t = n[rng.next(12)];
    planned.push_back({g->addEdge(s, t), s, t, false});
  }
  std::vector<bool> alive(12, true);
  for (std::size_t i = 0; i < planned.size(); i += 4) {
    g->delEdge(planned[i].e);
    planned[i].deleted = true;
  }
  for (unsigned int victim : {5u, 0u, 11u, 3u, 7u, 1u}) {
    SCOPED_TRACE(testing::Message() << "after deleting node " << victim);
    g->delNode(n[victim]);
    alive[victim] = false;
    std::vector<unsigned int> expected;
    for (const Planned &p : planned)
      if (!p.deleted && alive[p.src.id] && alive[p.tgt.id])
        expected.push_back(p.e.id);
    ASSERT_EQ(expected, edgeIds(g.get()));
    for (const Planned &p : planned) {
      if (g->isElement(p.e)) {
        ASSERT_EQ(std::make_pair(p.src, p.tgt), g->getEdgeEnds(p.e));
      }
    }
  }
  for (unsigned int i = 0; i < 12; ++i)
    g->delNode(n[i]);
  EXPECT_EQ(0u, g->edgeCount());
  EXPECT_EQ(0u, g->nodeCount());
}

// Random adds and removals of the same ids on a subgraph, against a plain
// list: each element is yielded once, a re-added one comes last, and the
// sweeping of removed entries never changes the order.
TEST(GraphElements, MembershipMatchesAListModelUnderAddsAndRemovals) {
  std::unique_ptr<Graph> g = newGraph();
  std::vector<node> n = g->addNodes(40);
  Graph *sub = g->addSubGraph();
  std::vector<unsigned int> model;
  Lcg rng{42};
  for (int step = 0; step < 3000; ++step) {
    node x = n[rng.next(40)];
    auto pos = std::find(model.begin(), model.end(), x.id);
    if (rng.next(3) != 0 && pos == model.end()) {
      sub->addNode(x);
      model.push_back(x.id);
    } else {
      sub->delNode(x);
      if (pos != model.end())
        model.erase(pos);
    }
    g->assertInvariants();
    ASSERT_EQ(model, nodeIds(sub)) << "at step " << step;
    ASSERT_EQ(runsOf(model), nodeRuns(sub)) << "at step " << step;
    ASSERT_EQ(model.size(), sub->nodeCount());
  }
  EXPECT_EQ(40u, g->nodeCount());
}

// Bulk additions are kept lazily (no incidence lists until a deletion, no
// order entries for a run of fresh ids). Mixed with single additions,
// deletions from the root and from a subgraph, and re-additions, they must
// behave as plain lists do.
TEST(GraphElements, BulkAdditionsMixedWithDeletionsMatchAListModel) {
  std::unique_ptr<Graph> g = newGraph();
  Graph *sub = g->addSubGraph();
  struct Model {
    std::vector<unsigned int> nodes, edges;
  } inRoot, inSub;
  std::vector<std::pair<node, node>> ends; // by edge id
  auto has = [](const std::vector<unsigned int> &v, unsigned int id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  auto addTo = [&](Model &m, unsigned int e) {
    for (node end : {ends[e].first, ends[e].second})
      if (!has(m.nodes, end.id))
        m.nodes.push_back(end.id);
    if (!has(m.edges, e))
      m.edges.push_back(e);
  };
  auto dropNode = [&](Model &m, unsigned int n) {
    m.nodes.erase(std::remove(m.nodes.begin(), m.nodes.end(), n), m.nodes.end());
    m.edges.erase(std::remove_if(m.edges.begin(), m.edges.end(),
                                 [&](unsigned int e) { return ends[e].first.id == n || ends[e].second.id == n; }),
                  m.edges.end());
  };
  auto pick = [](Lcg &rng, const std::vector<unsigned int> &v) { return v[rng.next(static_cast<std::uint32_t>(v.size()))]; };
  Lcg rng{99};
  for (int step = 0; step < 800; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const bool viaSub = rng.next(2) == 0;
    Graph *target = viaSub ? sub : g.get();
    Model &own = viaSub ? inSub : inRoot;
    switch (rng.next(6)) {
    case 0:
      for (node n : target->addNodes(rng.next(5))) {
        inRoot.nodes.push_back(n.id);
        if (viaSub)
          inSub.nodes.push_back(n.id);
      }
      break;
    case 1:
    case 2: {
      if (inRoot.nodes.empty())
        break;
      std::vector<std::pair<node, node>> batch(rng.next(2) == 0 ? 1 : rng.next(12));
      for (std::pair<node, node> &p : batch)
        p = std::make_pair(node(pick(rng, inRoot.nodes)), node(pick(rng, inRoot.nodes)));
      if (batch.size() == 1)
        EXPECT_EQ(ends.size(), target->addEdge(batch[0].first, batch[0].second).id);
      else
        target->addEdges(batch);
      for (const std::pair<node, node> &p : batch) {
        ends.push_back(p);
        inRoot.edges.push_back(static_cast<unsigned int>(ends.size() - 1));
        if (viaSub)
          addTo(inSub, static_cast<unsigned int>(ends.size() - 1));
      }
      break;
    }
    case 3:
      if (!own.nodes.empty()) {
        unsigned int n = pick(rng, own.nodes);
        target->delNode(node(n));
        dropNode(own, n);
        dropNode(inSub, n);
      }
      break;
    case 4:
      if (!own.edges.empty()) {
        unsigned int e = pick(rng, own.edges);
        target->delEdge(edge(e));
        own.edges.erase(std::find(own.edges.begin(), own.edges.end(), e));
        inSub.edges.erase(std::remove(inSub.edges.begin(), inSub.edges.end(), e), inSub.edges.end());
      }
      break;
    default:
      if (!inRoot.edges.empty()) {
        unsigned int e = pick(rng, inRoot.edges);
        sub->addEdge(edge(e));
        addTo(inSub, e);
      }
      break;
    }
    g->assertInvariants();
    ASSERT_EQ(inRoot.nodes, nodeIds(g.get()));
    ASSERT_EQ(inRoot.edges, edgeIds(g.get()));
    ASSERT_EQ(inSub.nodes, nodeIds(sub));
    ASSERT_EQ(inSub.edges, edgeIds(sub));
    ASSERT_EQ(runsOf(inSub.nodes), nodeRuns(sub));
    ASSERT_EQ(runsOf(inRoot.edges), edgeRuns(g.get()));
    ASSERT_EQ(inRoot.edges.size(), g->edgeCount());
    ASSERT_EQ(inSub.nodes.size(), sub->nodeCount());
  }
  for (unsigned int e : inRoot.edges)
    EXPECT_EQ(ends[e], g->getEdgeEnds(edge(e)));
  // The batch form gives the same ends.
  std::vector<edge> live;
  for (unsigned int e : inRoot.edges)
    live.push_back(edge(e));
  std::vector<std::pair<node, node>> batch(live.size());
  g->getEdgeEnds(live.data(), live.size(), batch.data());
  for (std::size_t k = 0; k < live.size(); ++k)
    EXPECT_EQ(ends[live[k].id], batch[k]);
}

// Runs and single additions of ids spread over a large range, with
// removals, on a subgraph and its child, against plain lists. The spread
// takes the member sets through both of their stores (sparse while few ids
// lie far apart, dense once they fill their range) and back.
TEST(GraphElements, RunsAndSparseIdsMatchAListModel) {
  constexpr unsigned int NODES = 1 << 16;
  std::unique_ptr<Graph> g = newGraph();
  g->addNodes(NODES);
  Graph *sub = g->addSubGraph();
  Graph *child = sub->addSubGraph();
  // The members in order, and a mark per id for quick lookups.
  struct Model {
    std::vector<unsigned int> order;
    std::vector<bool> in = std::vector<bool>(NODES);
    bool add(unsigned int id) {
      if (in[id])
        return false;
      in[id] = true;
      order.push_back(id);
      return true;
    }
    void drop(unsigned int id) {
      if (!in[id])
        return;
      in[id] = false;
      order.erase(std::find(order.begin(), order.end(), id));
    }
  } inSub, inChild;
  Lcg rng{7};
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const bool toChild = rng.next(3) == 0;
    Graph *target = toChild ? child : sub;
    Model &own = toChild ? inChild : inSub;
    const unsigned int op = rng.next(4);
    if (op <= 1) {
      // A few runs, short or long, that may overlap each other and members;
      // or a single id.
      std::vector<IdRun> runs(op == 0 ? 1 + rng.next(3) : 1);
      for (IdRun &r : runs) {
        r.count = op == 1 ? 1 : rng.next(2) == 0 ? 1 + rng.next(4) : rng.next(1500);
        r.first = rng.next(NODES - r.count);
      }
      std::size_t fresh = 0;
      for (const IdRun &r : runs)
        for (unsigned int id = r.first; id < r.first + r.count; ++id) {
          fresh += own.add(id) ? 1 : 0;
          inSub.add(id);
        }
      if (op == 1)
        target->addNode(node(runs[0].first));
      else
        EXPECT_EQ(fresh, target->addNodeRuns(runs.data(), runs.size()));
    } else {
      // Removals of members, so that dead entries pile up and get swept.
      for (int k = 0; k < 40 && !own.order.empty(); ++k) {
        const unsigned int id = own.order[rng.next(static_cast<std::uint32_t>(own.order.size()))];
        target->delNode(node(id));
        own.drop(id);
        inChild.drop(id);
      }
    }
    g->assertInvariants();
    ASSERT_EQ(inSub.order, nodeIds(sub));
    ASSERT_EQ(inChild.order, nodeIds(child));
    ASSERT_EQ(runsOf(inSub.order), nodeRuns(sub));
    IdRun all{0, NODES};
    ASSERT_EQ(inSub.order.size(), sub->countNodes(&all, 1));
    // Either store costs at most 16 bytes an id it has an entry for (at
    // most twice the members, or a small window's 256 bytes), and the order
    // 4 bytes an entry with room to grow twofold.
    const std::size_t entries = 2 * inSub.order.size() + 1;
    ASSERT_LE(sub->membershipBytes(), 16 * entries + 256 + 8 * entries);
  }
}

// What one subgraph's memberships cost for a few shapes of member set in a
// hierarchy of a million nodes and edges.
TEST(GraphElements, MembershipMemoryFollowsTheMembers) {
  constexpr unsigned int N = 1000000;
  std::unique_ptr<Graph> g = newGraph();
  g->addNodes(N);
  std::vector<std::pair<node, node>> ends;
  for (unsigned int k = 0; k < N; ++k)
    ends.emplace_back(node(k), node((k * 7919u) % N));
  g->addEdges(std::move(ends));
  struct Shape {
    const char *name;
    std::vector<IdRun> nodes;
    std::size_t members;
  };
  const std::vector<Shape> shapes = {
      {"the last node alone", {{N - 1, 1}}, 1},
      {"100 nodes spread over the range", {}, 100},
      {"a block of 100000 nodes", {{400000, 100000}}, 100000},
      {"every node", {{0, N}}, N},
  };
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(shape.name);
    Graph *sg = g->addSubGraph();
    std::vector<IdRun> runs = shape.nodes;
    if (runs.empty())
      for (unsigned int k = 0; k < shape.members; ++k)
        runs.push_back(IdRun{k * (N / 100) + 17, 1});
    EXPECT_EQ(shape.members, sg->addNodeRuns(runs.data(), runs.size()));
    // Edge k starts at node k, a member; its other end comes with it.
    IdRun edges{runs.back().first, 1};
    sg->addEdgeRuns(&edges, 1);
    EXPECT_TRUE(sg->isElement(edge(runs.back().first)));
    EXPECT_LE(sg->membershipBytes(), 20 * (shape.members + 2) + 512);
    g->delSubGraph(sg);
  }
}

// Member sets that arrive as ascending runs are kept as the runs alone, in
// bytes per run, whatever the members; anything else is kept explicitly.
// Either way membership, counts, order and the run walk stay exact.
TEST(GraphElements, AscendingRunsCostBytesPerRun) {
  // The runs alone are a shortcut.
  FastPathsScope shortcuts(true);
  constexpr unsigned int N = 1 << 20;
  struct Shape {
    const char *name;
    std::vector<IdRun> added;  // one addNodeRuns call per run, in order
    bool removeFirst;          // then the first member is removed
    bool asRuns;               // the subgraph keeps the runs alone
    std::size_t maxBytes;      // what the subgraph may hold for them
  };
  const std::vector<Shape> shapes = {
      {"one long run", {{1000, N - 2000}}, false, true, 64},
      {"two runs apart", {{0, 1000}, {5000, 100000}}, false, true, 64},
      {"runs that touch make one", {{10, 100}, {110, 100}, {210, 5}}, false, true, 64},
      {"a run overlapping the last one", {{10, 100}, {50, 200}}, false, true, 64},
      {"a run below the last one", {{5000, 100}, {10, 100}}, false, false, 20 * 200 + 512},
      {"many short runs", {}, false, false, 20 * 400 + 512},
      {"a removal", {{0, 300}}, true, false, 20 * 300 + 512},
  };
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::unique_ptr<Graph> g = newGraph();
    g->addNodes(N);
    Graph *sg = g->addSubGraph();
    std::vector<IdRun> added = shape.added;
    if (added.empty())
      for (unsigned int k = 0; k < 400; ++k)
        added.push_back(IdRun{3 * k, 1});
    std::vector<unsigned int> model;
    std::vector<bool> in(N);
    for (const IdRun &r : added) {
      std::size_t fresh = 0;
      for (unsigned int id = r.first; id < r.first + r.count; ++id)
        if (!in[id]) {
          in[id] = true;
          model.push_back(id);
          ++fresh;
        }
      EXPECT_EQ(fresh, sg->addNodeRuns(&r, 1));
      g->assertInvariants();
    }
    if (shape.removeFirst) {
      sg->delNode(node(model.front()));
      in[model.front()] = false;
      model.erase(model.begin());
    }
    EXPECT_EQ(model, nodeIds(sg));
    std::unique_ptr<Iterator<IdRun>> walk(sg->getNodeRunIterator());
    EXPECT_EQ(shape.asRuns, walk != nullptr);
    EXPECT_EQ(runsOf(model), runs(walk.release(), model));
    EXPECT_EQ(model.size(), sg->nodeCount());
    EXPECT_LE(sg->membershipBytes(), shape.maxBytes);
    for (unsigned int probe : {0u, 9u, 10u, 109u, 110u, 999u, 1000u, 4999u, 5000u, N - 1001, N - 1000, N - 1})
      EXPECT_EQ(bool(in[probe]), sg->isElement(node(probe))) << probe;
    const IdRun window{100, 5000};
    const std::size_t inWindow =
        std::count_if(model.begin(), model.end(), [](unsigned int id) { return id >= 100 && id < 5100; });
    EXPECT_EQ(inWindow, sg->countNodes(&window, 1));
  }
}

// Long runs of edges added to a subgraph that keeps its nodes as runs are
// checked a block of edges at a time; each end the subgraph lacks is still
// added, in edge order, as the one-edge-at-a-time addition would.
TEST(GraphElements, EdgeRunsAddTheMissingEndsInOrder) {
  constexpr unsigned int NODES = 20000, EDGES = 10000;
  struct Case {
    const char *name;
    unsigned int strangerEdge;  // edge whose target lies outside the subgraph's nodes; EDGES for none
    unsigned int deletedEdge;   // edge deleted before, left out of the runs; EDGES for none
  } cases[] = {
      {"every end inside", EDGES, EDGES},
      {"an end outside within a block", 5000 + 17, EDGES},
      {"an end outside at a block's start", 4096, EDGES},
      {"a deleted edge inside a block", EDGES, 3000 + 5},
      {"both", 8191, 70},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Graph> g = newGraph();
    g->addNodes(NODES);
    // Edge k joins nodes k and k + 1, inside [0, EDGES]; the stranger goes
    // to a node far above.
    std::vector<std::pair<node, node>> ends;
    for (unsigned int k = 0; k < EDGES; ++k)
      ends.emplace_back(node(k), node(k == c.strangerEdge ? NODES - 1 : k + 1));
    g->addEdges(std::move(ends));
    if (c.deletedEdge != EDGES)
      g->delEdge(edge(c.deletedEdge));
    Graph *sg = g->addSubGraph();
    const IdRun nodes{0, EDGES + 1};
    sg->addNodeRuns(&nodes, 1);
    std::vector<IdRun> runs;
    if (c.deletedEdge == EDGES) {
      runs.push_back({0, EDGES});
    } else {
      runs.push_back({0, c.deletedEdge});
      runs.push_back({c.deletedEdge + 1, EDGES - c.deletedEdge - 1});
    }
    EXPECT_EQ(EDGES - (c.deletedEdge != EDGES ? 1 : 0), sg->addEdgeRuns(runs.data(), runs.size()));
    std::vector<unsigned int> expectNodes, expectEdges;
    for (unsigned int k = 0; k <= EDGES; ++k)
      expectNodes.push_back(k);
    if (c.strangerEdge != EDGES && c.strangerEdge != c.deletedEdge)
      expectNodes.push_back(NODES - 1);
    for (unsigned int k = 0; k < EDGES; ++k)
      if (k != c.deletedEdge)
        expectEdges.push_back(k);
    EXPECT_EQ(expectNodes, nodeIds(sg));
    EXPECT_EQ(expectEdges, edgeIds(sg));
  }
}

// A bulk addition checks every end against the nodes of the hierarchy,
// deleted ones and ones never made included, and adds nothing when one
// fails.
TEST(GraphElements, BulkEdgesNamingAStrangerAddNothing) {
  std::unique_ptr<Graph> g = newGraph();
  std::vector<node> n = g->addNodes(3);
  EXPECT_THROW(g->addEdges({{n[0], n[1]}, {n[2], node(3)}}), std::invalid_argument);
  g->delNode(n[1]);
  EXPECT_THROW(g->addEdges({{n[0], n[2]}, {n[2], n[1]}}), std::invalid_argument);
  EXPECT_EQ(0u, g->edgeCount());
  g->addEdges({{n[0], n[2]}, {n[2], n[2]}});
  EXPECT_EQ((std::vector<unsigned int>{0, 1}), edgeIds(g.get()));
  g->delNode(n[2]);
  EXPECT_EQ(0u, g->edgeCount());
  EXPECT_EQ((std::vector<unsigned int>{0}), nodeIds(g.get()));
}

// A root without edges takes the moved vector over; what it holds afterwards
// must be what the copying form gives, deletions included.
TEST(GraphElements, MovedBulkEdgesBehaveLikeCopiedOnes) {
  const std::vector<std::pair<node, node>> ends = {
      {node(0), node(1)}, {node(1), node(1)}, {node(2), node(0)}, {node(0), node(1)}};
  std::unique_ptr<Graph> copied = newGraph(), moved = newGraph();
  copied->addNodes(3);
  moved->addNodes(3);
  copied->addEdges(ends);
  moved->addEdges(std::vector<std::pair<node, node>>(ends));
  for (Graph *g : {copied.get(), moved.get()}) {
    g->delNode(node(1));
    EXPECT_EQ((std::vector<unsigned int>{2}), edgeIds(g));
    EXPECT_EQ(ends[2], g->getEdgeEnds(edge(2)));
    g->addEdges(std::vector<std::pair<node, node>>{{node(2), node(2)}});
    EXPECT_EQ((std::vector<unsigned int>{2, 4}), edgeIds(g));
  }
}

// ---- Subgraphs -----------------------------------------------------------------

class GraphHierarchy : public testing::Test {
protected:
  // root -> a -> b, and root -> c.
  GraphHierarchy()
      : root(newGraph()), a(root->addSubGraph()), b(a->addSubGraph()), c(root->addSubGraph()) {}
  std::unique_ptr<Graph> root;
  Graph *a, *b, *c;
};

TEST_F(GraphHierarchy, AdditionsReachEveryAncestor) {
  node inB = b->addNode();
  node inA = a->addNode();
  node inRoot = root->addNode();
  node other = root->addNode();
  edge fromB = b->addEdge(inRoot, inB); // inRoot joins a and b first
  edge inRootOnly = root->addEdge(other, inA);
  b->addEdge(inRootOnly); // brings other and inA down to b

  EXPECT_EQ((std::vector<unsigned int>{inB.id, inA.id, inRoot.id, other.id}), nodeIds(root.get()));
  EXPECT_EQ((std::vector<unsigned int>{inB.id, inA.id, inRoot.id, other.id}), nodeIds(a));
  EXPECT_EQ((std::vector<unsigned int>{inB.id, inRoot.id, other.id, inA.id}), nodeIds(b));
  EXPECT_EQ((std::vector<unsigned int>{fromB.id, inRootOnly.id}), edgeIds(a));
  EXPECT_EQ((std::vector<unsigned int>{fromB.id, inRootOnly.id}), edgeIds(b));
  EXPECT_EQ(0u, c->nodeCount());
  EXPECT_EQ(std::make_pair(inRoot, inB), b->getEdgeEnds(fromB));

  EXPECT_THROW(b->addNode(node(99)), std::invalid_argument);
  EXPECT_THROW(b->addEdge(edge(99)), std::invalid_argument);
  EXPECT_THROW(b->addEdge(inB, node(99)), std::invalid_argument);
}

TEST_F(GraphHierarchy, RemovalsReachEveryDescendant) {
  node x = b->addNode(), y = b->addNode();
  c->addNode(x);
  edge xy = b->addEdge(x, y);
  edge yy = b->addEdge(y, y);

  a->delNode(x);
  for (Graph *g : {a, b}) {
    EXPECT_FALSE(g->isElement(x));
    EXPECT_FALSE(g->isElement(xy));
    EXPECT_TRUE(g->isElement(y));
  }
  EXPECT_TRUE(root->isElement(x));
  EXPECT_TRUE(root->isElement(xy));
  EXPECT_TRUE(c->isElement(x));

  a->delEdge(yy);
  EXPECT_FALSE(b->isElement(yy));
  EXPECT_TRUE(root->isElement(yy));

  root->delNode(y);
  EXPECT_FALSE(root->isElement(xy));
  EXPECT_FALSE(root->isElement(yy));
  EXPECT_EQ((std::vector<unsigned int>{x.id}), nodeIds(root.get()));
  EXPECT_EQ(0u, b->nodeCount());
}

TEST_F(GraphHierarchy, ChildrenIdsAndLookup) {
  Graph *d = root->addSubGraph();
  EXPECT_EQ((std::vector<Graph *>{a, c, d}), children(root.get()));
  EXPECT_EQ((std::vector<unsigned int>{0, 1, 2, 3, 4}),
            (std::vector<unsigned int>{root->getId(), a->getId(), b->getId(), c->getId(), d->getId()}));
  EXPECT_EQ(root.get(), root->getParentGraph());
  EXPECT_EQ(a, b->getParentGraph());
  EXPECT_EQ(root.get(), b->getRootGraph());

  EXPECT_EQ(b, root->getDescendantGraph(b->getId()));
  EXPECT_EQ(b, a->getDescendantGraph(b->getId()));
  EXPECT_EQ(a, a->getDescendantGraph(a->getId()));
  EXPECT_EQ(nullptr, a->getDescendantGraph(c->getId()));
  EXPECT_EQ(nullptr, b->getDescendantGraph(a->getId()));
  EXPECT_EQ(nullptr, root->getDescendantGraph(77));
}

TEST_F(GraphHierarchy, ChosenIdsAreRefusedWhenTakenAndMoveTheCounter) {
  Graph *ten = b->addSubGraph(10);
  EXPECT_EQ(10u, ten->getId());
  EXPECT_EQ(11u, c->addSubGraph()->getId());
  EXPECT_EQ(6u, root->addSubGraph(6)->getId()); // free, below the counter
  EXPECT_EQ(12u, a->addSubGraph()->getId());
  for (unsigned int taken : {0u, 2u, 6u, 10u, 11u}) {
    SCOPED_TRACE(testing::Message() << "id " << taken);
    EXPECT_THROW(c->addSubGraph(taken), std::invalid_argument);
  }
  // INVALID_ID means "no graph" in a graph-valued property's binary form.
  EXPECT_THROW(c->addSubGraph(INVALID_ID), std::invalid_argument);
  EXPECT_EQ(1u, c->numberOfSubGraphs());

  b->delSubGraph(ten);
  EXPECT_EQ(13u, root->addSubGraph()->getId());
}

// ---- Properties ----------------------------------------------------------------

TEST_F(GraphHierarchy, PropertiesAreLocalUniqueAndVisibleFromBelow) {
  PropertyInterface *w = root->addLocalProperty("w", IntegerProperty::propertyTypename);
  PropertyInterface *label = a->addLocalProperty("label", StringProperty::propertyTypename);
  PropertyInterface *aw = a->addLocalProperty("w", DoubleProperty::propertyTypename);
  a->addLocalProperty("size", SizeProperty::propertyTypename);

  EXPECT_THROW(a->addLocalProperty("label", IntegerProperty::propertyTypename), std::invalid_argument);
  EXPECT_THROW(a->addLocalProperty("z", "no such type"), std::invalid_argument);
  EXPECT_THROW(a->getLocalProperty<IntegerProperty>("label"), std::invalid_argument);
  EXPECT_EQ(label, a->getLocalProperty<StringProperty>("label"));

  EXPECT_EQ(aw, b->getProperty("w"));
  EXPECT_EQ(w, c->getProperty("w"));
  EXPECT_EQ(label, b->getProperty("label"));
  EXPECT_EQ(nullptr, b->getLocalProperty("label"));
  EXPECT_EQ(nullptr, c->getProperty("label"));

  a->delLocalProperty("w");
  EXPECT_EQ(w, b->getProperty("w"));
  std::unique_ptr<Iterator<PropertyInterface *>> it(a->getLocalPropertyIterator());
  std::vector<std::string> names;
  while (it->hasNext())
    names.push_back(it->next()->getName());
  EXPECT_EQ((std::vector<std::string>{"label", "size"}), names);
}

TEST_F(GraphHierarchy, ValuesAreDroppedWhenElementsLeaveTheGraph) {
  node x = b->addNode(), y = b->addNode();
  edge xy = b->addEdge(x, y);
  auto *inRoot = root->getLocalProperty<IntegerProperty>("w");
  auto *inA = a->getLocalProperty<IntegerProperty>("w");
  auto *inB = b->getLocalProperty<IntegerProperty>("w");
  for (IntegerProperty *p : {inRoot, inA, inB}) {
    p->setNodeValue(x, 5);
    p->setEdgeValue(xy, 6);
  }

  a->delNode(x); // leaves a and b, with xy
  for (IntegerProperty *p : {inA, inB}) {
    EXPECT_EQ(0u, p->numberOfNonDefaultValuatedNodes());
    EXPECT_EQ(0u, p->numberOfNonDefaultValuatedEdges());
  }
  EXPECT_EQ(5, inRoot->getNodeValue(x));
  EXPECT_EQ(6, inRoot->getEdgeValue(xy));

  a->addEdge(xy); // back, without its old values
  EXPECT_EQ(0, inA->getNodeValue(x));
  EXPECT_EQ(0, inA->getEdgeValue(xy));

  root->delNode(x);
  EXPECT_EQ(0u, inRoot->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ(0u, inRoot->numberOfNonDefaultValuatedEdges());
}

TEST_F(GraphHierarchy, DeletingASubgraphResetsTheValuesNamingIt) {
  node m1 = root->addNode(), m2 = root->addNode(), m3 = root->addNode();
  auto *meta = root->getLocalProperty<GraphProperty>("meta");
  meta->setNodeValue(m1, b);
  meta->setNodeValue(m2, c);
  meta->setNodeValue(m3, a);
  // Graph-valued properties that die before the subgraph: one deleted, one
  // inside the doomed subtree. Neither may be touched afterwards.
  c->addNode(m1);
  c->getLocalProperty<GraphProperty>("gone")->setNodeValue(m1, b);
  c->delLocalProperty("gone");
  b->addNode(m2);
  b->getLocalProperty<GraphProperty>("inside")->setNodeValue(m2, a);

  unsigned int bId = b->getId();
  root->delSubGraph(a);
  EXPECT_EQ(nullptr, meta->getNodeValue(m1));
  EXPECT_EQ(c, meta->getNodeValue(m2));
  EXPECT_EQ(nullptr, meta->getNodeValue(m3));
  EXPECT_EQ(1u, meta->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ((std::vector<Graph *>{c}), children(root.get()));
  EXPECT_EQ(nullptr, root->getDescendantGraph(bId));

  root->delSubGraph(c);
  EXPECT_EQ(0u, meta->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ(4u, root->addSubGraph()->getId());
}

TEST_F(GraphHierarchy, DeletingTheGraphADefaultNamesResetsTheDefaultOnly) {
  node m1 = root->addNode(), m2 = root->addNode();
  auto *meta = root->getLocalProperty<GraphProperty>("meta");
  meta->setAllNodeValue(a);
  meta->setNodeValue(m2, c);

  root->delSubGraph(a);
  EXPECT_EQ(nullptr, meta->getNodeDefaultValue());
  EXPECT_EQ(nullptr, meta->getNodeValue(m1));
  EXPECT_EQ(c, meta->getNodeValue(m2));
  EXPECT_EQ(1u, meta->numberOfNonDefaultValuatedNodes());
}

// ---- Depth -----------------------------------------------------------------------

// Every walk over the hierarchy must be a loop: at this depth a recursive one
// overflows the stack, and does so early under AddressSanitizer.
TEST(GraphDepth, AHundredThousandLevelsBuildSearchAndDie) {
  const unsigned int depth = 100000;
  std::unique_ptr<Graph> root = newGraph();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "deleted with delSubGraph" : "destroyed with the root");
    Graph *deepest = root.get();
    for (unsigned int i = 0; i < depth; ++i)
      deepest = deepest->addSubGraph();
    node n = deepest->addNode();
    Graph *top = children(root.get()).back();
    EXPECT_TRUE(top->isElement(n));
    EXPECT_EQ(deepest, root->getDescendantGraph(deepest->getId()));
    EXPECT_EQ(nullptr, deepest->getDescendantGraph(top->getId()));
    top->delNode(n);
    EXPECT_FALSE(deepest->isElement(n));
    EXPECT_TRUE(root->isElement(n));
    if (round == 0)
      root->delSubGraph(top);
  }
  root.reset();
}
