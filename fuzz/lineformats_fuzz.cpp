//===- lineformats_fuzz.cpp - libFuzzer target for edge lists and Pajek ---===//
//
// The first byte chooses the format (edgelist, snap, konect, mtx, pajek),
// the rest is the document. It must read or be refused with a DataError; a
// graph read is written back in its format, which may refuse it with a
// WriteError only; what is written must read again and be written the same.
//
//===----------------------------------------------------------------------===//
#include "Error.h"
#include "kvrb/EdgeList.h"
#include "kvrb/Pajek.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

const kvrb::Format *const FORMATS[] = {&kvrb::EDGELIST_FORMAT, &kvrb::SNAP_FORMAT, &kvrb::KONECT_FORMAT,
                                       &kvrb::MTX_FORMAT, &kvrb::PAJEK_FORMAT};

/// The document written of what `doc` reads as; false when it is refused.
bool rewrite(const kvrb::Format &f, const std::string &doc, std::string &written) {
  std::istringstream in(doc);
  kvr::ReadOptions options;
  options.baseElements = 1 << 16; // numbers of nodes in a few bytes are refused, not made
  options.elementsPerByte = 64;
  std::unique_ptr<kvr::Graph> g;
  try {
    g = f.read(in, options);
  } catch (const kvr::DataError &) {
    return false;
  }
  std::ostringstream out;
  try {
    f.write(out, *g, {});
  } catch (const kvrb::WriteError &) {
    return false;
  }
  written = out.str();
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const kvrb::Format &f = *FORMATS[data[0] % (sizeof FORMATS / sizeof FORMATS[0])];
  const std::string doc(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string once, twice;
  if (!rewrite(f, doc, once))
    return 0;
  if (!rewrite(f, once, twice))
    fault("what we wrote does not read back", once);
  if (once != twice)
    fault("written twice differently", once + "\n---\n" + twice);
  return 0;
}
