//===- golden_read_test.cpp - the committed golden file, read back --------===//
//
// The fixture under tests/data reads, exports again to the same bytes, and
// refuses every truncated prefix of itself.
//
//===----------------------------------------------------------------------===//
#include "PluginHarness.h"
#include "ReadChecks.h"

#include "KvrbReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string goldenBytes() {
  std::ifstream in(KVRB_GOLDEN_PATH, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << KVRB_GOLDEN_PATH;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GoldenRead, ExportsBackToTheSameBytes) {
  const std::string golden = goldenBytes();
  ASSERT_FALSE(golden.empty());
  std::unique_ptr<kvr::Graph> g = kvrb::readKvrb(golden.data(), golden.size());
  kvrbtest::ExportResult again = kvrbtest::exportToString(g.get());
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.bytes, golden);
}

TEST(GoldenRead, EveryTruncatedPrefixIsRefused) {
  kvrbtest::expectEveryPrefixRefused(goldenBytes());
}

} // namespace
