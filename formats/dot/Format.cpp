//===- Format.cpp - DOT in the format registry ----------------------------===//
#include "kvrb/Dot.h"
#include "kvrb/DotDocument.h"

namespace kvrb {
namespace {

// Ties the DOT reader, writer and content sniffer into one registry entry; the extension list ends
// in a null pointer, so a walk over it needs no count.
const char *const EXTENSIONS[] = {".dot", ".gv", nullptr};

std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options) { return readDot(in, options); }

void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) { writeDot(out, g); }

} // namespace

const Format DOT_FORMAT = {"dot", "DOT", EXTENSIONS, dot::startsLikeDot, read, write, false};

} // namespace kvrb
