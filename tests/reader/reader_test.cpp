//===- reader_test.cpp - what the reader builds from good files -----------===//
#include "FileBuilder.h"
#include "RandomGraph.h"
#include "ReadChecks.h"
#include "SmallFile.h"

#include "KvrbReader.h"

#include "FastPaths.h"
#include "Graph.h"
#include "Kavro.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvrbtest::FileBuilder;
using kvrbtest::Ranges;

using kvrbtest::readBytes;

std::vector<Graph *> children(const Graph *g) { return kvrbtest::collect(g->getChildGraphs()); }

/// Sets the bitmap directory for one test and puts the old one back.
class BitmapDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = kvr::KavroBitmapDir;
    kvr::KavroBitmapDir = "/opt/bm/";
  }
  void TearDown() override { kvr::KavroBitmapDir = saved_; }

private:
  std::string saved_;
};

// ==== Topology =============================================================

TEST(ReaderTopology, FileIndexesBecomeTheIdsOfTheNewRoot) {
  FileBuilder b;
  b.header(4, 3).edge(0, 1).edge(3, 3).edge(0, 1).emptyTail();
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  ASSERT_TRUE(g->isRoot());
  EXPECT_EQ(g->getId(), 0u);
  EXPECT_EQ(kvrbtest::idsOf(g->getNodeIterator()), (std::vector<unsigned int>{0, 1, 2, 3}));
  EXPECT_EQ(kvrbtest::idsOf(g->getEdgeIterator()), (std::vector<unsigned int>{0, 1, 2}));
  EXPECT_EQ(g->getEdgeEnds(edge(0)), std::make_pair(node(0), node(1)));
  EXPECT_EQ(g->getEdgeEnds(edge(1)), std::make_pair(node(3), node(3)));
  EXPECT_EQ(g->getEdgeEnds(edge(2)), std::make_pair(node(0), node(1)));
  EXPECT_EQ(g->numberOfSubGraphs(), 0u);
}

TEST(ReaderTopology, EmptyGraphAndNodesWithoutEdges) {
  for (std::uint32_t nodes : {0u, 1u, 1000u}) {
    SCOPED_TRACE(nodes);
    FileBuilder b;
    b.header(nodes, 0).emptyTail();
    std::unique_ptr<Graph> g = readBytes(b.bytes());
    EXPECT_EQ(g->nodeCount(), nodes);
    EXPECT_EQ(g->edgeCount(), 0u);
  }
}

// ==== The small file =======================================================

class SmallFileTest : public BitmapDirTest {
protected:
  void SetUp() override {
    BitmapDirTest::SetUp();
    g = readBytes(kvrbtest::smallFile());
    sg = g->getDescendantGraph(kvrbtest::SMALL_SG);
    inner = g->getDescendantGraph(kvrbtest::SMALL_INNER);
    ASSERT_NE(sg, nullptr);
    ASSERT_NE(inner, nullptr);
  }
  std::unique_ptr<Graph> g;
  Graph *sg = nullptr;
  Graph *inner = nullptr;
};

