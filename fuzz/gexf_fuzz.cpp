//===- gexf_fuzz.cpp - libFuzzer target for GEXF ---------------------------===//
//
// Any document reads or is refused, and what is written of it reads back
// the same (RoundTrip.h).
//
//===----------------------------------------------------------------------===//
#include "RoundTrip.h"
#include "kvrb/Gexf.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  kvrbfuzz::checkRoundTrip(
      std::string(reinterpret_cast<const char *>(data), size),
      [](std::istream &in, const kvr::ReadOptions &options) { return kvrb::GEXF_FORMAT.read(in, options); },
      [](std::ostream &out, kvr::Graph &g) { kvrb::GEXF_FORMAT.write(out, g, {}); });
  return 0;
}
