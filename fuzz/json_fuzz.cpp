//===- json_fuzz.cpp - libFuzzer target for the JSON reader and writer ----===//
//
// Any document must either read, in every dialect, or be refused with a
// kvr::DataError. A document that reads is written back in the dialect it
// was read as, which must not throw but for what JSON cannot carry (a
// WriteError); what is written must read back and be written again the
// same. The forward walk and the general walks read it alike: the same
// document written, or the same refusal.
//
//===----------------------------------------------------------------------===//
#include "Error.h"
#include "FastPaths.h"
#include "kvrb/Json.h"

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

/// What `doc` reads as, written in `dialect`; the refusal where it is
/// refused.
std::string written(const std::string &doc, kvrb::JsonDialect dialect, bool &refused) {
  refused = false;
  std::unique_ptr<kvr::Graph> g;
  try {
    std::istringstream in(doc);
    g = kvrb::readJson(in, {}, dialect);
  } catch (const kvr::DataError &e) {
    refused = true;
    return e.what();
  }
  g->assertInvariants();
  std::ostringstream out;
  try {
    kvrb::writeJson(out, *g, dialect);
  } catch (const kvrb::WriteError &e) {
    refused = true;
    return e.what();
  }
  return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string doc(reinterpret_cast<const char *>(data), size);
  for (kvrb::JsonDialect d : {kvrb::JsonDialect::Auto, kvrb::JsonDialect::NodeLink, kvrb::JsonDialect::D3,
                              kvrb::JsonDialect::Cytoscape, kvrb::JsonDialect::Graphology}) {
    bool refused, generalRefused;
    const std::string once = written(doc, d, refused);
    std::string general;
    {
      kvr::FastPathsScope off(false);
      general = written(doc, d, generalRefused);
    }
    if (general != once || generalRefused != refused)
      fault("the forward walk and the general walks read it apart", once + "\n--- the general walks\n" + general, doc);
    if (refused)
      continue;
    const kvrb::JsonDialect as = d == kvrb::JsonDialect::Auto ? kvrb::JsonDialect::NodeLink : d;
    const std::string twice = written(once, as, refused);
    if (refused)
      fault("what the writer made is refused", kvrb::dialectName(as), once);
    if (twice != once)
      fault("written, read back and written again, the document changed", twice, once);
  }
  return 0;
}
