//===- RoundTrip.h - what the text formats' fuzz targets check -*- C++ -*-===//
//
// A document must read or be refused with a DataError; a graph read is
// written back, which may refuse it with a WriteError only; what is
// written must read again and be written the same.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_FUZZ_ROUNDTRIP_H
#define KVRB_FUZZ_ROUNDTRIP_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace kvrbfuzz {

[[noreturn]] inline void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

/// Limits under which numbers of nodes in a few bytes are refused, not made.
inline kvr::ReadOptions smallLimits() {
  kvr::ReadOptions options;
  options.baseElements = 1 << 16;
  options.elementsPerByte = 64;
  return options;
}

/// The document `write(out, graph)` makes of what `read(in, options)` makes
/// of `doc`; false when either refuses it.
template <typename Read, typename Write>
bool rewrite(const std::string &doc, Read read, Write write, std::string &written) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g;
  try {
    g = read(in, smallLimits());
  } catch (const kvr::DataError &) {
    return false;
  }
  std::ostringstream out;
  try {
    write(out, *g);
  } catch (const kvrb::WriteError &) {
    return false;
  }
  written = out.str();
  return true;
}

/// Aborts unless what `doc` is written as reads back and is written the same.
template <typename Read, typename Write> void checkRoundTrip(const std::string &doc, Read read, Write write) {
  std::string once, twice;
  if (!rewrite(doc, read, write, once))
    return;
  if (!rewrite(once, read, write, twice))
    fault("what we wrote does not read back", once);
  if (once != twice)
    fault("written twice differently", once + "\n---\n" + twice);
}

} // namespace kvrbfuzz

#endif // KVRB_FUZZ_ROUNDTRIP_H
