//===- Format.cpp - GML in the format registry ----------------------------===//
#include "kvrb/GML.h"

#include "GmlLexer.h"

namespace kvrb {
namespace {

// The null ends the list, so a new extension goes before it.
const char *const EXTENSIONS[] = {".gml", nullptr};

std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options) { return readGML(in, options); }

// The settings are ignored: GML is written the same way whatever the caller chose.
void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) { writeGML(out, g); }

} // namespace

// Values are matched to Format's fields by position, so their order matters.
const Format GML_FORMAT = {"gml", "GML", EXTENSIONS, gml::looksLikeGml, read, write, false};

} // namespace kvrb
