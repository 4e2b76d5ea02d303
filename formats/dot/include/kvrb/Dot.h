//===- kvrb/Dot.h - DOT reading and writing ---------------------*- C++ -*-===//
//
// Reads a Graphviz DOT document into a new host graph hierarchy, as
// Graphviz's own parser (libcgraph) reads it, and writes a hierarchy back as
// DOT that Graphviz draws with its clusters. docs/dot.md gives the mapping;
// in short:
//
// - node, edge and graph attributes become string properties of the root
//   and string attributes of the graph that sets them, each property's
//   default the document's `node [...]` / `edge [...]` default; `label`,
//   `pos`, `color`/`fillcolor`, `width`/`height`, `penwidth` and `shape`
//   also give the host's view properties (kvrb/ViewProperties.h);
// - clusters and named subgraphs become subgraphs, with their attributes
//   and every node and edge named or made in them; anonymous `{ ... }`
//   groups are syntax only;
// - node names, edge keys, the graph's name and its direction are kept as
//   every format keeps them (kvrb/Identity.h), `strict` in the root's bool
//   attribute STRICT.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_DOT_H
#define KVRB_DOT_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {
namespace dot {

/// Root bool attribute: the document said `strict`.
constexpr const char *STRICT = "kvrb.strict";

} // namespace dot

/// Reads one DOT document from `in`. Throws kvr::FormatError ("line L,
/// column C: ...") for a document libcgraph would refuse, for more than one
/// graph, and for what would make more than the element budget of `options`
/// allows (a node, an edge, a subgraph, a membership, a value one each);
/// kvr::InputError for a stream that fails.
std::unique_ptr<kvr::Graph> readDot(std::istream &in, const kvr::ReadOptions &options = {});

/// Writes the hierarchy of `g` (any graph of it) to `os` and flushes it.
/// Throws WriteError for a name or value DOT cannot carry, naming it, and
/// when `os` fails.
void writeDot(std::ostream &os, const kvr::Graph &g);

/// DOT in the format registry (kvrb/Formats.h).
extern const Format DOT_FORMAT;

} // namespace kvrb

#endif // KVRB_DOT_H
