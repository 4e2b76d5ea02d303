//===- golden_test.cpp - the golden hierarchy against its checked-in file -===//
//
// Exports the hierarchy of GoldenGraph.h through the loaded plugin and
// compares it byte for byte with tests/data/golden.kvrb, the file that
// docs/format.md takes apart. Any change to what the plugin or the host
// serializers write shows here first.
//
// To regenerate the fixture on purpose, run this test binary with
// KVRB_REGENERATE_GOLDEN=1: it then writes the file instead of comparing.
//
//===----------------------------------------------------------------------===//
#include "GoldenGraph.h"
#include "PluginHarness.h"

#include "Kavro.h"
#include "kvrb/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const GOLDEN_PATH = KVRB_GOLDEN_PATH;

bool regenerationRequested() {
  const char *v = std::getenv("KVRB_REGENERATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

std::string readFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The 16-byte lines of `bytes` around `offset`, as "offset: hex", with
/// '>' before the byte at `offset`.
std::string hexContext(const std::string &bytes, std::size_t offset) {
  std::ostringstream out;
  out << std::hex << std::setfill('0');
  const std::size_t lineOf = offset / 16 * 16;
  const std::size_t from = lineOf >= 16 ? lineOf - 16 : 0;
  const std::size_t to = std::min(bytes.size(), lineOf + 32);
  for (std::size_t line = from; line < to; line += 16) {
    out << "  " << std::setw(6) << line << ':';
    for (std::size_t i = line; i < std::min(to, line + 16); ++i)
      out << (i == offset ? '>' : ' ') << std::setw(2)
          << static_cast<unsigned int>(static_cast<unsigned char>(bytes[i]));
    out << '\n';
  }
  return out.str();
}

::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common),
                    expected.begin())
          .first -
      actual.begin());
  if (at == common && actual.size() == expected.size())
    return ::testing::AssertionSuccess();
  // Built in one stream: AssertionResult does not keep std::hex between
  // insertions.
  std::ostringstream what;
  what << "first difference at offset " << at << " (0x" << std::hex << at << std::dec
       << "); exported " << actual.size() << " bytes, fixture " << expected.size()
       << "\nfixture:\n"
       << hexContext(expected, at) << "exported:\n"
       << hexContext(actual, at);
  return ::testing::AssertionFailure() << what.str();
}

class Golden : public ::testing::Test {
protected:
  kvrbtest::BitmapDirScope dir{kvrbtest::GOLDEN_BITMAP_DIR};
  kvrbtest::GoldenGraph golden = kvrbtest::makeGoldenGraph();
};

TEST_F(Golden, ExportMatchesTheFixture) {
  kvrbtest::ExportResult r = kvrbtest::exportToString(golden.root.get());
  ASSERT_TRUE(r.ok);
  if (regenerationRequested()) {
    std::ofstream out(GOLDEN_PATH, std::ios::binary | std::ios::trunc);
    out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write " << GOLDEN_PATH;
    GTEST_SKIP() << "wrote " << r.bytes.size() << " bytes to " << GOLDEN_PATH
                 << " instead of comparing";
  }
  const std::string expected = readFile(GOLDEN_PATH);
  ASSERT_FALSE(expected.empty()) << "cannot read " << GOLDEN_PATH;
  EXPECT_TRUE(sameBytes(r.bytes, expected));
}

TEST_F(Golden, ExportingAgainGivesTheSameBytes) {
  // The same plugin object twice, then a new one: neither the numbering left
  // in the object nor the first export's effect on the hierarchy (its
  // attributes are renumbered on the way out) may change the bytes.
  std::unique_ptr<kvr::ExportModule> ex = kvrbtest::makeExporter(golden.root.get());
  ASSERT_NE(ex, nullptr);
  std::ostringstream first, second;
  ASSERT_TRUE(ex->exportGraph(first));
  ASSERT_TRUE(ex->exportGraph(second));
  EXPECT_TRUE(sameBytes(second.str(), first.str()));
  kvrbtest::ExportResult fresh = kvrbtest::exportToString(golden.root.get());
  ASSERT_TRUE(fresh.ok);
  EXPECT_TRUE(sameBytes(fresh.bytes, first.str()));
}

TEST(GoldenThroughTheHostLayer, EachExportHasItsOwnBitmapDirectory) {
  // Exports through the host layer from several threads at once, half with
  // the fixture's directory and half with another, while the host's own
  // setting is a third: each file is the one of its directory, and the
  // setting is the same afterwards.
  const std::string plugin = KVRB_PLUGIN_PATH;
  kvrb::loadPlugin(plugin.substr(0, plugin.rfind('/')));
  const std::string expected = readFile(GOLDEN_PATH);
  ASSERT_FALSE(expected.empty()) << "cannot read " << GOLDEN_PATH;
  kvrbtest::BitmapDirScope host{"/the/hosts/own/"};
  auto exportWith = [](const std::string &dir) {
    kvrbtest::GoldenGraph golden = kvrbtest::makeGoldenGraph();
    std::ostringstream os;
    EXPECT_TRUE(kvrb::exportWithPlugin(*golden.root, os, dir));
    return os.str();
  };
  const std::string other = exportWith("/elsewhere/");
  ASSERT_NE(other, expected) << "the golden graph holds its directory in view paths";

  constexpr int THREADS = 8;
  std::vector<std::string> files(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10 && files[t].empty(); ++round) {
        const std::string f = exportWith(t % 2 == 0 ? kvrbtest::GOLDEN_BITMAP_DIR : "/elsewhere/");
        if (f != (t % 2 == 0 ? expected : other))
          files[t] = f;
      }
    });
  for (std::thread &t : threads)
    t.join();
  for (int t = 0; t < THREADS; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_TRUE(files[t].empty()) << "an export wrote another directory's file";
  }
  EXPECT_EQ(kvr::KavroBitmapDir, "/the/hosts/own/");
}

} // namespace
