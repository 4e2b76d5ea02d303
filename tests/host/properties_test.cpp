//===- properties_test.cpp - typed properties on a graph ------------------===//
#include "Graph.h"
#include "Properties.h"

#include "CountingNew.h"
#include "IteratorWalk.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace kvr;

// Every allocation of the test program is counted, so that a test can show
// that writing a value allocates nothing.
using kvrbtest::allocations;

namespace {

/// Walked by single steps and batches in turn.
template <typename T> std::vector<T> drain(Iterator<T> *raw) { return kvrbtest::walkMixed(raw); }

/// A root with 200 nodes, a chain of edges between them, and a subgraph
/// holding the even nodes with the edges between them.
class PropertyTest : public ::testing::Test {
protected:
  // The tests rely on nodes[i] having id i. Edge k joins nodes 2k and 2k + 2, which makes 99
  // edges. The subgraph takes all 100 even nodes but only edges 0 to 9, so an odd node, or an edge
  // such as edges[50], serves as an element outside it.
  void SetUp() override {
    nodes = root->addNodes(200);
    for (unsigned int i = 0; i + 2 < 200; i += 2)
      edges.push_back(root->addEdge(nodes[i], nodes[i + 2]));
    for (unsigned int i = 0; i < 200; i += 2)
      sub->addNode(nodes[i]);
    for (unsigned int i = 0; i < 10; ++i)
      sub->addEdge(edges[i]);
  }

