//===- Format.cpp - the JSON dialects in the format registry --------------===//
#include "kvrb/Json.h"

#include <string_view>

namespace kvrb {
namespace {

const char *const JSON_EXTENSIONS[] = {".json", nullptr};
const char *const CYTOSCAPE_EXTENSIONS[] = {".cyjs", nullptr};
const char *const NO_EXTENSIONS[] = {nullptr};

/// A document whose first character past spaces (and a byte order mark)
/// opens an object: every dialect's graph is one. The dialects named alone
/// are never guessed from content; "json" finds them.
bool startsLikeJson(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF")
    head.remove_prefix(3);
  for (char c : head) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    return c == '{';
  }
  return false;
}
bool never(std::string_view) { return false; }

template <JsonDialect D> std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options) {
  return readJson(in, options, D);
}
template <JsonDialect D> void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) { writeJson(out, g, D); }

} // namespace

const Format JSON_FORMAT = {"json", "JSON", JSON_EXTENSIONS, startsLikeJson,
                            read<JsonDialect::Auto>, write<JsonDialect::Auto>, false};
const Format NODE_LINK_FORMAT = {"node-link", "node-link JSON", NO_EXTENSIONS, never,
                                 read<JsonDialect::NodeLink>, write<JsonDialect::NodeLink>, false};
const Format D3_FORMAT = {"d3", "d3 JSON", NO_EXTENSIONS, never, read<JsonDialect::D3>, write<JsonDialect::D3>, false};
const Format CYTOSCAPE_FORMAT = {"cytoscape", "Cytoscape.js JSON", CYTOSCAPE_EXTENSIONS, never,
                                 read<JsonDialect::Cytoscape>, write<JsonDialect::Cytoscape>, false};
const Format GRAPHOLOGY_FORMAT = {"graphology", "graphology JSON", NO_EXTENSIONS, never,
                                  read<JsonDialect::Graphology>, write<JsonDialect::Graphology>, false};

const Format &dialectFormat(JsonDialect d) {
  switch (d) {
  case JsonDialect::NodeLink:
    return NODE_LINK_FORMAT;
  case JsonDialect::D3:
    return D3_FORMAT;
  case JsonDialect::Cytoscape:
    return CYTOSCAPE_FORMAT;
  case JsonDialect::Graphology:
    return GRAPHOLOGY_FORMAT;
  case JsonDialect::Auto:
    break;
  }
  return JSON_FORMAT;
}

} // namespace kvrb
