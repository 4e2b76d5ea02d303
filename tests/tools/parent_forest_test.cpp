//===- parent_forest_test.cpp - groups of nodes that name their parent ----===//
#include "kvrb/ParentForest.h"

#include "FastPaths.h"
#include "PreOrder.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;

/// Nodes named "0", "1", ...; a parent "" for none, "#k" for node k nested
/// (known at once), else the id it names.
struct Source {
  // Indexed by node id, so its length is also the number of nodes that make() creates.
  std::vector<std::string> parents;
  // Source and target node ids. An edge's id is its position here, which is what the expected
  // strings list after the bar.
  std::vector<std::pair<unsigned int, unsigned int>> edges;
};

// Makes only the flat graph, nodes and edges without groups. The parents' contents are left to
// build(), so a test can compare the graph before and after a refusal.
std::unique_ptr<Graph> make(const Source &s) {
  std::unique_ptr<Graph> root = kvr::newGraph();
  root->addNodes(static_cast<unsigned int>(s.parents.size()));
  for (const auto &e : s.edges)
    root->addEdge(node(e.first), node(e.second));
  return root;
}

/// Returns the elements spent.
std::uint64_t build(Graph &root, const Source &s, const kvr::ReadOptions &options = {}) {
  // Hands the parents to a ParentForest the way a reader would: all are recorded first, and names
  // are resolved only in forest.build(). That is why a node may name a parent that comes later.
  kvrb::ParentForest forest;
  for (std::size_t i = 0; i < s.parents.size(); ++i) {
    const std::string &p = s.parents[i];
    if (p.empty())
      continue;
    if (p[0] == '#')
      forest.nest(node(static_cast<unsigned int>(i)), node(static_cast<unsigned int>(std::stoul(p.substr(1)))));
    else
      forest.name(node(static_cast<unsigned int>(i)), p, kvr::Where::atLine(static_cast<std::int64_t>(i) + 1, 1));
  }
  kvr::ReadBudget budget(options);
  forest.build(
      root,
      [&](std::string_view id, node &n) {
        for (std::size_t i = 0; i < s.parents.size(); ++i)
          if (id == std::to_string(i)) {
            n = node(static_cast<unsigned int>(i));
            return true;
          }
        return false;
      },
      budget, kvr::Where::atLine(99, 1));
  return budget.spent();
}

/// Each subgraph in pre-order: "id<parent@holder:nodes|edges".
std::string describe(const Graph &root) {
  // Ids are joined without separators, so the graphs described need single-digit node and edge ids
  // to stay readable. For the chain where 0 names 1 and 1 names 2, "1<0@2:01|0" says that subgraph
  // 1 lies in the root, is held by node 2, and has nodes 0 and 1 and edge 0.
  std::string s;
  // Null when the graph has no holder property, as when no node has a parent; the loop below
  // checks for that.
  const auto *holders = dynamic_cast<const kvr::GraphProperty *>(root.getLocalProperty(kvrb::groups::HOLDER));
  kvr::walkPreOrder(root, [&](const Graph &g, std::size_t) {
    if (&g == &root)
      return;
    s += (s.empty() ? "" : " ") + std::to_string(g.getId()) + "<" + std::to_string(g.getParentGraph()->getId()) + "@";
    // Goes through all the root's nodes rather than stopping at the first match, so a subgraph
    // held by two nodes would show both ids.
    std::unique_ptr<kvr::Iterator<node>> hs(root.getNodeIterator());
    while (hs->hasNext()) {
      const node h = hs->next();
      if (holders != nullptr && holders->getNodeValue(h) == &g)
        s += std::to_string(h.id);
    }
    s += ":";
    std::unique_ptr<kvr::Iterator<node>> ns(g.getNodeIterator());
    while (ns->hasNext())
      s += std::to_string(ns->next().id);
    s += "|";
    std::unique_ptr<kvr::Iterator<edge>> es(g.getEdgeIterator());
    while (es->hasNext())
      s += std::to_string(es->next().id);
  });
  return s;
}