  std::unique_ptr<Graph> root = newGraph();
  // Owned by the hierarchy under root, so it is never deleted here. It must stay declared after
  // root, since members are initialized in declaration order and this one calls root.
  Graph *sub = root->addSubGraph();
  std::vector<node> nodes;
  std::vector<edge> edges;
};

// ==== Every property type ==================================================

/// A non-default node and edge value of each type, in text form.
struct TypeCase {
  const char *typeName;
  const char *nodeText;
  const char *edgeText;
};

// The order matters: the factory test compares these names with propertyTypeNames() element by
// element. Each text must also parse to something other than its type's default, because the
// round-trip test expects exactly one non-default node and edge.
const TypeCase TYPE_CASES[] = {
    {"bool", "true", "1"},
    {"int", "-2", "7"},
    {"long", "-5000000000", "9"},
    {"double", "0.1", "-1e300"},
    {"string", "a\"b\\c", "e"},
    {"color", "(1,2,3,4)", "(5,6,7,8)"},
    {"layout", "(1.5,2,3)", "((1,2,3), (4,5,6))"},
    {"size", "(2,3,4)", "(0,0,0)"},
    {"vector<double>", "(1.5, 2)", "(3)"},
    {"vector<string>", "(\"x\", \"\")", "(\"y\")"},
    {"graph", "1", "(0 2)"}, // node text 1: the fixture's subgraph
};

// Checks both directions: the list of names equals the table, and each listed name makes a
// property that reports the same name. A name that is not in the list gives null rather than an
// exception.
TEST_F(PropertyTest, TheFactoryKnowsEveryTypeName) {
  std::vector<std::string> expected;
  for (const TypeCase &c : TYPE_CASES)
    expected.push_back(c.typeName);
  EXPECT_EQ(propertyTypeNames(), expected);
  for (const std::string &name : propertyTypeNames()) {
    SCOPED_TRACE(name);
    std::unique_ptr<PropertyInterface> p = makeProperty(name, root.get(), "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPropertyTypeName(), name);
  }
  EXPECT_EQ(makeProperty("complex", root.get(), "p"), nullptr);
}

TEST_F(PropertyTest, FixedValueSizeIsWhatOneWriteWrites) {
  for (const TypeCase &c : TYPE_CASES) {
    SCOPED_TRACE(c.typeName);
    PropertyInterface *p = root->addLocalProperty("p", c.typeName);
    ASSERT_TRUE(p->setNodeStringValue(nodes[1], c.nodeText));
    ASSERT_TRUE(p->setEdgeStringValue(edges[1], c.edgeText));
    // Pairs the size a property promises with the call that has to keep the promise. The size is
    // read when the array is built, the write runs later in the loop.
    struct Part {
      unsigned int size;
      std::function<void(std::ostream &)> write;
    };
    // Element 0 was never set and so writes the default, element 1 writes a stored value. The same
    // size has to hold for both and for the default written on its own.
    const Part parts[] = {
        {p->nodeValueSize(), [&](std::ostream &os) { p->writeNodeValue(os, nodes[0]); }},
        {p->nodeValueSize(), [&](std::ostream &os) { p->writeNodeValue(os, nodes[1]); }},
        {p->nodeValueSize(), [&](std::ostream &os) { p->writeNodeDefaultValue(os); }},
        {p->edgeValueSize(), [&](std::ostream &os) { p->writeEdgeValue(os, edges[0]); }},
        {p->edgeValueSize(), [&](std::ostream &os) { p->writeEdgeValue(os, edges[1]); }},
        {p->edgeValueSize(), [&](std::ostream &os) { p->writeEdgeDefaultValue(os); }},
    };
    for (const Part &part : parts) {
      // A size of 0 stands for a type whose values vary in length, such as a string, so there is
      // no number to compare.
      if (part.size == 0)
        continue;
      // A fresh buffer for each part, so that the byte and write counts belong to one value alone.
      // Apart from the size, the value must reach the stream in a single write, not field by
      // field.
      kvrbtest::RecordingStreamBuf buf;
      std::ostream os(&buf);
      part.write(os);
      EXPECT_EQ(buf.bytes().size(), part.size);
      EXPECT_EQ(buf.writes().size(), 1u);
    }
    // Frees the name, so that the next round can create "p" with another type.
    root->delLocalProperty("p");
  }
}

// Three properties keep the roles apart: "vals" holds single values, "defs" holds the same texts
// as defaults, and "to" starts empty and receives everything by reading. Results are compared in
// text form, which works for every type alike.
TEST_F(PropertyTest, ValuesAndDefaultsRoundTripThroughTheBinaryForm) {
  for (const TypeCase &c : TYPE_CASES) {
    SCOPED_TRACE(c.typeName);
    PropertyInterface *vals = root->addLocalProperty("vals", c.typeName);
    PropertyInterface *defs = root->addLocalProperty("defs", c.typeName);
    PropertyInterface *to = root->addLocalProperty("to", c.typeName);
    ASSERT_TRUE(vals->setNodeStringValue(nodes[3], c.nodeText));
    ASSERT_TRUE(vals->setEdgeStringValue(edges[3], c.edgeText));
    ASSERT_TRUE(defs->setAllNodeStringValue(c.nodeText));
    ASSERT_TRUE(defs->setAllEdgeStringValue(c.edgeText));

    std::ostringstream os;
    vals->writeNodeValue(os, nodes[3]);
    vals->writeEdgeValue(os, edges[3]);
    defs->writeNodeDefaultValue(os);
    defs->writeEdgeDefaultValue(os);
    std::string bytes = os.str();
    // All four values lie back to back in one buffer with nothing between them, so the reads must
    // follow the order of the writes. A read that takes too few or too many bytes shifts the later
    // ones, and atEnd() below would show it.
    ByteReader in(bytes.data(), bytes.size());
    to->readNodeValue(in, nodes[3]);
    to->readEdgeValue(in, edges[3]);
    EXPECT_EQ(to->getNodeStringValue(nodes[3]), vals->getNodeStringValue(nodes[3]));
    EXPECT_EQ(to->getEdgeStringValue(edges[3]), vals->getEdgeStringValue(edges[3]));
    // A count of 1 shows that the read stored a real value and did not just leave the default in
    // place.
    EXPECT_EQ(to->numberOfNonDefaultValuatedNodes(), 1u);
    EXPECT_EQ(to->numberOfNonDefaultValuatedEdges(), 1u);
    // The defaults are read last on purpose: reading them clears the values, so the checks on
    // single values have to come before.
    to->readNodeDefaultValue(in);
    to->readEdgeDefaultValue(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(to->getNodeDefaultStringValue(), defs->getNodeDefaultStringValue());
    EXPECT_EQ(to->getEdgeDefaultStringValue(), defs->getEdgeDefaultStringValue());
    EXPECT_EQ(to->numberOfNonDefaultValuatedNodes(), 0u) << "reading a default drops the values";
    EXPECT_EQ(to->numberOfNonDefaultValuatedEdges(), 0u);
    for (const char *name : {"vals", "defs", "to"})
      root->delLocalProperty(name);
  }
}

TEST_F(PropertyTest, WritingAValueAllocatesNothing) {
  // Values written into a fixed buffer, so that the stream cannot allocate.
  static char area[1 << 16];
  struct FixedBuf : std::streambuf {
    // Moves the write position back to the start of the area. Without this the area would fill up,
    // the stream would go into its failed state, and later writes would do nothing, which would
    // make the allocation count meaningless.
    void reset() { setp(area, area + sizeof area); }
  } buf;
  std::ostream os(&buf);
  for (const TypeCase &c : TYPE_CASES) {
    SCOPED_TRACE(c.typeName);
    PropertyInterface *p = root->addLocalProperty("p", c.typeName);
    ASSERT_TRUE(p->setNodeStringValue(nodes[1], c.nodeText));
    ASSERT_TRUE(p->setEdgeStringValue(edges[1], c.edgeText));
    // Taken after the property and its values exist, because creating those may allocate. Only the
    // writes in the loop fall between the two readings.
    long before = allocations;
    for (int i = 0; i < 100; ++i) {
      buf.reset();
      p->writeNodeValue(os, nodes[1]);
      p->writeEdgeValue(os, edges[1]);
      p->writeNodeDefaultValue(os);
      p->writeEdgeDefaultValue(os);
    }
    EXPECT_EQ(allocations - before, 0);
    root->delLocalProperty("p");
  }
  StringProperty *s = root->getLocalProperty<StringProperty>("long");
  // Far beyond what a std::string keeps inside itself, so a temporary copy made while writing
  // would have to allocate and would show in the count.
  s->setNodeValue(nodes[1], std::string(5000, 'x'));
  long before = allocations;
  buf.reset();
  s->writeNodeValue(os, nodes[1]);
  // The type's own write() next to the property's binary one above, both inside the same count.
  // The buffer is reset only once, as the two outputs together fit the area easily.
  StringType::write(os, s->getNodeValue(nodes[1]));
  EXPECT_EQ(allocations - before, 0) << "long strings too, in either form";
}

// ==== Default and non-default values =======================================

TEST_F(PropertyTest, ValueEqualToTheDefaultIsNoValue) {
  IntegerProperty *p = root->getLocalProperty<IntegerProperty>("p");
  p->setNodeValue(nodes[1], 5);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 1u);
  p->setNodeValue(nodes[1], 0);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_TRUE(drain(p->getNonDefaultValuatedNodes()).empty());

  // One value differs from the coming default of 6 and one equals it. Both must go, so node 1
  // reads 6 afterwards and not its earlier 5.
  p->setNodeValue(nodes[1], 5);
  p->setNodeValue(nodes[2], 6);
  p->setAllNodeValue(6);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u) << "a new default drops every value";
  EXPECT_EQ(p->getNodeValue(nodes[1]), 6);
  p->setNodeValue(nodes[1], 6);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);
  // The default is 6 by now, so 0, the initial default, counts as a value like any other.
  p->setNodeValue(nodes[1], 0);
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes()), std::vector<node>{nodes[1]});
  // Erasing returns the node to the current default, 6, not to the type's initial 0.
  p->erase(nodes[1]);
  EXPECT_EQ(p->getNodeValue(nodes[1]), 6);
  // Text that does not parse is reported by the return value and must leave the node without a
  // value.
  EXPECT_FALSE(p->setNodeStringValue(nodes[1], "x"));
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);
}

