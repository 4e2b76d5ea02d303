//===- node_ids_test.cpp - foreign node ids to host nodes -----------------===//
#include "kvrb/NodeIds.h"

#include "kvrb/Identity.h"

#include "FastPaths.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Gives each id of `ids` a node as a reader does: a new one for an id not
/// seen before.
std::vector<unsigned int> nodesOf(kvrb::NodeIds &table, kvr::Graph &g, const std::vector<std::string> &ids) {
  std::vector<unsigned int> out;
  for (const std::string &id : ids) {
    // Looking up before inserting keeps one node for each id: "a", "b", "a" gives 0, 1, 0. Since
    // addNode runs only for an id not found, nodes are numbered by first appearance, which the
    // tests below rely on.
    kvr::node n = table.find(id);
    if (!n.isValid())
      n = table.insert(id, g.addNode());
    out.push_back(n.id);
  }
  return out;
}

TEST(NodeIds, OneNodeAnIdComparedAsText) {
  struct Case {
    const char *what;
    std::vector<std::string> ids;
    // The node expected for each entry of `ids`, in the same order, repeats included.
    std::vector<unsigned int> nodes;
  } cases[] = {
      {"repeats", {"a", "b", "a", "b", "c"}, {0, 1, 0, 1, 2}},
      {"0 and 00 are two", {"0", "00", "0"}, {0, 1, 0}},
      {"beyond 32 bits", {"4294967296", "4294967297", "4294967296"}, {0, 1, 0}},
      {"past a slot's text", {std::string(40, 'x'), std::string(41, 'x'), std::string(40, 'x')}, {0, 1, 0}},
      {"empty id", {"", "a", ""}, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new graph for each case, so that its nodes count from 0 again.
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvrb::NodeIds table;
    EXPECT_EQ(c.nodes, nodesOf(table, *g, c.ids));
  }
}

TEST(NodeIds, ManyIdsAllFoundAfterGrowing) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  kvrb::NodeIds table;
  std::vector<std::string> ids;
  // Odd numbers give names such as "n7". Even ones give digits followed by 0 to 30 letters: 8 % 7
  // * 5 = 5, so 8 becomes "8zzzzz", while 14 stays "14". The table thus holds plain numbers, short
  // texts and long ones together, and no two ids are equal.
  for (int i = 0; i < 100000; ++i)
    ids.push_back(i % 2 ? "n" + std::to_string(i) : std::to_string(i) + std::string(i % 7 * 5, 'z'));
  nodesOf(table, *g, ids);
  EXPECT_EQ(ids.size(), table.size());
  // The ids are all different, so the id at place i was given node i. ASSERT stops at the first
  // mismatch instead of reporting up to 100000 of them.
  for (std::size_t i = 0; i < ids.size(); ++i)
    ASSERT_EQ(i, table.find(ids[i]).id) << ids[i];
  EXPECT_FALSE(table.find("missing").isValid());
}

// One id decides the type for the whole table. "01" would come back from a number as "1", so the
// property has to hold strings, and -2147483649, one below the smallest 32-bit integer, turns it
// into long.
TEST(NodeIds, StoredAsNumbersOnlyWhereEachComesBackAsItWas) {
  struct Case {
    const char *what;
    std::vector<std::string> ids;
    const char *type;
  } cases[] = {
      {"32-bit integers", {"0", "-7", "2147483647"}, "int"},
      {"one beyond 32 bits", {"1", "-2147483649"}, "long"},
      {"a leading zero", {"1", "01"}, "string"},
      {"a plus sign", {"+1"}, "string"},
      {"minus zero", {"-0"}, "string"},
      {"beyond 64 bits", {"1", "99999999999999999999"}, "string"},
      {"names", {"a", "1"}, "string"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Graph> g = kvr::newGraph();
    kvrb::NodeIds table;
    nodesOf(table, *g, c.ids);
    g->addNode(); // no id: keeps the default
    table.store(*g);
    const kvr::PropertyInterface *p = g->getLocalProperty(kvrb::identity::ID);
    // Must hold before going on, as the pointer is used right below.
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.type, p->getPropertyTypeName());
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(c.ids[i], p->getNodeStringValue(table.find(c.ids[i])));
    // The node added without an id came last and no node was removed, so it is the one at
    // nodeCount() - 1.
    EXPECT_EQ(p->getNodeDefaultStringValue(), p->getNodeStringValue(kvr::node(g->nodeCount() - 1)));
  }
}