TEST_F(SmallFileTest, SubgraphsKeepTheirIdsParentsAndMemberOrder) {
  EXPECT_EQ(children(g.get()), std::vector<Graph *>{sg});
  EXPECT_EQ(children(sg), std::vector<Graph *>{inner});
  EXPECT_EQ(inner->getParentGraph(), sg);
  EXPECT_EQ(kvrbtest::idsOf(sg->getNodeIterator()), (std::vector<unsigned int>{2, 3, 0}));
  EXPECT_EQ(kvrbtest::idsOf(sg->getEdgeIterator()), (std::vector<unsigned int>{3, 2}));
  EXPECT_EQ(kvrbtest::idsOf(inner->getNodeIterator()), (std::vector<unsigned int>{3}));
  EXPECT_EQ(kvrbtest::idsOf(inner->getEdgeIterator()), (std::vector<unsigned int>{3}));
  // The root's order is untouched by the subgraphs' additions.
  EXPECT_EQ(kvrbtest::idsOf(g->getNodeIterator()), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
}

TEST_F(SmallFileTest, PropertiesLandOnTheirGraphsWithDefaultsAndValues) {
  auto *weight = dynamic_cast<kvr::IntegerProperty *>(g->getLocalProperty("weight"));
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->getNodeDefaultValue(), 7);
  EXPECT_EQ(weight->getEdgeDefaultValue(), -1);
  EXPECT_EQ(weight->getNodeValue(node(1)), 42);
  EXPECT_EQ(weight->getNodeValue(node(4)), 5);
  EXPECT_EQ(weight->getNodeValue(node(0)), 7);
  EXPECT_EQ(weight->getEdgeValue(edge(0)), 3);
  EXPECT_EQ(weight->numberOfNonDefaultValuatedNodes(), 2u);

  EXPECT_EQ(g->getLocalProperty("label"), nullptr);
  auto *label = dynamic_cast<kvr::StringProperty *>(sg->getLocalProperty("label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getNodeDefaultValue(), "a");
  EXPECT_EQ(label->getEdgeDefaultValue(), "b");
  EXPECT_EQ(label->getNodeValue(node(2)), std::string("x\0y\"\\", 5));

  auto *meta = dynamic_cast<kvr::GraphProperty *>(inner->getLocalProperty("meta"));
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->getNodeDefaultValue(), nullptr);
  EXPECT_TRUE(meta->getEdgeDefaultValue().empty());
  EXPECT_EQ(meta->getNodeValue(node(3)), sg);
  EXPECT_EQ(meta->getEdgeValue(edge(3)), (std::set<edge>{edge(0), edge(2)}));
}

TEST_F(SmallFileTest, ViewPathValuesGetThisHostsBitmapDirectoryOnce) {
  kvr::PropertyInterface *tex = g->getLocalProperty("viewTexture");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->getNodeDefaultStringValue(), "/opt/bm/wood.png");
  EXPECT_EQ(tex->getEdgeDefaultStringValue(), "plain");
  EXPECT_EQ(tex->getNodeStringValue(node(0)), "/opt/bm/KavroBitmapDir/a.png");
  EXPECT_EQ(tex->getEdgeStringValue(edge(1)), "t:/opt/bm/b.png");

  auto *font = dynamic_cast<kvr::IntegerProperty *>(sg->getLocalProperty("viewFont"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getNodeDefaultValue(), 3);
  EXPECT_EQ(font->getEdgeDefaultValue(), 4);
  EXPECT_EQ(font->getNodeValue(node(2)), 12);
  EXPECT_EQ(font->getEdgeValue(edge(3)), -8);
}

TEST_F(SmallFileTest, AGivenBitmapDirectoryWinsOverTheHostsSetting) {
  // The host's setting is /opt/bm/; the read's own directory, even the
  // empty one, takes its place.
  const struct {
    const char *dir, *nodeDefault, *value;
  } cases[] = {
      {"", "wood.png", "KavroBitmapDir/a.png"},
      {"/srv/pics/", "/srv/pics/wood.png", "/srv/pics/KavroBitmapDir/a.png"},
      {"KavroBitmapDir/", "KavroBitmapDir/wood.png", "KavroBitmapDir/KavroBitmapDir/a.png"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("directory '") + c.dir + "'");
    kvr::ReadOptions limits;
    limits.bitmapDir = c.dir;
    std::unique_ptr<Graph> read = readBytes(kvrbtest::smallFile(), limits);
    kvr::PropertyInterface *tex = read->getLocalProperty("viewTexture");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->getNodeDefaultStringValue(), c.nodeDefault);
    EXPECT_EQ(tex->getEdgeDefaultStringValue(), "plain");
    EXPECT_EQ(tex->getNodeStringValue(node(0)), c.value);
    EXPECT_EQ(kvr::KavroBitmapDir, "/opt/bm/") << "the host's setting stays";
  }
}

TEST(ReaderProperties, ViewPathValuesMayBeShorterThanTheTypesFixedSize) {
  // "1" quoted is 3 bytes where an int takes 4: the count check must allow
  // for the text form, or twenty such records near the end would not fit.
  FileBuilder b;
  b.header(20, 0).u32(0).u32(1).property("viewFont", 0, "int").str("0").str("0").u32(20);
  for (std::uint32_t i = 0; i < 20; ++i)
    b.u32(i).quoted("1");
  b.u32(0).attributes(0);
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  EXPECT_EQ(g->getLocalProperty("viewFont")->numberOfNonDefaultValuatedNodes(), 20u);
}

TEST_F(SmallFileTest, AttributesKeepTheirFileIndexes) {
  node focus, none(7);
  std::vector<edge> path;
  kvr::DataSet nested;
  EXPECT_TRUE(g->getAttribute("focus", focus));
  EXPECT_EQ(focus, node(4));
  EXPECT_TRUE(g->getAttribute("none", none));
  EXPECT_FALSE(none.isValid());
  EXPECT_TRUE(g->getAttribute("path", path));
  EXPECT_EQ(path, (std::vector<edge>{edge(0), edge(3)}));
  ASSERT_TRUE(g->getAttribute("inner", nested));
  edge e;
  EXPECT_TRUE(nested.get("e", e));
  EXPECT_EQ(e, edge(1));
  EXPECT_TRUE(sg->getAttributes().empty());
  std::vector<node> ns;
  EXPECT_TRUE(inner->getAttribute("n", ns));
  EXPECT_EQ(ns, std::vector<node>{node(3)});
}