// Shows that comparing with the default is not plain ==. That operator would treat -0 and 0 as
// equal and lose the sign, and would find NaN different from itself, so that a NaN default could
// never match a stored NaN.
TEST_F(PropertyTest, SignedZerosAreValuesAndNaNIsTheNaNDefault) {
  // Two NaNs that differ in sign and payload, to show that any NaN matches a NaN default whatever
  // its bits.
  const double nan = std::nan(""), otherNan = -std::nan("7");
  struct Case {
    const char *name;
    double def, value;
    bool kept;
  } cases[] = {
      {"-0 with a default of 0", 0.0, -0.0, true},      {"0 with a default of -0", -0.0, 0.0, true},
      {"-0 with a default of -0", -0.0, -0.0, false},   {"NaN with a NaN default", nan, nan, false},
      {"another NaN with a NaN default", nan, otherNan, false}, {"NaN with a default of 0", 0.0, nan, true},
      {"0 with a NaN default", nan, 0.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DoubleProperty *p = root->getLocalProperty<DoubleProperty>(c.name);
    p->setAllNodeValue(c.def);
    p->setNodeValue(nodes[3], c.value);
    EXPECT_EQ(c.kept ? 1u : 0u, p->numberOfNonDefaultValuatedNodes());
    // The sign bit is checked because == cannot tell -0 from 0. Where the value was not kept, the
    // sign must be that of the default, which also shows that otherNan was not stored in place of
    // nan.
    EXPECT_EQ(std::signbit(c.kept ? c.value : c.def), std::signbit(p->getNodeValue(nodes[3])));
  }
  // The same for the floats of a point and the doubles of a vector.
  LayoutProperty *layout = root->getLocalProperty<LayoutProperty>("layout");
  layout->setNodeValue(nodes[3], Coord(1, -0.0f, 2));
  EXPECT_EQ(1u, layout->numberOfNonDefaultValuatedNodes());
  DoubleVectorProperty *vec = root->getLocalProperty<DoubleVectorProperty>("vec");
  vec->setAllNodeValue({0.0, nan});
  // Only the sign of the zero differs from the default here, which is enough to make it a value.
  // For nodes[4] only the NaN differs, which is not, so nodes[3] is the one element listed.
  vec->setNodeValue(nodes[3], {-0.0, nan});
  vec->setNodeValue(nodes[4], {0.0, otherNan});
  EXPECT_EQ(std::vector<node>{nodes[3]}, drain(vec->getNonDefaultValuatedNodes()));
}

TEST_F(PropertyTest, NonDefaultElementsComeInAscendingIdOrder) {
  // Around the 64-id words of the bitset: 63|64, 127|128, and the last id.
  StringProperty *p = root->getLocalProperty<StringProperty>("p");
  // Neither ascending nor descending, so the order of the results cannot come from the order of
  // the stores.
  const unsigned int order[] = {130, 5, 64, 199, 63, 0, 127, 128};
  for (unsigned int id : order)
    p->setNodeValue(nodes[id], "v" + std::to_string(id));
  std::vector<node> want;
  for (unsigned int id : {0, 5, 63, 64, 127, 128, 130, 199})
    want.push_back(nodes[id]);
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes()), want);
  // Removes one value by storing the default, the empty string, and one by erase. Both ids must
  // vanish from the walk in the same way.
  p->setNodeValue(nodes[64], "");
  p->erase(nodes[0]);
  // Index 3 is id 64 and index 0 is id 0. The later position goes first, since erasing the front
  // would shift the others down by one.
  want.erase(want.begin() + 3);
  want.erase(want.begin());
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes()), want);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), want.size());
}

