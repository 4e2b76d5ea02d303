//===- kvrb/EdgeList.h - edge lists: plain, ncol, SNAP, KONECT, MatrixMarket -*- C++ -*-===//
//
// An edge list is a line a edge: its two ends and maybe values. The
// dialects differ in their comments and headers:
//
// - plain (networkx's edgelist, igraph's ncol): "u v [weight ...]", words
//   apart by spaces or tabs, '#' or '%' lines are comments;
// - SNAP: the same, with '#' comments naming the direction ("# Directed
//   graph", "# Undirected graph") and, on the last one, the columns;
// - KONECT (out.NAME): a first line "% sym|asym|bip WEIGHTS", an optional
//   "% EDGES NODES [NODES]" line, then "u v [weight [timestamp]]";
// - MatrixMarket coordinate: "%%MatrixMarket matrix coordinate FIELD
//   SYMMETRY", a size line "ROWS COLUMNS ENTRIES", then "i j [value]".
//
// Reading decides the dialect by the first lines, so one reader takes them
// all; docs/edgelists.md gives the mapping to the host graph.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_EDGELIST_H
#define KVRB_EDGELIST_H

#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {

enum class EdgeListDialect { Plain, Snap, Konect, MatrixMarket };

/// Reads an edge list of any dialect; asking for KONECT or MatrixMarket
/// requires that dialect's header. Throws kvr::FormatError with the line
/// and column of what is wrong, kvr::InputError for a failing stream;
/// nothing is left behind.
std::unique_ptr<kvr::Graph> readEdgeList(std::istream &in, const kvr::ReadOptions &options,
                                         EdgeListDialect asked = EdgeListDialect::Plain);

/// Writes the root of `g`'s hierarchy as an edge list of `dialect`. Throws
/// WriteError naming what the dialect cannot carry (subgraphs, graph
/// attributes, properties beyond the ids and the value columns, ...), and
/// when `out` fails.
void writeEdgeList(std::ostream &out, kvr::Graph &g, EdgeListDialect dialect);

/// The registry's entries: "edgelist", "snap", "konect", "mtx".
extern const Format EDGELIST_FORMAT, SNAP_FORMAT, KONECT_FORMAT, MTX_FORMAT;

} // namespace kvrb

#endif // KVRB_EDGELIST_H
