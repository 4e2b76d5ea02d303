//===- read_errors_test.cpp - one budget and one error for every reader ---===//
#include "FileBuilder.h"

#include "KvrbReader.h"
#include "kvrb/GraphML.h"

#include "Error.h"
#include "ReadOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

const std::string GRAPHML_HEAD = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";

/// A file of `nodes` nodes and nothing else.
std::string nodesOnly(std::uint32_t nodes) {
  kvrbtest::FileBuilder b;
  b.header(nodes, 0).emptyTail();
  return b.bytes();
}

// The graph read is dropped at once: the tests here ask only whether the read throws, and what.
void readKvrbBytes(const std::string &bytes, const kvr::ReadOptions &options) {
  kvrb::readKvrb(bytes.data(), bytes.size(), options);
}

void readGraphMLText(const std::string &doc, const kvr::ReadOptions &options) {
  std::istringstream in(doc);
  kvrb::readGraphML(in, options);
}

// Every reader's refusal is a kvr::DataError that carries its place, and
// whose text is made from place and message in the one way.
TEST(ReadErrors, EveryReaderSaysWhereInOneForm) {
  // Cutting the two-node file to 10 bytes leaves 2 of the 4 bytes of the node count at offset 8,
  // and the error names the start of that field, not the end of the bytes. A file that cannot be
  // opened has no place, so its text begins with the message.
  struct Case {
    const char *name;
    std::function<void()> read;
    kvr::Where::Kind kind;
    std::string prefix; // what() begins with it
    bool format;        // a FormatError, else an InputError
  } cases[] = {
      {".kvrb truncated", [] { readKvrbBytes(nodesOnly(2).substr(0, 10), {}); }, kvr::Where::Kind::Offset,
       "offset 8: ", true},
      {".kvrb not one", [] { readKvrbBytes("GRAPHML!", {}); }, kvr::Where::Kind::Offset, "offset 0: not a .kvrb file",
       true},
      {"GraphML not well-formed", [] { readGraphMLText(GRAPHML_HEAD + "<graph>\n<node id=\"a\">\n</graph>", {}); },
       kvr::Where::Kind::LineColumn, "line ", true},
      {"GraphML edge to nowhere",
       [] { readGraphMLText(GRAPHML_HEAD + "<graph>\n<edge source=\"a\" target=\"b\"/>\n</graph></graphml>\n", {}); },
       kvr::Where::Kind::LineColumn, "line ", true},
      {"no such file", [] { kvrb::readKvrbFile("no/such/dir/x.kvrb"); }, kvr::Where::Kind::Nowhere, "cannot open",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      ADD_FAILURE() << "read";
    } catch (const kvr::DataError &e) {
      EXPECT_EQ(c.kind, e.where().kind()) << e.what();
      EXPECT_EQ(kvr::describe(e.where(), e.message()), e.what());
      EXPECT_EQ(0u, std::string(e.what()).rfind(c.prefix, 0)) << e.what();
      // dynamic_cast on a pointer gives null for another type, so these two lines ask for exactly
      // one of FormatError and InputError.
      EXPECT_EQ(c.format, dynamic_cast<const kvr::FormatError *>(&e) != nullptr);
      EXPECT_EQ(!c.format, dynamic_cast<const kvr::InputError *>(&e) != nullptr);
    }
  }
}

TEST(ReadErrors, PlacesReadAsTheyAreGiven) {
  // The offset ~0 is the largest 64-bit value and has to be printed unsigned and whole. A default
  // Where puts nothing in front of the message.
  struct Case {
    kvr::Where where;
    const char *text;
  } cases[] = {
      {kvr::Where::atOffset(0), "offset 0: m"},
      {kvr::Where::atOffset(~std::uint64_t(0)), "offset 18446744073709551615: m"},
      {kvr::Where::atLine(3, 17), "line 3, column 17: m"},
      {kvr::Where(), "m"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, kvr::describe(c.where, "m"));
    EXPECT_EQ(c.text, std::string(kvr::DataError(c.where, "m").what()));
  }
  kvrb::GraphMLError written("a name XML cannot carry");
  EXPECT_EQ(0, written.line());
  EXPECT_EQ(kvr::Where::Kind::Nowhere, written.where().kind());
}

// The limit is baseElements plus elementsPerByte for each byte read: 10 at first, 10 + 5 * 2 = 20
// after read(5). Taking 4 leaves 6, so 7 is refused and the 6 stay; after the growth 20 - 4 = 16
// are left. read() is given a total and not a step, so read(3) after read(5) changes nothing.
TEST(ReadBudget, TakesWhatFitsAndGrowsWithTheBytesRead) {
  kvr::ReadOptions options;
  options.baseElements = 10;
  options.elementsPerByte = 2;
  kvr::ReadBudget budget(options);
  EXPECT_EQ(10u, budget.limit());
  EXPECT_TRUE(budget.take(4));
  EXPECT_FALSE(budget.take(7)); // takes nothing
  EXPECT_EQ(6u, budget.left());
  budget.read(5);
  EXPECT_EQ(20u, budget.limit());
  EXPECT_EQ(16u, budget.left());
  budget.read(3); // bytes read never go back
  EXPECT_EQ(20u, budget.limit());
  EXPECT_TRUE(budget.take(16));
  EXPECT_FALSE(budget.take(1));
  const std::string refusal = budget.refusal("the thing", 1);
  EXPECT_NE(std::string::npos, refusal.find("the thing would make more than 20 ")) << refusal;
  EXPECT_NE(std::string::npos, refusal.find("read limit for 5 bytes")) << refusal;

  // 10 + 2 * (2^64 - 1) does not fit 64 bits, so the limit stops at the largest value; wrapped
  // round it would be 8.
  options.elementsPerByte = ~std::uint64_t(0);
  EXPECT_EQ(~std::uint64_t(0), kvr::ReadBudget(options, 2).limit());
}

// One ReadOptions limits every reader the same way: a budget too small for
// what the input makes is refused by each, with the one message.
TEST(ReadBudget, EveryReaderChargesTheOneBudget) {
  kvr::ReadOptions tight;
  tight.baseElements = 3;
  tight.elementsPerByte = 0;
  struct Case {
    const char *name;
    std::function<void(const kvr::ReadOptions &)> read;
  } cases[] = {
      {".kvrb", [](const kvr::ReadOptions &o) { readKvrbBytes(nodesOnly(4), o); }},
      {"GraphML",
       [](const kvr::ReadOptions &o) {
         readGraphMLText(GRAPHML_HEAD + "<graph><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/><node id=\"d\"/>"
                                        "</graph></graphml>\n",
                         o);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The same input reads with a limit of 5, so what refuses its 4 nodes under the limit of 3 is
    // the budget and no fault of the document.
    kvr::ReadOptions roomy = tight;
    roomy.baseElements = 5;
    EXPECT_NO_THROW(c.read(roomy));
    try {
      c.read(tight);
      ADD_FAILURE() << "read past the budget";
    } catch (const kvr::FormatError &e) {
      // message() leaves out the place, which is an offset for one reader and a line for the
      // other.
      EXPECT_NE(std::string::npos, e.message().find("would make more than 3 nodes, edges and memberships")) << e.what();
      EXPECT_NE(std::string::npos, e.message().find("read limit")) << e.what();
    }
  }
}

} // namespace