TEST_F(PropertyTest, WholeWordsOfValuesComeInOrder) {
  // Words 0 and 2 full, word 1 missing two marks, word 3 partly used: a
  // batch takes whole words at once and must not lose or repeat an id.
  IntegerProperty *p = root->getLocalProperty<IntegerProperty>("p");
  std::vector<node> want, wantInSub;
  for (unsigned int id = 0; id < 200; ++id) {
    // Both ids lie in word 1, which covers 64 to 127. Both are even, so the walk limited to the
    // subgraph has the same two gaps.
    if (id == 70 || id == 100)
      continue;
    p->setNodeValue(nodes[id], 1);
    want.push_back(nodes[id]);
    if (sub->isElement(nodes[id]))
      wantInSub.push_back(nodes[id]);
  }
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes()), want);
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes(sub)), wantInSub);
}

TEST_F(PropertyTest, RestrictedCountsSeeOnlyTheGraphsElements) {
  DoubleProperty *p = root->getLocalProperty<DoubleProperty>("p");
  // Ids from 1 up, as the value is the id itself and 0 would be the default. Of these the subgraph
  // holds 2, 4 and 64.
  for (unsigned int id : {1, 2, 3, 4, 64, 65})
    p->setNodeValue(nodes[id], id);
  // The + 1 keeps edge 0 from getting the default 0. Edges 0 and 9 are in the subgraph, while 10
  // is the first one outside it.
  for (unsigned int i : {0, 9, 10, 50})
    p->setEdgeValue(edges[i], i + 1);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 6u);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(sub), 3u);
  EXPECT_EQ(drain(p->getNonDefaultValuatedNodes(sub)), (std::vector<node>{nodes[2], nodes[4], nodes[64]}));
  EXPECT_EQ(p->numberOfNonDefaultValuatedEdges(root.get()), 4u);
  EXPECT_EQ(p->numberOfNonDefaultValuatedEdges(sub), 2u);
  EXPECT_EQ(drain(p->getNonDefaultValuatedEdges(sub)), (std::vector<edge>{edges[0], edges[9]}));
}

