//===- EdgePairs.h - edges as an iterator of (source, target) ---*- C++ -*-===//
//
// igraph builds a graph from an iterable of pairs and nothing faster, so
// to_igraph hands it this: an iterator over an (E, 2) uint32 array that
// yields each edge as a tuple of two ints, made as igraph asks for them, so
// that no list of E tuples is ever built. A plain C type, as a pybind11
// class would cost more per step than igraph takes to store the edge.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_EDGEPAIRS_H
#define KVRB_PYTHON_EDGEPAIRS_H

#include <pybind11/pybind11.h>

namespace kvrbpy {

/// Adds the type and `edge_pairs(edges, nodes)` to `m`.
void addEdgePairs(pybind11::module_ &m);

} // namespace kvrbpy

#endif // KVRB_PYTHON_EDGEPAIRS_H
