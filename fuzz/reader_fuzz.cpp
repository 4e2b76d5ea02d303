//===- reader_fuzz.cpp - libFuzzer target for the .kvrb reader ------------===//
//
// Any input must either read or be refused with a FormatError: no crash, no
// hang, no memory out of proportion to the input, nothing else thrown.
//
// Each input is read and what it reads as exported through the plugin
// twice, with the shortcuts and without them (FastPaths.h): both must
// give the same file, or the same refusal. A budget refusal may stand on
// one side alone, since the general paths hold members one by one.
//
//===----------------------------------------------------------------------===//
#include "FastPaths.h"
#include "KvrbReader.h"
#include "kvrb/PluginHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

/// The file the plugin writes for what `data` reads as, or the refusal.
std::string outcome(const std::uint8_t *data, std::size_t size, bool shortcuts) {
  kvr::FastPathsScope mode(shortcuts);
  // A smaller element budget than the default: a tiny input may still ask
  // for many nodes, and building millions of them per run would only slow
  // the search down.
  kvr::ReadOptions limits;
  limits.baseElements = 1 << 16;
  std::unique_ptr<kvr::Graph> g;
  try {
    g = kvrb::readKvrb(data, size, limits);
  } catch (const kvr::FormatError &e) {
    // A refused file is a good answer.
    return std::string("error: ") + e.what();
  }
  std::stringstream file;
  if (!kvrb::exportWithPlugin(*g, file, kvrb::hostBitmapDir()))
    return "the export failed";
  return file.str();
}

bool overBudget(const std::string &outcome) {
  return outcome.compare(0, 7, "error: ") == 0 && outcome.find("would make more than") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool loaded = [] {
    kvrb::loadPlugin(KVRB_PLUGIN_DIR);
    return true;
  }();
  (void)loaded;
  const std::string fast = outcome(data, size, true), general = outcome(data, size, false);
  if (fast != general && !overBudget(fast) && !overBudget(general)) {
    std::fprintf(stderr, "the shortcuts and the general paths differ:\n--- shortcuts (%zu bytes)\n%.300s\n"
                         "--- general (%zu bytes)\n%.300s\n",
                 fast.size(), fast.c_str(), general.size(), general.c_str());
    std::abort();
  }
  return 0;
}