TEST(ReaderAttributes, ZeroInAFileWithoutSuchElementsIsTheInvalidHandle) {
  // What the exporter writes for a stale or invalid handle when the graph
  // has no nodes or no edges.
  kvr::DataSet ds;
  ds.set("n", node(0));
  ds.set("es", std::vector<edge>{edge(0), edge(0)});
  FileBuilder b;
  b.header(0, 0).u32(0).u32(0).attributes(0, ds);
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  node n(5);
  std::vector<edge> es;
  ASSERT_TRUE(g->getAttribute("n", n));
  EXPECT_FALSE(n.isValid());
  ASSERT_TRUE(g->getAttribute("es", es));
  EXPECT_EQ(es, (std::vector<edge>{edge(), edge()}));
}

TEST(ReaderHierarchy, SiblingsMayShareMembersAndPropertiesMayShareNames) {
  FileBuilder b;
  b.header(3, 1).edge(0, 1);
  b.u32(2).subgraph(7, 0, {{0, 1}}, {{0, 0}}).subgraph(3, 0, {{1, 2}}, {});
  b.u32(2);
  b.property("w", 0, "bool").u8(0).u8(1).u32(0).u32(0);
  b.property("w", 3, "bool").u8(1).u8(0).u32(1).u32(1).u8(0).u32(0);
  b.attributes(0).attributes(7).attributes(3);
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  std::vector<Graph *> kids = children(g.get());
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]->getId(), 7u);
  EXPECT_EQ(kids[1]->getId(), 3u);
  EXPECT_TRUE(kids[0]->isElement(node(1)) && kids[1]->isElement(node(1)));
  ASSERT_NE(kids[1]->getLocalProperty("w"), nullptr);
  EXPECT_NE(kids[1]->getLocalProperty("w"), g->getLocalProperty("w"));
  EXPECT_EQ(kids[1]->getLocalProperty("w")->getNodeStringValue(node(1)), "false");
  EXPECT_EQ(kids[1]->getLocalProperty("w")->getNodeStringValue(node(2)), "true");
}

TEST(ReaderHierarchy, ADeepChainReads) {
  // Each subgraph is the only child of the one before, with one node.
  const std::uint32_t depth = 5000;
  FileBuilder b;
  b.header(1, 0).u32(depth);
  for (std::uint32_t i = 1; i <= depth; ++i)
    b.subgraph(i, i - 1, {{0, 0}}, {});
  b.u32(0).attributes(0);
  for (std::uint32_t i = 1; i <= depth; ++i)
    b.attributes(i);
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  Graph *deepest = g->getDescendantGraph(depth);
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->getParentGraph()->getId(), depth - 1);
  EXPECT_TRUE(deepest->isElement(node(0)));
}

// ==== Limits ===============================================================

TEST(ReaderLimits, BudgetGrowsWithTheFileAndSaturates) {
  kvr::ReadOptions limits;
  EXPECT_EQ(limits.budget(0), std::uint64_t(1) << 24);
  EXPECT_EQ(limits.budget(1000), (std::uint64_t(1) << 24) + 256000);
  limits.elementsPerByte = ~std::uint64_t(0);
  EXPECT_EQ(limits.budget(2), ~std::uint64_t(0));
}

TEST(ReaderLimits, EverythingAFileMakesIsCharged) {
  kvr::ReadOptions tight;
  tight.baseElements = 20;
  tight.elementsPerByte = 0;

  struct Case {
    const char *name;
    std::string bytes;
    std::size_t offset;
  };
  std::vector<Case> cases;
  {
    FileBuilder b;
    b.header(15, 6).emptyTail(); // 21 elements
    cases.push_back({"header counts", b.bytes(), 8});
  }
  {
    // 10 nodes, then subgraphs of 6 each, listed downwards so that each
    // is held a member at a time: the second goes past 20.
    FileBuilder b;
    const Ranges down = {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}};
    b.header(10, 0).u32(2).subgraph(1, 0, down, {}).u32(2).u32(0).mark().ranges(down);
    cases.push_back({"range members", b.bytes(), b.marked() + 4});
  }
  {
    // A value costs one element: the ninth on top of 12 nodes goes past 20.
    FileBuilder b;
    b.header(12, 0).u32(0).u32(1).property("p", 0, "int").u32(0).u32(0).u32(9);
    for (std::uint32_t id = 0; id < 9; ++id) {
      if (id == 8)
        b.mark();
      b.u32(id).u32(5);
    }
    b.u32(0).attributes(0);
    cases.push_back({"values", b.bytes(), b.marked()});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      readBytes(c.bytes, tight);
      ADD_FAILURE() << "read past the limit";
    } catch (const kvrb::ReadError &e) {
      EXPECT_EQ(e.offset(), c.offset) << e.what();
      EXPECT_NE(std::string(e.what()).find("read limit"), std::string::npos) << e.what();
    }
  }
}