// Builds each hierarchy, then reads it back in two independent ways: the subgraphs themselves
// through describe(), and the parents through GroupForest. A group contains all the descendants of
// its holder, not just its children, and an edge goes into the deepest group that has both its
// ends. In the last case edge 0-2 stays in the root because node 0 is outside its own group, while
// edge 1-2 goes into subgraph 1.
TEST(ParentForest, GroupsBecomeSubgraphsHeldByTheirNodes) {
  const struct {
    const char *what;
    Source source;
    const char *hierarchy;
    std::vector<unsigned int> parents; // GroupForest's, by node; 9 for none
  } cases[] = {
      {"no parents", {{"", ""}, {{0, 1}}}, "", {9, 9}},
      {"a chain named bottom up, parents later", {{"1", "2", ""}, {{0, 1}, {1, 2}, {0, 2}}}, "1<0@2:01|0 2<1@1:0|",
       {1, 2, 9}},
      {"nested and named mixed", {{"", "#0", "1", "#0"}, {{1, 3}, {2, 3}, {0, 2}}}, "1<0@0:123|01 2<1@1:2|",
       {9, 0, 1, 0}},
      {"siblings by their nodes' ids", {{"3", "", "1", ""}, {{0, 2}, {2, 2}}}, "1<0@1:2|1 2<0@3:0|", {3, 9, 1, 9}},
      {"an edge between levels stays in the graph around the group", {{"", "0", "1"}, {{0, 2}, {1, 2}}},
       "1<0@0:12|1 2<1@1:2|", {9, 0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> root = make(c.source);
    build(*root, c.source);
    root->assertInvariants();
    EXPECT_EQ(c.hierarchy, describe(*root));

    const kvrb::GroupForest groups(*root);
    // The parents compared below mean something only if the hierarchy was accepted, so a fault
    // ends the test here.
    ASSERT_EQ("", groups.fault());
    EXPECT_EQ(c.hierarchy[0] != '\0', groups.grouped());
    // 9 stands for the invalid node(), so a case cannot use node 9 as a parent.
    for (unsigned int n = 0; n < c.parents.size(); ++n)
      EXPECT_EQ(c.parents[n] == 9 ? node() : node(c.parents[n]), groups.parent(node(n))) << n;
  }
}

TEST(ParentForest, RefusesWhatIsNoForestMakingNothing) {
  const struct {
    const char *what;
    Source source;
    const char *message;
  } cases[] = {
      {"a parent naming no node", {{"", "7"}, {}}, "line 2, column 1: the parent \"7\" names no node"},
      {"its own parent", {{"0"}, {}}, "line 1, column 1: the node is among its own ancestors: its parents form a cycle"},
      {"a cycle, named at its lowest node", {{"", "3", "1", "2"}, {}},
       "line 2, column 1: the node is among its own ancestors: its parents form a cycle"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> root = make(c.source);
    try {
      build(*root, c.source);
      ADD_FAILURE() << "accepted";
    } catch (const kvr::FormatError &e) {
      EXPECT_STREQ(c.message, e.what());
    }
    // Checked after the catch, on the graph that was refused: neither a subgraph nor the holder
    // property may be left behind.
    EXPECT_EQ(0u, root->numberOfSubGraphs());
    EXPECT_EQ(nullptr, root->getLocalProperty(kvrb::groups::HOLDER));
  }
}

// Uses ParentForest directly, because a Source has room for only one parent per node.
TEST(ParentForest, RefusesANodeNestedInOneParentAndNamingAnother) {
  std::unique_ptr<Graph> root = make({{"", "", ""}, {}});
  kvrb::ParentForest forest;
  forest.nest(node(2), node(0));
  // Node 2 is already nested in node 0. The error takes its position from this call, since nest()
  // is given none.
  forest.name(node(2), "1", kvr::Where::atLine(3, 1));
  kvr::ReadBudget budget{kvr::ReadOptions{}};
  try {
    // The lookup resolves every id to node 1, so the name cannot fail to resolve and the conflict
    // between parents 0 and 1 is all that is left to report.
    forest.build(*root, [](std::string_view, node &n) { return n = node(1), true; }, budget, kvr::Where::atLine(99, 1));
    ADD_FAILURE() << "accepted";
  } catch (const kvr::FormatError &e) {
    EXPECT_STREQ("line 3, column 1: the node has two parents", e.what());
  }
  EXPECT_EQ(0u, root->numberOfSubGraphs());
}

TEST(ParentForest, ChargesTheGraphsAndTheirMembersBeforeMakingThem) {
  // A chain of groups in document order: each subgraph holds one run of
  // nodes, so the shortcuts keep each as its run alone.
  constexpr unsigned int DEPTH = 20000;
  // Node i is nested in node i - 1, so the group of node i holds all later nodes. Counted one by
  // one that is 19999 + 19998 + ... + 1 = 199,990,000 memberships, which is why the cost of a run
  // matters.
  Source chain;
  chain.parents.push_back("");
  for (unsigned int i = 1; i < DEPTH; ++i)
    chain.parents.push_back("#" + std::to_string(i - 1));
  kvr::ReadOptions options;
  // With elementsPerByte at 0, the limit is baseElements alone. It starts far above the need, so
  // the first build only measures the cost.
  options.baseElements = std::uint64_t(1) << 40;
  options.elementsPerByte = 0;
  std::unique_ptr<Graph> root = make(chain);
  const std::uint64_t spent = build(*root, chain, options);
  // The bound of 80,000 holds only when the shortcuts are on; the limit checks below apply either
  // way.
  if (kvr::fastPaths()) {
    EXPECT_GT(4u * DEPTH, spent) << "a run costs one";
  }

  // Tries both sides of the boundary: a budget of exactly the measured cost must be enough, and
  // one element less must be refused with nothing made.
  for (const std::uint64_t limit : {spent, spent - 1}) {
    SCOPED_TRACE(limit);
    options.baseElements = limit;
    std::unique_ptr<Graph> again = make(chain);
    if (limit == spent) {
      build(*again, chain, options);
      // One, though the chain has 19999 groups: only the outermost is a direct child of the root.
      EXPECT_EQ(1u, again->numberOfSubGraphs());
    } else {
      EXPECT_THROW(build(*again, chain, options), kvr::FormatError);
      EXPECT_EQ(0u, again->numberOfSubGraphs());
    }
  }
}

// GroupForest does not throw on a hierarchy it cannot use; it describes the problem through
// fault(). Each shape breaks one rule of a proper forest of groups and leaves the rest of the
// graph ordinary.
TEST(GroupForest, SaysWhyAHierarchyIsNoForestOfGroups) {
  const struct {
    const char *what;
    void (*shape)(Graph &root); // root nodes 0..3, edges 0-1 and 2-3
    const char *fault;
  } cases[] = {
      {"a subgraph no node holds", [](Graph &r) { r.addSubGraph()->addNode(node(1)); }, "subgraph 1 is held by no node"},
      {"siblings sharing a node",
       [](Graph &r) {
         auto *h = r.getLocalProperty<kvr::GraphProperty>(kvrb::groups::HOLDER);
         // The order of creation matters: a gets id 1 and b id 2, and the message names the
         // second.
         Graph *a = r.addSubGraph(), *b = r.addSubGraph();
         a->addNode(node(1));
         b->addNode(node(1));
         h->setNodeValue(node(0), a);
         h->setNodeValue(node(2), b);
       },
       "subgraph 2 shares elements with a subgraph beside it"},
      {"a holder inside its own group",
       [](Graph &r) {
         Graph *a = r.addSubGraph();
         a->addNode(node(0));
         r.getLocalProperty<kvr::GraphProperty>(kvrb::groups::HOLDER)->setNodeValue(node(0), a);
       },
       "the node holding subgraph 1 is not a node of its parent graph alone"},
      {"an edge the deepest graph holding its ends lacks",
       [](Graph &r) {
         // Both ends of edge 2-3 are added but not the edge itself, so subgraph 1 lacks an edge
         // that belongs in it.
         Graph *a = r.addSubGraph();
         a->addNode(node(2));
         a->addNode(node(3));
         r.getLocalProperty<kvr::GraphProperty>(kvrb::groups::HOLDER)->setNodeValue(node(0), a);
       },
       "subgraph 1 holds both ends of an edge it does not hold, or not in the deepest subgraph holding them"},
      {"an empty group", [](Graph &r) {
         r.getLocalProperty<kvr::GraphProperty>(kvrb::groups::HOLDER)->setNodeValue(node(0), r.addSubGraph());
       },
       "subgraph 1 holds no node"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> root = make({{"", "", "", ""}, {{0, 1}, {2, 3}}});
    c.shape(*root);
    EXPECT_EQ(c.fault, kvrb::GroupForest(*root).fault());
  }
}

// The order given ranks siblings and roots, but nesting comes first. Node 4 is listed first yet is
// visited only inside its parent 1, and 1 comes before 0 because the list has them so.
TEST(GroupForest, WalksNodesNestedInTheGivenOrder) {
  // 3 holds 0 and 1 (nested), 1 holds 4; 2 stands alone.
  const Source s{{"3", "3", "", "", "1"}, {}};
  std::unique_ptr<Graph> root = make(s);
  build(*root, s);
  const kvrb::GroupForest groups(*root);
  ASSERT_EQ("", groups.fault());
  std::string walk;
  const std::vector<node> order{node(4), node(2), node(1), node(0), node(3)};
  // The first callback runs on entering a node, the second after all its descendants, so the "<"
  // and ">" marks nest like brackets. Roots have depth 0.
  groups.walkNested(
      order, [&](node n, std::size_t depth) { walk += "<" + std::to_string(n.id) + "@" + std::to_string(depth); },
      [&](node n, std::size_t) { walk += ">" + std::to_string(n.id); });
  EXPECT_EQ("<2@0>2<3@0<1@1<4@2>4>1<0@1>0>3", walk);
}

} // namespace