TEST_F(PropertyTest, ElementsOutsideThePropertysGraphAreRefused) {
  // The property belongs to the subgraph, so odd nodes and edges from 10 on are foreign to it
  // although they exist in the root.
  IntegerProperty *p = sub->getLocalProperty<IntegerProperty>("p");
  // The number 4 as a little-endian 32-bit integer. The length is given explicitly because the
  // text form would end at the first zero byte.
  const std::string four("\4\0\0\0", 4);
  struct Case {
    const char *name;
    std::function<void()> act;
    bool format; // FormatError, else std::invalid_argument
  };
  const Case cases[] = {
      {"setNodeValue", [&] { p->setNodeValue(nodes[1], 4); }, false},
      {"setEdgeValue", [&] { p->setEdgeValue(edges[50], 4); }, false},
      {"setNodeStringValue", [&] { p->setNodeStringValue(nodes[1], "4"); }, false},
      {"readNodeValue", [&] { ByteReader in(four.data(), 4); p->readNodeValue(in, nodes[1]); }, true},
      {"readEdgeValue", [&] { ByteReader in(four.data(), 4); p->readEdgeValue(in, edges[50]); }, true},
      {"invalid node", [&] { p->setNodeValue(node(), 4); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The kind of exception tells who is at fault: a caller passing a wrong element gets
    // std::invalid_argument, bytes naming one get FormatError.
    if (c.format)
      EXPECT_THROW(c.act(), FormatError);
    else
      EXPECT_THROW(c.act(), std::invalid_argument);
    // A refused store must leave nothing behind. The cases share one property, so a leftover from
    // one would also upset the checks after it.
    EXPECT_EQ(p->numberOfNonDefaultValuatedNodes() + p->numberOfNonDefaultValuatedEdges(), 0u);
  }
  p->setNodeValue(nodes[2], 4);
  EXPECT_EQ(p->getNodeValue(nodes[2]), 4);
}

// ==== Graph-valued properties ==============================================

TEST_F(PropertyTest, GraphValuesAreIdsWithinTheHierarchy) {
  GraphProperty *p = root->getLocalProperty<GraphProperty>("p");
  // Gets id 2, after the root with 0 and the fixture's subgraph with 1. It lies two levels down,
  // so a value may be any graph of the hierarchy, not just a direct child of the root.
  Graph *deep = sub->addSubGraph();
  p->setNodeValue(nodes[1], deep);
  std::ostringstream os;
  p->writeNodeValue(os, nodes[1]);
  p->writeNodeValue(os, nodes[2]);
  // Four little-endian bytes per graph: id 2, then all bits set for nodes[2], which has no graph.
  // Reading those bytes back must give null again and not an error.
  EXPECT_EQ(os.str(), std::string("\2\0\0\0\xFF\xFF\xFF\xFF", 8));

  GraphProperty *q = root->getLocalProperty<GraphProperty>("q");
  std::string bytes = os.str();
  ByteReader in(bytes.data(), bytes.size());
  q->readNodeValue(in, nodes[1]);
  q->readNodeValue(in, nodes[2]);
  EXPECT_EQ(q->getNodeValue(nodes[1]), deep);
  EXPECT_EQ(q->getNodeValue(nodes[2]), nullptr);

  // No graph in this hierarchy has this id. The binary read throws, while the text form returns
  // false.
  const std::string unknown("\x63\0\0\0", 4); // id 99
  ByteReader bad(unknown.data(), 4);
  EXPECT_THROW(q->readNodeValue(bad, nodes[3]), FormatError);
  EXPECT_FALSE(q->setNodeStringValue(nodes[3], "99"));

  // A graph from a separate hierarchy. Its id 0 would also name this root, so storing just the id
  // would silently point to the wrong graph; it has to be refused both as a value and as a
  // default.
  std::unique_ptr<Graph> other = newGraph();
  EXPECT_THROW(p->setNodeValue(nodes[3], other.get()), std::invalid_argument);
  EXPECT_THROW(p->setAllNodeValue(other.get()), std::invalid_argument);
  EXPECT_EQ(p->getNodeValue(nodes[3]), nullptr);
}

TEST_F(PropertyTest, EdgeSetValuesAreHeldByTheProperty) {
  GraphProperty *p = root->getLocalProperty<GraphProperty>("p");
  p->setEdgeValue(edges[1], {edges[4], edges[2]});
  const std::set<edge> &held = p->getEdgeValue(edges[1]);
  // Two calls return the same address, so the getter hands out the stored set itself and not a
  // copy. The reference is used again below to compare with what is written.
  EXPECT_EQ(&held, &p->getEdgeValue(edges[1]));
  EXPECT_EQ(held, (std::set<edge>{edges[2], edges[4]}));
  std::ostringstream os, want;
  p->writeEdgeValue(os, edges[1]);
  // The set's own binary form serves as the reference, so the property must add no bytes of its
  // own.
  EdgeSetType::writeb(want, held);
  EXPECT_EQ(os.str(), want.str());

  // A count of 2, followed by edge ids 4 and 2. Both edges exist, so only their order is wrong:
  // the binary form requires ascending ids.
  const std::string descending = std::string("\2\0\0\0\4\0\0\0\2\0\0\0", 12);
  ByteReader in(descending.data(), descending.size());
  EXPECT_THROW(p->readEdgeValue(in, edges[3]), FormatError);
}

// ==== The store's forms ===================================================

/// Stores into a ValueStore, a range of ids [first, last] by `stride` at a
/// time.
struct StoreStep {
  // The order of the names matters: the test visits single ids only for operations up to ERASE.
  // PREPARE and RESERVE use the range merely to work out a count and a highest id, and CLEAR
  // ignores it.
  enum Op { SET, SET_DEFAULT, ERASE, PREPARE, RESERVE, CLEAR } op;
  unsigned int first, last, stride;
};

struct StoreCase {
  const char *name;
  std::vector<StoreStep> steps;
  bool sparseAtEnd;
};

// Runs each case on a store and on a std::map side by side, and after every step compares all the
// ways of reading the store with the map. Checking after each step and not only at the end catches
// errors at the moment the form changes.
TEST(ValueStoreForms, EveryFormHoldsWhatAMapHolds) {
  typedef StoreStep S;
  const StoreCase cases[] = {
      {"every 8th id ascending stays sparse", {{S::SET, 0, 8000, 8}}, true},
      {"every id ascending turns dense", {{S::SET, 0, 199, 1}}, false},
      {"few ids of a short range stay as they are", {{S::SET, 0, 40, 1}}, true},
      {"a store below the highest leaves the sparse form", {{S::SET, 0, 800, 8}, {S::SET, 3, 3, 1}}, false},
      {"values stored again stay sparse", {{S::SET, 5, 805, 100}, {S::SET, 105, 505, 200}}, true},
      {"erasing a value leaves the sparse form", {{S::SET, 0, 800, 100}, {S::ERASE, 300, 300, 1}}, false},
      {"the default stored over a value erases it", {{S::SET, 0, 800, 100}, {S::SET_DEFAULT, 0, 800, 200}}, false},
      {"erasing ids without values changes nothing", {{S::SET, 0, 800, 100}, {S::ERASE, 1, 799, 2}}, true},
      {"words without marks between values", {{S::SET, 63, 63, 1}, {S::SET, 64, 64, 1}, {S::SET, 1000, 1000, 1},
                                               {S::SET, 5000, 5003, 1}}, true},
      {"prepared sparse, then filled densely", {{S::PREPARE, 0, 1000, 100}, {S::SET, 0, 300, 1}}, false},
      {"prepared dense, then filled sparsely", {{S::PREPARE, 0, 300, 1}, {S::SET, 0, 300, 50}}, false},
      {"room for values without ids, then filled sparsely", {{S::RESERVE, 0, 3000, 30}, {S::SET, 0, 3000, 30}}, true},
      {"room for values without ids, then filled densely", {{S::RESERVE, 0, 300, 1}, {S::SET, 0, 300, 1}}, false},
      {"emptied, then filled sparsely",
       {{S::SET, 0, 300, 1}, {S::CLEAR, 0, 0, 1}, {S::PREPARE, 0, 3000, 30}, {S::SET, 0, 3000, 30}}, true},
  };
  // Without the shortcuts every store is dense, and holds the same.
  for (const bool shortcuts : {true, false}) {
    // Sets the mode for this scope only, so it has to exist before the stores are created and must
    // outlive them.
    FastPathsScope mode(shortcuts);
    for (const StoreCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shortcuts ? "" : ", general path"));
      ValueStore<std::string> store("");
      std::map<unsigned int, std::string> want;
      unsigned int top = 0;
      for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const StoreStep &step = c.steps[k];
        SCOPED_TRACE("step " + std::to_string(k));
        if (step.op == S::CLEAR) {
          store.clear();
          want.clear();
        } else if (step.op == S::PREPARE) {
          // Passes the number of ids in the range and the highest one. For 0 to 1000 by 100 that
          // is 11 values up to id 1000, which is thin enough for the sparse form.
          store.prepare((step.last - step.first) / step.stride + 1, step.last);
        } else if (step.op == S::RESERVE) {
          store.reserve((step.last - step.first) / step.stride + 1);
        }
        // The test on op makes this loop empty for PREPARE, RESERVE and CLEAR, so those steps
        // store nothing but still go through all the checks below.
        for (unsigned int id = step.first; id <= step.last && step.op <= S::ERASE; id += step.stride) {
          // Too long for the short-string buffer, and different at each step.
          const std::string v = "value of id " + std::to_string(id) + " at step " + std::to_string(k);
          if (step.op == S::SET) {
            store.set(id, v);
            want[id] = v;
          } else {
            if (step.op == S::ERASE)
              store.erase(id);
            else
              store.set(id, std::string());
            // Storing the default and erasing have the same meaning for the map: the id has no
            // entry. Ids that never had one are fine too.
            want.erase(id);
          }
          // Only grows, even after an erase or a clear, so ids that once had values are still read
          // and must show the default.
          top = std::max(top, id);
        }
        store.assertInvariants();
        ASSERT_EQ(store.count(), want.size());
        // Goes 64 ids past the highest one used, a whole word, where the store must answer with
        // "not set" and the default instead of reading beyond its data.
        for (unsigned int id = 0; id <= top + 64; ++id) {
          const auto it = want.find(id);
          ASSERT_EQ(store.isSet(id), it != want.end()) << "id " << id;
          ASSERT_EQ(store.get(id), it != want.end() ? it->second : "") << "id " << id;
        }
        const std::vector<unsigned int> marked = store.markedIds();
        std::vector<unsigned int> wantMarked;
        for (const auto &entry : want)
          wantMarked.push_back(entry.first);
        ASSERT_EQ(marked, wantMarked);
        // The marked ids' values, read without the test for the default.
        std::vector<kvr::node> handles;
        for (unsigned int id : marked)
          handles.push_back(kvr::node(id));
        std::vector<std::string> values(handles.size());
        // May be called only with ids that are marked, as it does not check. The handles come
        // straight from markedIds(), which keeps that rule.
        store.getMarked(handles.data(), handles.size(), values.data());
        for (std::size_t i = 0; i < handles.size(); ++i)
          ASSERT_EQ(values[i], want[marked[i]]) << "id " << marked[i];
        // A row of ids is a run exactly when every id of it is marked; its
        // values are then those of the ids. Rows across word ends included.
        std::vector<unsigned int> markedBelow(top + 2 + 200, 0); // marks below each id
        for (unsigned int id = 0; id + 1 < markedBelow.size(); ++id)
          markedBelow[id + 1] = markedBelow[id] + (want.count(id) != 0 ? 1 : 0);
        for (unsigned int first = 0; first <= top + 1; ++first)
          for (std::size_t n : {1, 2, 63, 64, 65, 200}) {
            ValueStore<std::string>::Run run;
            // True when all n ids have values, found by one subtraction: with 5, 6 and 7 marked, a
            // row of 3 from id 5 gives 3 - 0 = 3, while a row of 64 also gives 3 and so is no run.
            const bool all = markedBelow[first + n] - markedBelow[first] == n;
            ASSERT_EQ(store.getRun(first, n, run), all) << "ids from " << first << ", " << n;
            for (std::size_t k = 0; all && k < n; ++k)
              ASSERT_EQ(run[k], want[first + static_cast<unsigned int>(k)]) << "id " << first + k;
          }
      }
      EXPECT_EQ(store.isSparse(), shortcuts && c.sparseAtEnd);
    }
  }
}

