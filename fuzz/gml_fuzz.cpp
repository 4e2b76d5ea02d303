//===- gml_fuzz.cpp - libFuzzer target for the GML reader and writer ------===//
//
// Any document must either read or be refused with a FormatError. A document
// that reads is written back out, which must not throw; what is written must
// be 7-bit ASCII, read back, and be written again the same.
//
//===----------------------------------------------------------------------===//
#include "Error.h"
#include "kvrb/GML.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail, const std::string &doc) {
  std::fprintf(stderr, "%s: %s\n--- document\n%s\n", what, detail.c_str(), doc.c_str());
  std::abort();
}

/// The GML written of the graph `doc` reads into; empty when it is refused.
std::string written(const std::string &doc, bool mayRefuse) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g;
  try {
    g = kvrb::readGML(in);
  } catch (const kvr::FormatError &e) {
    if (!mayRefuse)
      fault("the reader refuses what the writer made", e.what(), doc);
    return std::string();
  }
  std::ostringstream out;
  try {
    kvrb::writeGML(out, *g);
  } catch (const kvrb::WriteError &e) {
    fault("the writer refuses what the reader made", e.what(), doc);
  }
  return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string doc(reinterpret_cast<const char *>(data), size);
  const std::string once = written(doc, true);
  if (once.empty())
    return 0;
  for (unsigned char c : once)
    if (c >= 0x80)
      fault("the writer made a byte past ASCII", std::to_string(c), once);
  const std::string twice = written(once, false);
  if (twice != once)
    fault("written again, the document differs", twice, once);
  return 0;
}
