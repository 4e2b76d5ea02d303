//===- Format.cpp - GraphML in the format registry ------------------------===//
#include "kvrb/GraphML.h"

#include "kvrb/XmlHead.h"

namespace kvrb {
namespace {

// The null entry ends the list, as no count goes with it.
const char *const EXTENSIONS[] = {".graphml", nullptr};

bool recognises(std::string_view head) { return xmlRootName(head) == "graphml"; }

std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options) {
  return readGraphML(in, options);
}

// Rethrows the host's DataError as WriteError with the same message, so callers going through the
// registry can catch the registry's own type. Other exceptions pass through unchanged.
void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  try {
    writeGraphML(out, g);
  } catch (const kvr::DataError &e) {
    throw WriteError(e.what());
  }
}

} // namespace

const Format GRAPHML_FORMAT = {"graphml", "GraphML", EXTENSIONS, recognises, read, write, false};

} // namespace kvrb
