//===- Format.cpp - GEXF in the format registry ---------------------------===//
#include "kvrb/Gexf.h"

#include "kvrb/XmlHead.h"

namespace kvrb {
namespace {

const char *const EXTENSIONS[] = {".gexf", nullptr};

bool recognises(std::string_view head) { return xmlRootName(head) == "gexf"; }

// The write settings are ignored. A kvr::DataError from writeGexf leaves here as a WriteError with
// the same message; any other exception passes through unchanged.
void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  try {
    writeGexf(out, g);
  } catch (const kvr::DataError &e) {
    throw WriteError(e.what());
  }
}

} // namespace

const Format GEXF_FORMAT = {"gexf", "GEXF", EXTENSIONS, recognises, readGexf, write, false};

} // namespace kvrb
