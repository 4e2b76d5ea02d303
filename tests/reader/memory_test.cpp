//===- memory_test.cpp - what a refused file makes the reader allocate ----===//
//
// Every allocation of this program is counted (CountingNew.h), so that a
// test can set what the reader allocates for a file it refuses beside what
// it allocates for the sound file next to it.
//
//===----------------------------------------------------------------------===//
#include "CountingNew.h"
#include "FileBuilder.h"
#include "ReadChecks.h"

#include "FastPaths.h"

#include <gtest/gtest.h>


namespace {

using kvrbtest::FileBuilder;
using kvrbtest::Ranges;

/// Bytes asked for while reading `bytes`, and whether it read.
std::uint64_t bytesToRead(const std::string &bytes, bool &read) {
  const std::uint64_t before = kvrbtest::allocatedBytes;
  try {
    kvrbtest::readBytes(bytes);
    read = true;
  } catch (const kvrb::ReadError &) {
    read = false;
  }
  return kvrbtest::allocatedBytes - before;
}

// A chain of subgraphs that each keep their nodes as two runs: the last
// names a node that no ancestor holds, in the first range or a later one.
// Refusing it takes no more than reading the sound chain beside it: no
// graph up the chain turns its runs into members on the way to the fault.
TEST(ReaderMemory, AStrangerDeepInAChainIsRefusedWithoutExpandingItsAncestors) {
  kvr::FastPathsScope shortcuts(true); // member sets kept as runs
  constexpr std::uint32_t NODES = 1 << 20, DEPTH = 40;
  struct Case {
    const char *name;
    Ranges last; // the deepest subgraph's node ranges
  } cases[] = {
      {"in the first range", {{0, 1}, {2, NODES - 1}}},
      {"in the last range", {{0, 0}, {1, NODES - 1}}},
      {"in a range of its own", {{0, 0}, {2, NODES - 1}, {NODES, NODES}}},
  };
  auto chain = [&](const Ranges &last, std::uint32_t nodes) {
    FileBuilder b;
    b.header(nodes, 0).u32(DEPTH);
    for (std::uint32_t id = 1; id <= DEPTH; ++id)
      b.subgraph(id, id - 1, id < DEPTH ? Ranges{{0, 0}, {2, NODES - 1}} : last, {});
    b.u32(0);
    for (std::uint32_t id = 0; id <= DEPTH; ++id)
      b.attributes(id);
    return b.bytes();
  };
  bool read = false;
  const std::uint64_t sound = bytesToRead(chain({{0, 0}, {2, NODES - 1}}, NODES + 1), read);
  ASSERT_TRUE(read);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t refused = bytesToRead(chain(c.last, NODES + 1), read);
    EXPECT_FALSE(read);
    EXPECT_LE(refused, sound + 4096);
  }
}

// A subgraph that keeps its nodes as runs, with an edge whose end it does
// not list: refused without turning the runs into members first.
TEST(ReaderMemory, AnEdgeEndNotListedIsRefusedWithoutExpandingTheNodes) {
  kvr::FastPathsScope shortcuts(true); // member sets kept as runs
  constexpr std::uint32_t NODES = 1 << 20;
  auto file = [&](std::uint32_t source) {
    FileBuilder b;
    b.header(NODES, 1).edge(source, NODES - 1).u32(1).subgraph(1, 0, {{0, 0}, {2, NODES - 1}}, {{0, 0}});
    b.u32(0).attributes(0).attributes(1);
    return b.bytes();
  };
  bool read = false;
  const std::uint64_t sound = bytesToRead(file(3), read);
  ASSERT_TRUE(read);
  const std::uint64_t refused = bytesToRead(file(1), read);
  EXPECT_FALSE(read);
  EXPECT_LE(refused, sound + 4096);
}

// A property with a value on every node or edge, ascending as the plugin
// writes them: the store takes the slots for all of them at once, instead
// of growing block by block to twice as many bytes.
TEST(ReaderMemory, ValuesOnEveryElementTakeTheirSlotsOnce) {
  kvr::FastPathsScope shortcuts(true); // values by blocks of records
  constexpr std::uint32_t N = 1 << 18;
  struct Case {
    const char *name;
    const char *type;
    std::string value; // binary, not the default (all bytes 0)
    bool edges;
  } cases[] = {
      {"int node values", "int", std::string("\x01\0\0\0", 4), false},
      {"double node values", "double", std::string("\0\0\0\0\0\0\xf0\x3f", 8), false},
      {"int edge values", "int", std::string("\x01\0\0\0", 4), true},
      {"double edge values", "double", std::string("\0\0\0\0\0\0\xf0\x3f", 8), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // `values` records of ids 0, 1, ... on the case's side.
    auto file = [&](std::uint32_t values) {
      FileBuilder b;
      b.header(c.edges ? 1 : N, c.edges ? N : 0);
      for (std::uint32_t i = 0; c.edges && i < N; ++i)
        b.edge(0, 0);
      b.u32(0).u32(1).property("p", 0, c.type);
      b.raw(std::string(c.value.size(), '\0')).raw(std::string(c.value.size(), '\0'));
      for (bool edgeSide : {false, true}) {
        const std::uint32_t n = edgeSide == c.edges ? values : 0;
        b.u32(n);
        for (std::uint32_t i = 0; i < n; ++i)
          b.u32(i).raw(c.value);
      }
      return b.attributes(0).bytes();
    };
    bool read = false;
    const std::uint64_t without = bytesToRead(file(0), read);
    ASSERT_TRUE(read);
    const std::uint64_t with = bytesToRead(file(N), read);
    ASSERT_TRUE(read);
    // The slots and their marks, with a little to spare.
    EXPECT_LE(with - without, std::uint64_t(N) * c.value.size() * 5 / 4);
  }
}

} // namespace
