//===- attribute_section_test.cpp - the graphs' attribute sets in the file -===//
//
// One record per graph in depth-first order, node and edge values written as
// file indexes, every other value as the host serializes it, and the
// graphs' own sets untouched, also when the export is cut short by an
// exception.
//
//===----------------------------------------------------------------------===//
#include "PluginHarness.h"
#include "TestStreams.h"

#include "Properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kvrbtest::attributeRecord;
using kvrbtest::le32;

/// A root graph whose ids differ from the file indexes: two nodes and an
/// edge are made and deleted first, so file index i is node id i + 2 and
/// edge id i + 1.
class AttributeSectionTest : public ::testing::Test {
protected:
  AttributeSectionTest() {
    std::vector<kvr::node> gone = root->addNodes(2);
    root->delEdge(root->addEdge(gone[0], gone[1]));
    for (kvr::node n : gone)
      root->delNode(n);
    n = root->addNodes(5);
    for (unsigned int i = 0; i < 4; ++i)
      e.push_back(root->addEdge(n[i], n[i + 1]));
  }

  /// The attributes section of an export of a hierarchy without properties.
  std::string attributesSection() const {
    kvrbtest::ExportResult r = kvrbtest::exportToString(root.get());
    EXPECT_TRUE(r.ok);
    return r.bytes.substr(kvrbtest::propertySectionOffset(r.bytes) + 4);
  }

  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  std::vector<kvr::node> n;
  std::vector<kvr::edge> e;
};

