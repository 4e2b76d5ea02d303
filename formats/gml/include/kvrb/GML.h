//===- kvrb/GML.h - GML reading and writing ---------------------*- C++ -*-===//
//
// Reads a GML document (the dialects networkx, igraph, graph-tool, Gephi,
// Cytoscape and yEd write) into a new host graph and writes a host graph
// back as GML that those tools read. docs/gml.md gives the mapping; in short:
//
// - node and edge keys become typed properties of the root graph (a nested
//   list's keys named by their path, "graphics.outline"; a key repeated in
//   one element a vector), graph keys attributes of the root (a nested list
//   a nested set, a repeated key a list, kvrb/Identity.h);
// - `graphics` x, y, z, w, h, d and fill become the view properties
//   viewLayout, viewSize and viewColor (kvrb/ViewProperties.h);
// - yEd's groups (isGroup, gid) become subgraphs held by their group's
//   node (kvrb/ParentForest.h), and such a hierarchy is written back so;
// - ids, `directed` and which elements have a key are kept as every format
//   keeps them (kvrb/Identity.h).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GML_H
#define KVRB_GML_H

#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {

/// Reads one GML document from `in`. Throws kvr::FormatError ("line L,
/// column C: ...") for a document that is no GML or holds what the mapping
/// cannot carry, or that would make more than the budget of `options`
/// allows (a node, an edge and a value one element each); kvr::InputError
/// for a stream that fails before its end.
std::unique_ptr<kvr::Graph> readGML(std::istream &in, const kvr::ReadOptions &options = {});

/// Writes the hierarchy of `g` (any graph of it) to `os` as GML in 7-bit
/// ASCII and flushes it. Throws WriteError for what GML cannot hold
/// (subgraphs that are no groups of nodes, graph-valued properties, a name
/// two host names would share, text that is not UTF-8), and "the document
/// could not be written" as soon as `os` fails.
void writeGML(std::ostream &os, const kvr::Graph &g);

/// GML in the format registry (kvrb/Formats.h).
extern const Format GML_FORMAT;

} // namespace kvrb

#endif // KVRB_GML_H