// A membership costs memory by members, not by the highest id: subgraphs
// that each name the last of 4 million nodes hold a few bytes apiece, where
// a bitmap up to that id would take 1 MB each. The header's nodes themselves
// are charged to the budget; the memberships add one element per member.
TEST(ReaderLimits, MembershipsCostByMembersNotByTheirIds) {
  constexpr std::uint32_t NODES = 4000000, SUBGRAPHS = 100;
  FileBuilder b;
  b.header(NODES, 0).u32(SUBGRAPHS);
  for (std::uint32_t id = 1; id <= SUBGRAPHS; ++id)
    b.subgraph(id, 0, {{NODES - 1, NODES - 1}}, {});
  b.u32(0).attributes(0);
  for (std::uint32_t id = 1; id <= SUBGRAPHS; ++id)
    b.attributes(id);
  ASSERT_LT(b.size(), 4096u);
  std::unique_ptr<Graph> g = readBytes(b.bytes());
  std::size_t bytes = 0;
  for (std::uint32_t id = 1; id <= SUBGRAPHS; ++id) {
    Graph *sg = g->getDescendantGraph(id);
    ASSERT_NE(sg, nullptr);
    EXPECT_TRUE(sg->isElement(node(NODES - 1)));
    EXPECT_FALSE(sg->isElement(node(0)));
    bytes += sg->membershipBytes();
  }
  EXPECT_LT(bytes, SUBGRAPHS * 128u);

  // The same file within a budget of exactly its nodes and members reads.
  kvr::ReadOptions exact;
  exact.baseElements = NODES + SUBGRAPHS;
  exact.elementsPerByte = 0;
  EXPECT_NO_THROW(readBytes(b.bytes(), exact));
  exact.baseElements -= 1;
  EXPECT_THROW(readBytes(b.bytes(), exact), kvrb::ReadError);
}