TEST_F(AttributeSectionTest, ValuesNamingNodesAndEdgesAreWrittenAsFileIndexes) {
  struct Case {
    const char *name;
    std::function<void(kvr::DataSet &)> stored;
    std::function<void(kvr::DataSet &)> written;
  };
  using kvr::edge;
  using kvr::node;
  auto otherTypes = [](kvr::DataSet &s) {
    s.set("s", std::string("text"));
    s.set("i", -4);
    s.set("u", 4000000000u);
    s.set("d", 2.5);
    s.set("f", 0.25f);
    s.set("b", true);
  };
  const Case cases[] = {
      {"empty set", [](kvr::DataSet &) {}, [](kvr::DataSet &) {}},
      {"node naming the third node", [&](kvr::DataSet &s) { s.set("v", n[2]); },
       [](kvr::DataSet &s) { s.set("v", node(2)); }},
      {"edge naming the second edge", [&](kvr::DataSet &s) { s.set("v", e[1]); },
       [](kvr::DataSet &s) { s.set("v", edge(1)); }},
      {"three nodes in their own order",
       [&](kvr::DataSet &s) { s.set("v", std::vector<node>{n[4], n[0], n[2]}); },
       [](kvr::DataSet &s) { s.set("v", std::vector<node>{node(4), node(0), node(2)}); }},
      {"empty node vector", [](kvr::DataSet &s) { s.set("v", std::vector<node>()); },
       [](kvr::DataSet &s) { s.set("v", std::vector<node>()); }},
      {"two edges", [&](kvr::DataSet &s) { s.set("v", std::vector<edge>{e[3], e[0]}); },
       [](kvr::DataSet &s) { s.set("v", std::vector<edge>{edge(3), edge(0)}); }},
      // The numbering's default, 0, for every handle it never saw.
      {"handles of nothing",
       [](kvr::DataSet &s) {
         s.set("invalid node", node());
         s.set("deleted node", node(1));
         s.set("unknown node", node(1000));
         s.set("invalid edge", edge());
         s.set("edges of nothing", std::vector<edge>{edge(0), edge(), edge(77)});
       },
       [](kvr::DataSet &s) {
         s.set("invalid node", node(0));
         s.set("deleted node", node(0));
         s.set("unknown node", node(0));
         s.set("invalid edge", edge(0));
         s.set("edges of nothing", std::vector<edge>{edge(0), edge(0), edge(0)});
       }},
      {"other types as they are", otherTypes, otherTypes},
      {"handles in nested sets",
       [&](kvr::DataSet &s) {
         kvr::DataSet inner, innermost;
         innermost.set("e", e[3]);
         inner.set("n", n[4]);
         inner.set("deeper", innermost);
         s.set("plain", kvr::DataSet());
         s.set("nested", inner);
       },
       [](kvr::DataSet &s) {
         kvr::DataSet inner, innermost;
         innermost.set("e", edge(3));
         inner.set("n", node(4));
         inner.set("deeper", innermost);
         s.set("plain", kvr::DataSet());
         s.set("nested", inner);
       }},
      {"mixed entries keep their order",
       [&](kvr::DataSet &s) {
         s.set("a", std::string("x"));
         s.set("hub", n[1]);
         s.set("b", 3);
         s.set("path", std::vector<edge>{e[2]});
       },
       [](kvr::DataSet &s) {
         s.set("a", std::string("x"));
         s.set("hub", node(1));
         s.set("b", 3);
         s.set("path", std::vector<edge>{edge(2)});
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::DataSet stored;
    c.stored(stored);
    root->getAttributes() = stored;
    kvr::DataSet written;
    c.written(written);
    // Without subgraphs the section is the root's record alone.
    EXPECT_EQ(attributesSection(), attributeRecord(*root, written));
    EXPECT_EQ(root->getAttributes(), stored);
  }
}

TEST_F(AttributeSectionTest, RecordsFollowTheHierarchyDepthFirst) {
  // Ids in creation order: A 1, B 2, A1 3, A2 4, A11 5. Depth first, children
  // in creation order: root, A, A1, A11, A2, B.
  kvr::Graph *a = root->addSubGraph();
  kvr::Graph *b = root->addSubGraph();
  kvr::Graph *a1 = a->addSubGraph();
  kvr::Graph *a2 = a->addSubGraph();
  kvr::Graph *a11 = a1->addSubGraph();
  for (kvr::Graph *g : {root.get(), a, b, a1, a2, a11})
    g->setAttribute("id", std::to_string(g->getId()));
  // A subgraph's node value is numbered like the root's.
  a11->addNode(n[3]);
  a11->setAttribute("member", n[3]);
  kvr::DataSet a11Written = a11->getAttributes();
  a11Written.set("member", kvr::node(3));

  EXPECT_EQ(attributesSection(),
            attributeRecord(*root, root->getAttributes()) + attributeRecord(*a, a->getAttributes()) +
                attributeRecord(*a1, a1->getAttributes()) + attributeRecord(*a11, a11Written) +
                attributeRecord(*a2, a2->getAttributes()) + attributeRecord(*b, b->getAttributes()));
}

TEST_F(AttributeSectionTest, ExportsAreRepeatableAndLeaveTheSetsAsTheyWere) {
  kvr::Graph *sub = root->addSubGraph();
  root->setAttribute("hub", n[2]);
  root->setAttribute("ring", std::vector<kvr::node>{n[1], n[3]});
  sub->setAttribute("path", std::vector<kvr::edge>{e[3]});
  sub->setAttribute("name", std::string("sub"));
  const kvr::DataSet rootBefore = root->getAttributes();
  const kvr::DataSet subBefore = sub->getAttributes();

  const std::string first = attributesSection();
  EXPECT_EQ(attributesSection(), first);
  EXPECT_EQ(root->getAttributes(), rootBefore);
  EXPECT_EQ(sub->getAttributes(), subBefore);
  // The values were renumbered on the way out, not left as they are.
  EXPECT_NE(first, attributeRecord(*root, rootBefore) + attributeRecord(*sub, subBefore));
}

TEST_F(AttributeSectionTest, HierarchyAHundredThousandLevelsDeepExports) {
  // Deep enough that a walk recursing once per level would exhaust the
  // call stack.
  std::string expected = attributeRecord(*root, kvr::DataSet());
  kvr::Graph *g = root.get();
  for (int level = 0; level < 100000; ++level) {
    g = g->addSubGraph();
    expected += attributeRecord(*g, kvr::DataSet());
  }
  EXPECT_EQ(attributesSection(), expected);
}

TEST_F(AttributeSectionTest, StreamThatThrowsLeavesEveryGraphAsItWas) {
  // Every write of the export in turn throws, the attribute section's
  // included; each exception reaches the caller and the graph is unchanged.
  kvr::Graph *sub = root->addSubGraph();
  sub->addNode(n[1]);
  root->setAttribute("hub", n[2]);
  sub->setAttribute("path", std::vector<kvr::edge>{e[3], e[1]});
  auto *weight = root->getLocalProperty<kvr::IntegerProperty>("weight");
  for (unsigned int i = 0; i < 3; ++i)
    weight->setNodeValue(n[i], static_cast<int>(i) + 1);
  sub->getLocalProperty<kvr::StringProperty>("viewFont")->setNodeValue(n[1], "f");
  const kvr::DataSet rootBefore = root->getAttributes();
  const kvr::DataSet subBefore = sub->getAttributes();
  const kvrbtest::ExportResult reference = kvrbtest::exportToString(root.get());
  ASSERT_TRUE(reference.ok);

  kvrbtest::ThrowingStreamBuf counting(0);
  {
    std::ostream os(&counting);
    ASSERT_TRUE(kvrbtest::exportToStream(root.get(), os));
  }
  const std::size_t writes = counting.writes().size();
  for (std::size_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("throw at write " + std::to_string(k));
    kvrbtest::ThrowingStreamBuf buf(k);
    std::ostream os(&buf);
    os.exceptions(std::ios::badbit);
    EXPECT_THROW(kvrbtest::exportToStream(root.get(), os), kvrbtest::InjectedFault);
    EXPECT_EQ(root->getAttributes(), rootBefore);
    EXPECT_EQ(sub->getAttributes(), subBefore);
  }
  EXPECT_EQ(kvrbtest::exportToString(root.get()).bytes, reference.bytes);
}

} // namespace