/// What a table made with the shortcuts `on` or off gives `ids`, found or
/// inserted by text and, where `byValue`, small numbers by value: each id's
/// node, then the ids as stored.
std::vector<std::string> readBack(bool on, bool byValue, const std::vector<std::string> &ids) {
  // Set before the table is made, so that the table works under this setting from its first id on.
  kvr::FastPathsScope scope(on);
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  kvrb::NodeIds table;
  std::vector<std::string> out;
  for (const std::string &id : ids) {
    std::uint32_t v = 0;
    // Ids that are no small numbers, names for example, go by text even where `byValue` is set, so
    // one run can mix both ways of access on the same table.
    const bool number = byValue && kvrb::NodeIds::smallNumber(id, v);
    kvr::node n = number ? table.findNumber(id, v) : table.find(id);
    if (!n.isValid()) {
      // The id the next addNode will give, handed to the table before that node exists. The node
      // is added only if the table took it, which keeps the graph's nodes and the table's ids in
      // step.
      const kvr::node made(g->nodeCount());
      n = number ? table.insertNumber(id, v, made) : table.insert(id, made);
      if (n == made)
        g->addNode();
    }
    out.push_back(std::to_string(n.id));
  }
  table.store(*g);
  const kvr::PropertyInterface *p = g->getLocalProperty(kvrb::identity::ID);
  // Type, stored text and size follow the nodes, so a difference in any of them makes the compared
  // lists unequal.
  out.push_back(p->getPropertyTypeName());
  for (unsigned int i = 0; i < g->nodeCount(); ++i)
    out.push_back(p->getNodeStringValue(kvr::node(i)));
  out.push_back(std::to_string(table.size()));
  return out;
}

TEST(NodeIds, SmallNumbersByValueAsByText) {
  std::vector<std::string> spread, mixed;
  // Past the array's first reach, which grows with the ids; then again.
  for (int i = 0; i < 200000; ++i)
    spread.push_back(std::to_string(std::int64_t(i % 100000) * 7919 % 2000003));
  // Every third id is a name, and of the rest the multiples of 5 are large: 5 becomes 5000015, and
  // 2150 becomes 2150006450, past a signed 32-bit integer, hence the 64-bit product.
  for (int i = 0; i < 3000; ++i)
    mixed.push_back(i % 3 == 0 ? "n" + std::to_string(i) : std::to_string(i % 5 == 0 ? std::int64_t(i) * 1000003 : i));
  struct Case {
    const char *what;
    std::vector<std::string> ids;
  } cases[] = {
      {"0 and 00", {"0", "00", "0", "000", "00"}},
      {"small, then far, then between", {"3", "5000000", "4999999", "4", "3", "5000000"}},
      {"far first", {"900000000", "1", "899999999", "2", "900000000"}},
      {"the largest small number and past it", {"4294967294", "4294967295", "4294967296", "4294967294"}},
      {"past 32-bit ints", {"2147483648", "1", "2147483648"}},
      {"signs and names", {"-1", "+1", "1", "a1", "1a", "", "1"}},
      {"spread", spread},
      {"mixed", mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Shortcuts off and access by text serve as the reference; the other three combinations must
    // give the same list.
    const std::vector<std::string> general = readBack(false, false, c.ids);
    EXPECT_EQ(general, readBack(true, false, c.ids));
    EXPECT_EQ(general, readBack(true, true, c.ids));
    EXPECT_EQ(general, readBack(false, true, c.ids));
  }
}

} // namespace