// A value costs one element, whatever its element's id: the host keeps few
// values of high ids in a form that holds what the values are worth. Each
// file reads within a budget of exactly its nodes and values, and not within
// one less; with the default budget, a small file of many properties with a
// value on the last of a million nodes each reads.
TEST(ReaderLimits, ValuesCostByValuesNotByTheirIds) {
  constexpr std::uint32_t NODES = 1000000;
  struct Case {
    const char *name;
    std::uint32_t properties;
    std::vector<std::uint32_t> ids; // of each property's values
  } cases[] = {
      {"20 properties, one value on the last node each", 20, {NODES - 1}},
      {"one property, values far apart", 1, {0, 250000, 500000, NODES - 1}},
      {"one property, values in descending order", 1, {NODES - 1, 600000, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileBuilder b;
    auto real = [&b](double v) { b.with([v](std::ostream &os) { kvr::DoubleType::writeb(os, v); }); };
    b.header(NODES, 0).u32(0).u32(c.properties);
    for (std::uint32_t k = 0; k < c.properties; ++k) {
      b.property("p" + std::to_string(k), 0, "double");
      real(0);
      real(0);
      b.u32(static_cast<std::uint32_t>(c.ids.size()));
      for (std::uint32_t id : c.ids) {
        b.u32(id);
        real(0.5 + id);
      }
      b.u32(0);
    }
    b.attributes(0);
    std::unique_ptr<Graph> g = readBytes(b.bytes());
    auto *p = dynamic_cast<kvr::DoubleProperty *>(g->getLocalProperty("p0"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c.ids.size(), p->numberOfNonDefaultValuatedNodes());
    for (std::uint32_t id : c.ids)
      EXPECT_EQ(0.5 + id, p->getNodeValue(node(id)));
    const std::uint64_t cost = NODES + std::uint64_t(c.properties) * c.ids.size();
    kvr::ReadOptions exact;
    exact.baseElements = cost;
    exact.elementsPerByte = 0;
    EXPECT_NO_THROW(readBytes(b.bytes(), exact));
    exact.baseElements -= 1;
    EXPECT_THROW(readBytes(b.bytes(), exact), kvrb::ReadError);
  }
}

// A range list costs what the host holds for it: one element per run while
// the subgraph keeps its runs alone (ascending, long enough on average), one
// per member otherwise. Each file reads within a budget of exactly its nodes
// and that cost, and not within one less.
TEST(ReaderLimits, RangeListsCostWhatTheHostHolds) {
  // Runs that cost one each are a shortcut.
  kvr::FastPathsScope shortcuts(true);
  constexpr std::uint32_t NODES = 1000000;
  Ranges shortAscending;
  for (std::uint32_t k = 0; k < 20; ++k)
    shortAscending.push_back({2 * k, 2 * k});
  struct Case {
    const char *name;
    Ranges nodes;
    std::uint64_t cost;
  } cases[] = {
      {"one run of every node", {{0, NODES - 1}}, 1},
      {"two long runs", {{0, 999}, {5000, NODES - 1}}, 2},
      {"long runs listed downwards", {{5000, NODES - 1}, {0, 999}}, NODES - 5000 + 1000},
      {"many short runs", shortAscending, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileBuilder b;
    b.header(NODES, 0).u32(1).subgraph(1, 0, c.nodes, {}).u32(0).attributes(0).attributes(1);
    kvr::ReadOptions exact;
    exact.baseElements = NODES + c.cost;
    exact.elementsPerByte = 0;
    EXPECT_NO_THROW(readBytes(b.bytes(), exact));
    exact.baseElements -= 1;
    EXPECT_THROW(readBytes(b.bytes(), exact), kvrb::ReadError);
  }
}

// ==== Streams and files ====================================================

TEST(ReaderInput, StreamAndFileReadLikeTheBuffer) {
  std::string bytes = kvrbtest::smallFile();
  std::istringstream is(bytes);
  EXPECT_EQ(kvrb::readKvrb(is)->nodeCount(), 5u);

  std::string path = ::testing::TempDir() + "reader_input_test.kvrb";
  {
    std::ofstream os(path, std::ios::binary);
    os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(kvrb::readKvrbFile(path)->edgeCount(), 4u);
  std::remove(path.c_str());
  EXPECT_THROW(kvrb::readKvrbFile(path), kvrb::IoError);
}

// An endless source is refused at its first 8 bytes when they are no .kvrb
// signature: /dev/zero, and a FIFO whose writer never stops, which then
// sees the pipe closed instead of filling the reader's memory.
TEST(ReaderInput, AnEndlessSourceIsRefusedAtItsSignature) {
  try {
    kvrb::readKvrbFile("/dev/zero");
    ADD_FAILURE() << "/dev/zero read";
  } catch (const kvrb::ReadError &e) {
    EXPECT_EQ(e.offset(), 0u);
    EXPECT_NE(std::string(e.what()).find("not a .kvrb file"), std::string::npos) << e.what();
  }

  const std::string fifo = ::testing::TempDir() + "reader_endless_fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::size_t written = 0;
  std::thread writer([&] {
    // The closed pipe is an EPIPE for this thread, not a SIGPIPE for all.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string junk(4096, 'x');
    ssize_t n;
    while (fd >= 0 && (n = ::write(fd, junk.data(), junk.size())) > 0)
      written += static_cast<std::size_t>(n);
    if (fd >= 0)
      ::close(fd);
  });
  EXPECT_THROW(kvrb::readKvrbFile(fifo), kvrb::ReadError);
  writer.join();
  std::remove(fifo.c_str());
  // What the writer got rid of is what fit into the pipe and the reader's
  // first read, not an unbounded amount.
  EXPECT_LT(written, std::size_t(1) << 24);
}

// A FIFO cannot tell its size: its bytes arrive in pieces and read as the
// same file does.
TEST(ReaderInput, AFifoReadsLikeTheFile) {
  const std::string bytes = kvrbtest::smallFile();
  const std::string fifo = ::testing::TempDir() + "reader_input_fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    // Pieces of 5 bytes, so that the signature and the rest come apart.
    for (std::size_t at = 0; fd >= 0 && at < bytes.size(); at += 5)
      if (::write(fd, bytes.data() + at, std::min<std::size_t>(5, bytes.size() - at)) < 0)
        break;
    if (fd >= 0)
      ::close(fd);
  });
  std::unique_ptr<Graph> g = kvrb::readKvrbFile(fifo);
  writer.join();
  std::remove(fifo.c_str());
  std::unique_ptr<Graph> same = readBytes(bytes);
  EXPECT_EQ(g->nodeCount(), same->nodeCount());
  EXPECT_EQ(g->edgeCount(), same->edgeCount());
  EXPECT_EQ(g->numberOfSubGraphs(), same->numberOfSubGraphs());
}

} // namespace
