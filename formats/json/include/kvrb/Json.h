//===- kvrb/Json.h - the JSON graphs of the web, read and written -*- C++ -*-===//
//
// Four JSON forms of a graph, each a dialect of one reader and one writer:
// networkx's node-link data, d3's force form, Cytoscape.js elements and
// graphology's serialized graph. The reader finds the dialect from the
// document's shape unless told; docs/json.md gives each mapping in full.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_JSON_H
#define KVRB_JSON_H

#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {

enum class JsonDialect {
  /// Reading: found from the document's shape. Writing: NodeLink.
  Auto,
  /// networkx's node_link_data: directed, multigraph, graph, nodes, links.
  NodeLink,
  /// d3's force form: nodes and links, ends by index or by id.
  D3,
  /// Cytoscape.js: elements, with data, position, classes and compound parents.
  Cytoscape,
  /// graphology's serialized form: attributes, options, nodes, edges.
  Graphology,
};

/// The registry's entry of the dialect (Auto: "json"): its name and title.
const Format &dialectFormat(JsonDialect d);
inline const char *dialectName(JsonDialect d) { return dialectFormat(d).name; }

/// Reads one JSON graph document. Throws kvr::FormatError at the line and
/// column of the fault, the message naming the path of the element
/// ("elements.nodes[17].data.weight: ..."), and kvr::InputError for a
/// stream that fails.
std::unique_ptr<kvr::Graph> readJson(std::istream &in, const kvr::ReadOptions &options,
                                     JsonDialect dialect = JsonDialect::Auto);

/// Writes the hierarchy of `g` in `dialect`. Throws WriteError for what the
/// dialect cannot carry, naming it.
void writeJson(std::ostream &out, const kvr::Graph &g, JsonDialect dialect = JsonDialect::Auto);

/// The registry's entries: "json" (any dialect in, node-link out, .json),
/// and one per dialect by name ("node-link", "d3", "cytoscape" with
/// .cyjs, "graphology").
extern const Format JSON_FORMAT, NODE_LINK_FORMAT, D3_FORMAT, CYTOSCAPE_FORMAT, GRAPHOLOGY_FORMAT;

} // namespace kvrb

#endif // KVRB_JSON_H