// Which form a store takes, and that each holds what a map holds: the
// sparse form for values few beside their ids, the hash form where marks
// up to the highest id would cost more than the values, the dense form
// where the values fill their ids. A store below the highest, or an erase,
// turns dense only where the values are that dense.
TEST(ValueStoreForms, EachFormHoldsWhatItsValuesAreWorth) {
  FastPathsScope shortcuts(true); // the forms themselves are under test
  typedef ValueStore<double>::Form F;
  struct Step {
    // A stride of 0 means the ids are visited downwards from first to last, so here last is the
    // lower one. With erase set, the default is stored instead of a value.
    unsigned int first, last, stride;
    bool erase;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    F form;
  } cases[] = {
      {"one value on the last of a million ids", {{999999, 999999, 1, false}}, F::Hash},
      {"a value on each of 20 ids a million apart", {{0, 19000000, 1000000, false}}, F::Hash},
      {"few values far apart, then filling in order", {{0, 100000, 50000, false}, {100001, 102000, 1, false}}, F::Sparse},
      {"few values far apart, then filling every id", {{0, 100000, 50000, false}, {0, 100000, 1, false}}, F::Dense},
      {"dense, then one value far past the end", {{0, 99, 1, false}, {5000000, 5000000, 1, false}}, F::Hash},
      {"dense, erased down to one value", {{0, 99, 1, false}, {1, 99, 1, true}}, F::Dense},
      {"sparse, then stored below the highest", {{0, 80000, 80, false}, {3, 3, 1, false}}, F::Hash},
      {"sparse, then the default over one value", {{0, 80000, 80, false}, {800, 800, 1, true}}, F::Hash},
      {"descending: hash, then dense once dense enough", {{2999, 2999, 1, false}, {2998, 0, 0, false}}, F::Dense},
      {"two consecutive ids in the hash form", {{700000, 700001, 1, false}}, F::Hash},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ValueStore<double> store(0.0);
    std::map<unsigned int, double> want;
    // Values are 1 + id, so id 0 gets 1 and never the default 0, which would count as no value.
    auto apply = [&](unsigned int id, const Step &st) {
      if (st.erase) {
        store.set(id, 0.0); // the default: no value
        want.erase(id);
      } else {
        store.set(id, 1.0 + id);
        want[id] = 1.0 + id;
      }
    };
    for (const Step &st : c.steps) {
      // The downward loop starts one above first and decrements within the test, so the body sees
      // first down to last inclusive. For 2998 to 0 it still handles id 0 and then stops, where a
      // test of id >= 0 on an unsigned number would never end.
      if (st.stride == 0) // descending
        for (unsigned int id = st.first + 1; id-- > st.last;)
          apply(id, st);
      else
        for (unsigned int id = st.first; id <= st.last; id += st.stride)
          apply(id, st);
    }
    EXPECT_EQ(static_cast<int>(c.form), static_cast<int>(store.form()));
    ASSERT_EQ(want.size(), store.count());
    std::vector<unsigned int> wantIds;
    for (const auto &entry : want) {
      wantIds.push_back(entry.first);
      ASSERT_TRUE(store.isSet(entry.first)) << entry.first;
      ASSERT_EQ(entry.second, store.get(entry.first)) << entry.first;
      ValueStore<double>::Run run;
      // A run of one id must work in every form, the hash form included, which refuses longer ones
      // below.
      ASSERT_TRUE(store.getRun(entry.first, 1, run)) << entry.first;
      ASSERT_EQ(entry.second, run[0]) << entry.first;
      // The ids on either side are checked to catch marks that spread to a neighbour. For id 0 the
      // lower one wraps to the highest unsigned id, which has no value in the map either, so the
      // check still holds.
      for (unsigned int near : {entry.first - 1, entry.first + 1})
        ASSERT_EQ(want.count(near) != 0, store.isSet(near)) << near;
    }
    EXPECT_EQ(wantIds, store.markedIds());
    if (store.form() == F::Hash) {
      // No marks up to the highest id; rows of ids read one by one.
      EXPECT_TRUE(store.marks().empty());
      ValueStore<double>::Run run;
      // Refused even in the case where 700000 and 700001 both have values, so a caller has to be
      // ready to read one id at a time although the ids are consecutive.
      EXPECT_FALSE(store.getRun(wantIds[0], 2, run));
    }
  }
}

