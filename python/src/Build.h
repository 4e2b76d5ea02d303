//===- Build.h - a host hierarchy from Python's description -----*- C++ -*-===//
//
// The Python side turns a networkx, igraph or graph-tool graph, or numpy
// arrays, into one plain description (kvrb/_describe.py says how); this
// builds the host hierarchy from it, checking every index and value, and
// exports it through the plugin. A new root numbers its nodes and edges in
// creation order, so file index k is host id k throughout.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_BUILD_H
#define KVRB_PYTHON_BUILD_H

#include "Graph.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

namespace kvrbpy {

namespace py = pybind11;

/// `edges`: (E, 2) uint32 of node indexes below `nodes`.
/// `subgraphs`: (id, parent id, node indexes, edge indexes, attributes),
///   each after its parent.
/// `properties`: (name, graph id, type name, node default, edge default,
///   node indexes or None, node values, edge indexes or None, edge values);
///   None for the indexes means a value for every file index, used where the
///   element belongs to the property's graph.
/// `attributes`: the root's.
/// Throws ValueError (std::invalid_argument) for anything out of place.
std::unique_ptr<kvr::Graph> buildHierarchy(unsigned int nodes, py::handle edges, py::handle subgraphs,
                                           py::handle properties, py::handle attributes);

/// The bitmap directory of a read or a write: Python's `bitmap_dir` in the
/// host's form (kvrb::bitmapDirectory), the host's own for None.
std::string bitmapDirOf(const std::optional<std::string> &given);

/// Writes the hierarchy of `g` through the plugin to `path`, which appears
/// only when complete, with `bitmapDir` as the host's bitmap directory.
/// Precondition: the plugin is loaded. Throws OSError for the file,
/// RuntimeError for the plugin.
void exportHierarchy(kvr::Graph &g, const std::string &path, const std::string &bitmapDir);

} // namespace kvrbpy

#endif // KVRB_PYTHON_BUILD_H
