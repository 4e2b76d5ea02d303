//===- lineformats_fuzz.cpp - libFuzzer target for edge lists and Pajek ---===//
//
// The first byte chooses the format (edgelist, snap, konect, mtx, pajek),
// the rest is the document. Any document reads or is refused, and what is
// written of it in its format reads back the same (RoundTrip.h).
//
//===----------------------------------------------------------------------===//
#include "RoundTrip.h"
#include "kvrb/EdgeList.h"
#include "kvrb/Pajek.h"

#include <cstddef>
#include <cstdint>

namespace {

const kvrb::Format *const FORMATS[] = {&kvrb::EDGELIST_FORMAT, &kvrb::SNAP_FORMAT, &kvrb::KONECT_FORMAT,
                                       &kvrb::MTX_FORMAT, &kvrb::PAJEK_FORMAT};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const kvrb::Format &f = *FORMATS[data[0] % (sizeof FORMATS / sizeof FORMATS[0])];
  kvrbfuzz::checkRoundTrip(
      std::string(reinterpret_cast<const char *>(data) + 1, size - 1),
      [&f](std::istream &in, const kvr::ReadOptions &options) { return f.read(in, options); },
      [&f](std::ostream &out, kvr::Graph &g) { f.write(out, g, {}); });
  return 0;
}
