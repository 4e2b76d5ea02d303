//===- Hierarchy.h - a read .kvrb hierarchy as Python sees it ---*- C++ -*-===//
//
// A Hierarchy owns the host graph that the validating reader rebuilt. Node
// and edge k of the file are node and edge k of that root, so a file index
// is a host id here. Python sees the edges as a read-only (E, 2) uint32 view
// of the root's own edge storage, and everything else is made on request
// from the graph: SubGraph and Property objects share ownership of the
// Hierarchy and borrow their graph or property from it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_HIERARCHY_H
#define KVRB_PYTHON_HIERARCHY_H

#include "Graph.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

namespace kvrbpy {

namespace py = pybind11;

class Hierarchy {
public:
  explicit Hierarchy(std::unique_ptr<kvr::Graph> root);

  kvr::Graph &root() { return *root_; }
  /// The root, then every subgraph, each before its own subgraphs, in
  /// creation order: the order of the file's hierarchy section. Borrowed.
  const std::vector<kvr::Graph *> &graphs() const { return graphs_; }
  /// The properties of each graph of graphs(), in that order, each graph's
  /// in creation order: the file's property order. Borrowed.
  const std::vector<kvr::PropertyInterface *> &properties() const { return properties_; }

  /// The edge ends as (E, 2) uint32, a view that keeps `self` (this
  /// Hierarchy's Python object) alive.
  py::array edges(py::handle self);

private:
  std::unique_ptr<kvr::Graph> root_;
  std::vector<kvr::Graph *> graphs_;
  std::vector<kvr::PropertyInterface *> properties_;
};

/// A subgraph (or the root) of a Hierarchy.
struct GraphView {
  std::shared_ptr<Hierarchy> owner;
  kvr::Graph *graph; // borrowed from owner

  unsigned int id() const { return graph->getId(); }
  unsigned int parent() const { return graph->getParentGraph()->getId(); }
  /// File indexes of its nodes (edges), in the graph's order.
  py::array_t<std::uint32_t> nodes() const;
  py::array_t<std::uint32_t> edges() const;
  /// The same as runs of consecutive file indexes: a (k, 2) array of the
  /// first index and the count of each, in the graph's order. A deep
  /// hierarchy's members come as a few runs per graph.
  py::array_t<std::uint32_t> nodeRuns() const;
  py::array_t<std::uint32_t> edgeRuns() const;
  py::dict attributes() const;
};

/// A property of a Hierarchy. Numeric values (bool, int, long, double,
/// colour, point and size) come as numpy arrays, the others as lists.
struct PropertyView {
  std::shared_ptr<Hierarchy> owner;
  kvr::PropertyInterface *property; // borrowed from owner

  py::object nodeDefault() const;
  py::object edgeDefault() const;
  /// File indexes of the elements with a value of their own, ascending.
  py::array_t<std::uint32_t> nodeIndexes() const;
  py::array_t<std::uint32_t> edgeIndexes() const;
  /// Their values, in the same order.
  py::object nodeValues() const;
  py::object edgeValues() const;
  /// A value for every file index, the default where the element has none
  /// (or is not in the property's graph).
  py::object denseNodeValues() const;
  py::object denseEdgeValues() const;
};

} // namespace kvrbpy

#endif // KVRB_PYTHON_HIERARCHY_H
