//===- kvrb/Pajek.h - Pajek networks (.net) and projects (.paj) -*- C++ -*-===//
//
// A Pajek network is a list of sections: "*Vertices N" and a line a vertex
// (number, label, coordinates, shape, parameters such as ic and bc), then
// "*Arcs", "*Edges", "*Arcslist" or "*Edgeslist" and their lines, and in a
// project (.paj) "*Partition" and "*Vector" sections of one value a vertex.
// docs/pajek.md gives the mapping to the host graph.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PAJEK_H
#define KVRB_PAJEK_H

#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <ostream>

namespace kvrb {

/// Reads a network, or a project holding one network and its partitions
/// and vectors. Throws kvr::FormatError with the line and column of what
/// is wrong, kvr::InputError for a failing stream.
std::unique_ptr<kvr::Graph> readPajek(std::istream &in, const kvr::ReadOptions &options = {});

/// Writes the root of `g`'s hierarchy; a project where it has partitions
/// or vectors (int and double node properties). Throws WriteError naming
/// what Pajek cannot hold, and when `out` fails.
void writePajek(std::ostream &out, kvr::Graph &g);

extern const Format PAJEK_FORMAT;

} // namespace kvrb

#endif // KVRB_PAJEK_H