// A property's non-default elements come in ascending order in every form,
// those of a subgraph too.
TEST(ValueStoreForms, TheHashFormIteratesInAscendingOrder) {
  std::unique_ptr<Graph> g = newGraph();
  g->addNodes(3000000);
  Graph *sub = g->addSubGraph();
  // The higher node is added first, and below the values are stored from high to low as well, so
  // ascending results cannot simply reflect the order in which things were added.
  sub->addNode(node(2999999));
  sub->addNode(node(7));
  DoubleProperty *p = g->getLocalProperty<DoubleProperty>("w");
  for (unsigned int id : {2999999u, 1500000u, 7u})
    p->setNodeValue(node(id), 0.5);
  std::vector<unsigned int> all, ofSub;
  // The property returns a raw iterator that the caller has to delete. The unique_ptr does so, and
  // reset() frees the first before the second is walked.
  std::unique_ptr<Iterator<node>> it(p->getNonDefaultValuatedNodes());
  while (it->hasNext())
    all.push_back(it->next().id);
  it.reset(p->getNonDefaultValuatedNodes(sub));
  while (it->hasNext())
    ofSub.push_back(it->next().id);
  EXPECT_EQ((std::vector<unsigned int>{7, 1500000, 2999999}), all);
  EXPECT_EQ((std::vector<unsigned int>{7, 2999999}), ofSub);
  EXPECT_EQ(2u, p->numberOfNonDefaultValuatedNodes(sub));
}

