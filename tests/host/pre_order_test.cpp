//===- pre_order_test.cpp - the hierarchy walked parents first -------------===//
#include "PreOrder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

using kvr::Graph;

TEST(PreOrder, EachGraphComesBeforeItsSubgraphsChildrenInCreationOrder) {
  const struct {
    const char *what;
    // Subgraphs in creation order, each by the creation index of its
    // parent (-1 the root); graph k gets id k + 1.
    std::vector<int> parents;
    std::vector<unsigned int> ids; // the walk's order
    std::vector<std::size_t> parentAt, ends;
  } cases[] = {
      {"the root alone", {}, {0}, {0}, {1}},
      {"siblings", {-1, -1, -1}, {0, 1, 2, 3}, {0, 0, 0, 0}, {4, 2, 3, 4}},
      {"a chain", {-1, 0, 1}, {0, 1, 2, 3}, {0, 0, 1, 2}, {4, 4, 4, 4}},
      {"a grandchild made after the second child", {-1, -1, 0}, {0, 1, 3, 2}, {0, 0, 1, 0}, {4, 3, 3, 4}},
      {"two subtrees", {-1, 0, -1, 2, 2, 0}, {0, 1, 2, 6, 3, 4, 5}, {0, 0, 1, 1, 0, 4, 4}, {7, 4, 3, 4, 7, 6, 7}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Graph> root = kvr::newGraph();
    std::vector<Graph *> made;
    for (int p : c.parents)
      made.push_back((p < 0 ? root.get() : made[static_cast<std::size_t>(p)])->addSubGraph());
    std::vector<unsigned int> ids;
    std::vector<std::size_t> parentAt;
    kvr::walkPreOrder(*root, [&](Graph &g, std::size_t parent) {
      ids.push_back(g.getId());
      parentAt.push_back(parent);
    });
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(parentAt, c.parentAt);
    EXPECT_EQ(kvr::subtreeEnds(parentAt), c.ends);

    // From a subgraph: its own subtree alone, itself first.
    if (!made.empty()) {
      std::vector<unsigned int> below;
      const Graph &top = *made[0];
      kvr::walkPreOrder(top, [&](const Graph &g, std::size_t) { below.push_back(g.getId()); });
      const std::size_t at = 1; // made[0] is always the root's first child here
      EXPECT_EQ(below, std::vector<unsigned int>(c.ids.begin() + at, c.ids.begin() + c.ends[at]));
    }
  }
}

TEST(PreOrder, AChainOfAnyDepthIsWalked) {
  constexpr std::size_t DEPTH = 200000;
  std::unique_ptr<Graph> root = kvr::newGraph();
  Graph *g = root.get();
  for (std::size_t i = 0; i < DEPTH; ++i)
    g = g->addSubGraph();
  std::vector<std::size_t> parents;
  kvr::walkPreOrder(*root, [&](Graph &, std::size_t parent) { parents.push_back(parent); });
  ASSERT_EQ(parents.size(), DEPTH + 1);
  EXPECT_EQ(parents.back(), DEPTH - 1);
  EXPECT_EQ(kvr::subtreeEnds(parents).front(), DEPTH + 1);
}

} // namespace
