//===- kvrb/Gexf.h - GEXF reading and writing -------------------*- C++ -*-===//
//
// Reads a GEXF document (1.1, 1.2 or 1.3: Gephi's format, as networkx
// writes it too) into a new host hierarchy and writes a hierarchy back as
// GEXF. docs/gexf.md gives the mapping; in short:
//
// - node and edge attributes become typed properties of the root graph,
//   label, viz:color, viz:position, viz:size (viz:thickness) and viz:shape
//   the view properties, an edge's weight, kind and type properties of
//   their own, <meta> and the graph's name root attributes;
// - groups (nested <nodes>, pid, <parents>) become subgraphs held by their
//   nodes (kvrb/ParentForest.h), and a hierarchy of such groups is written
//   back as nested <nodes>;
// - ids, the edge type and which elements have a value are kept as every
//   format keeps them (kvrb/Identity.h);
// - dynamics (spells, slices, values over time) are refused, naming them.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GEXF_H
#define KVRB_GEXF_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {

/// Reads one GEXF document from `in`. Throws kvr::FormatError "line L,
/// column C: ..." for a document that is not well-formed, uses what the
/// mapping cannot carry, or would make more than the element budget of
/// `options` allows for the bytes before what costs it (a node, an edge,
/// a value, an attribute declaration one each; groups what ParentForest
/// charges); kvr::FormatError without a place for an input that fails.
std::unique_ptr<kvr::Graph> readGexf(std::istream &in, const kvr::ReadOptions &options = {});

/// Writes the hierarchy of `g` (any graph of it) to `os` and flushes it.
/// Throws kvr::DataError, without a place, naming what GEXF cannot carry
/// (a hierarchy that is no forest of groups, graph attributes but meta and
/// name, subgraphs' own properties, edge bends, graph-valued properties),
/// and "the document could not be written" as soon as `os` fails.
void writeGexf(std::ostream &os, const kvr::Graph &g);

/// GEXF in the format registry (kvrb/Formats.h).
extern const Format GEXF_FORMAT;

} // namespace kvrb

#endif // KVRB_GEXF_H