/// `ids` as value records: each id, 4 bytes, then the value's binary form.
template <typename VT>
std::string valueRecords(const std::vector<unsigned int> &ids, std::function<typename VT::RealType(unsigned int)> value) {
  std::ostringstream os;
  for (unsigned int id : ids) {
    // The id is little-endian like the rest of the binary form. A record of an int therefore takes
    // 8 bytes, one of a string 4 bytes plus the string's own length and characters.
    writeLE32(os, id);
    VT::writeb(os, value(id));
  }
  return os.str();
}

// Reads the same lists through a type of varying size and one of fixed size. The records are not
// separated or sorted, so both reads must end exactly at the end of their bytes.
TEST_F(PropertyTest, BulkReadsStoreEveryRecordInAnyOrderAndDensity) {
  // Every 7th id from 5 on has the default, which is no value.
  auto text = [](unsigned int id) { return id % 7 == 5 ? std::string() : "bulk value of node " + std::to_string(id); };
  // Never 0 for any id, as 3 times an integer is never 7. Every int record is therefore a value,
  // and their count equals the number of ids.
  auto number = [](unsigned int id) { return static_cast<int>(id) * 3 - 7; };
  std::vector<unsigned int> every(200);
  std::iota(every.begin(), every.end(), 0u);
  const std::vector<std::vector<unsigned int>> orders = {
      {0, 50, 100, 150, 199}, // sparse
      {199, 3, 150, 0},       // descending: turns dense
      every,                  // dense, the slots made as the values come
      {},                     // nothing
  };
  for (const std::vector<unsigned int> &ids : orders) {
    SCOPED_TRACE(::testing::PrintToString(ids));
    StringProperty *s = root->getLocalProperty<StringProperty>("s");
    IntegerProperty *i = root->getLocalProperty<IntegerProperty>("i");
    const std::string strings = valueRecords<StringType>(ids, text);
    const std::string ints = valueRecords<IntegerType>(ids, number);
    ByteReader sin(strings.data(), strings.size()), iin(ints.data(), ints.size());
    // The last argument is the highest id in the records: each list that is not empty contains
    // 199, and INVALID_ID stands for none. The int read below leaves it out, so both ways of
    // calling are covered.
    s->readNodeValues(sin, static_cast<std::uint32_t>(ids.size()), ids.empty() ? INVALID_ID : 199);
    i->readNodeValues(iin, static_cast<std::uint32_t>(ids.size()));
    EXPECT_TRUE(sin.atEnd());
    EXPECT_TRUE(iin.atEnd());
    // Records holding the default must not be counted. In the full list these are 5, 12 and so on
    // up to 194, 28 ids, which leaves 172 values.
    EXPECT_EQ(s->numberOfNonDefaultValuatedNodes(),
              static_cast<std::size_t>(std::count_if(ids.begin(), ids.end(), [&](unsigned int id) { return !text(id).empty(); })));
    EXPECT_EQ(i->numberOfNonDefaultValuatedNodes(), ids.size());
    for (unsigned int id : ids) {
      EXPECT_EQ(s->getNodeValue(nodes[id]), text(id));
      EXPECT_EQ(i->getNodeValue(nodes[id]), number(id));
    }
    // Deleting the properties gives the next list a store without earlier values or an earlier
    // form.
    root->delLocalProperty("s");
    root->delLocalProperty("i");
  }
}

TEST_F(PropertyTest, BulkReadsNameTheFirstRecordOutsideTheGraph) {
  // Node 5 is not in the subgraph of even nodes. A fixed-size record is
  // named at its start, a string record at its string, as one record's
  // read names it.
  const std::vector<unsigned int> ids = {2, 4, 5, 6};
  const std::string ints = valueRecords<IntegerType>(ids, [](unsigned int id) { return int(id) + 1; });
  // Each record has 9 bytes: 4 for the id, 4 for the length and 1 for the character. The third
  // record starts at 18 and its string at 22, the offset expected below, while the third int
  // record starts at 2 * 8 = 16.
  const std::string strings = valueRecords<StringType>(ids, [](unsigned int) { return std::string("x"); });
  IntegerProperty *i = sub->getLocalProperty<IntegerProperty>("i");
  StringProperty *s = sub->getLocalProperty<StringProperty>("s");
  struct Case {
    const char *name;
    std::function<void()> read;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"int", [&] { ByteReader in(ints.data(), ints.size()); i->readNodeValues(in, 4); }, 2 * 8},
      {"string", [&] { ByteReader in(strings.data(), strings.size()); s->readNodeValues(in, 4); }, 2 * 9 + 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      // Reached only if the read returned normally, which would otherwise pass unnoticed, as all
      // the checks sit in the catch block.
      ADD_FAILURE() << "no error";
    } catch (const FormatError &e) {
      // Both the place and the text are compared, so the error must point to the bad record itself
      // and not to where the bulk read began or to the valid record after it.
      EXPECT_EQ(e.offset(), c.offset);
      EXPECT_EQ(e.message(), "node 5 is not an element of graph " + std::to_string(sub->getId()));
    }
  }
}

} // namespace
