//===- switch_test.cpp - the switch reaches the plugin loaded with dlopen --===//
//
// The switch lives in the host library, so the plugin sees a test's
// setting. Without the shortcuts its numbering stores an index for every
// node and edge, 4 bytes each, where a root that was only added to needs
// none; the process's heap (counted by the benchmarks' allocator, which
// this test links) shows which way the export went. Both ways write the
// same file.
//
//===----------------------------------------------------------------------===//
#include "CountingAllocator.h"
#include "FastPaths.h"
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <streambuf>

namespace {

/// Takes every byte and keeps none, so the sink allocates nothing.
class NullBuf final : public std::streambuf {
protected:
  std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

TEST(FastPathsSwitch, ThePluginTakesTheGeneralPathsWhenTheyAreOn) {
  constexpr unsigned int N = 100000;
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(N);
  std::vector<std::pair<kvr::node, kvr::node>> ends;
  for (unsigned int k = 0; k < N; ++k)
    ends.emplace_back(kvr::node(k), kvr::node((k + 1) % N));
  g->addEdges(std::move(ends));
  std::string files[2];
  std::size_t heap[2];
  for (const bool shortcuts : {true, false}) {
    SCOPED_TRACE(shortcuts ? "shortcuts" : "general paths");
    kvr::FastPathsScope mode(shortcuts);
    std::unique_ptr<kvr::ExportModule> ex = kvrbtest::makeExporter(g.get());
    ASSERT_NE(nullptr, ex);
    NullBuf sink;
    std::ostream os(&sink);
    const std::size_t before = kvrbbench::liveBytes();
    kvrbbench::resetPeak();
    ASSERT_TRUE(ex->exportGraph(os));
    heap[shortcuts] = kvrbbench::peakBytes() - before;
    const kvrbtest::ExportResult file = kvrbtest::exportToString(g.get());
    ASSERT_TRUE(file.ok);
    files[shortcuts] = file.bytes;
  }
  EXPECT_EQ(files[true], files[false]);
  EXPECT_LT(heap[true], std::size_t(N)) << "the identity numbering stores nothing";
  EXPECT_GE(heap[false], std::size_t(4) * 2 * N) << "the index containers hold every node and edge";
}

} // namespace
