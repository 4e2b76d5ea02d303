//===- Values.h - host values as Python objects and back --------*- C++ -*-===//
//
// One Convert<T> per host value type: toPython makes a Python object of a
// value, fromPython takes one back and throws ValueError (naming `what`)
// when it does not fit. Strings cross as str: UTF-8, with bytes that are not
// UTF-8 carried as lone surrogates ("surrogateescape"), so any host string
// comes back unchanged.
//
// Numeric<T> says how values of the fixed-size types lie in a numpy array:
// the element type and the number of components per value (a colour is 4
// uint8, a point 3 float32).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_VALUES_H
#define KVRB_PYTHON_VALUES_H

#include "DataSet.h"
#include "Graph.h"
#include "Types.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace kvrbpy {

namespace py = pybind11;

/// A node or an edge named by its file index, as attribute values carry
/// them; exposed to Python as kvrb.Node and kvrb.Edge.
template <typename H> struct Element {
  std::uint32_t index;
};
using NodeRef = Element<kvr::node>;
using EdgeRef = Element<kvr::edge>;

py::str toStr(const std::string &s);
std::string fromStr(py::handle h, const std::string &what);
[[noreturn]] void refuse(const std::string &what, const std::string &expected, py::handle got);

/// Fixed-size values in numpy arrays: not specialised for the others.
template <typename T> struct Numeric : std::false_type {};
template <typename Scalar, int Parts> struct NumericLayout : std::true_type {
  typedef Scalar Element;
  static constexpr int parts = Parts;
};
template <> struct Numeric<bool> : NumericLayout<bool, 1> {};
template <> struct Numeric<int> : NumericLayout<std::int32_t, 1> {};
template <> struct Numeric<std::int64_t> : NumericLayout<std::int64_t, 1> {};
template <> struct Numeric<double> : NumericLayout<double, 1> {};
template <> struct Numeric<kvr::Color> : NumericLayout<std::uint8_t, 4> {};
template <> struct Numeric<kvr::Vec3f> : NumericLayout<float, 3> {};
static_assert(sizeof(kvr::Color) == 4 && sizeof(kvr::Vec3f) == 12, "components lie packed");

template <typename T> struct Convert;

template <> struct Convert<bool> {
  static py::object toPython(bool v) { return py::bool_(v); }
  static bool fromPython(py::handle h, const std::string &what);
};
template <> struct Convert<int> {
  static py::object toPython(int v) { return py::int_(v); }
  static int fromPython(py::handle h, const std::string &what);
};
template <> struct Convert<std::int64_t> {
  static py::object toPython(std::int64_t v) { return py::int_(v); }
  static std::int64_t fromPython(py::handle h, const std::string &what);
};
template <> struct Convert<double> {
  static py::object toPython(double v) { return py::float_(v); }
  static double fromPython(py::handle h, const std::string &what);
};
template <> struct Convert<std::string> {
  static py::object toPython(const std::string &v) { return toStr(v); }
  static std::string fromPython(py::handle h, const std::string &what) { return fromStr(h, what); }
};
/// (r, g, b, a)
template <> struct Convert<kvr::Color> {
  static py::object toPython(const kvr::Color &v);
  static kvr::Color fromPython(py::handle h, const std::string &what);
};
/// (x, y, z)
template <> struct Convert<kvr::Vec3f> {
  static py::object toPython(const kvr::Vec3f &v);
  static kvr::Vec3f fromPython(py::handle h, const std::string &what);
};
/// An edge's bends: a float32 array of shape (k, 3).
template <> struct Convert<std::vector<kvr::Coord>> {
  static py::object toPython(const std::vector<kvr::Coord> &v);
  static std::vector<kvr::Coord> fromPython(py::handle h, const std::string &what);
};
/// A float64 array.
template <> struct Convert<std::vector<double>> {
  static py::object toPython(const std::vector<double> &v);
  static std::vector<double> fromPython(py::handle h, const std::string &what);
};
/// A list of str.
template <> struct Convert<std::vector<std::string>> {
  static py::object toPython(const std::vector<std::string> &v);
  static std::vector<std::string> fromPython(py::handle h, const std::string &what);
};
/// An edge set: a uint32 array of edge file indexes, ascending.
template <> struct Convert<std::set<kvr::edge>> {
  static py::object toPython(const std::set<kvr::edge> &v);
  static std::set<kvr::edge> fromPython(py::handle h, const std::string &what);
};

/// A graph value is the graph's id, None for no graph; from Python it is
/// resolved in the hierarchy being built.
template <> struct Convert<kvr::Graph *> {
  static py::object toPython(const kvr::Graph *g);
  static kvr::Graph *fromPython(py::handle h, kvr::Graph &hierarchy, const std::string &what);
};

/// A graph's attribute set as a dict, in entry order. Node and edge values
/// become kvrb.Node and kvrb.Edge; a nested set a dict, or a list when in
/// the list form (kvrb/Identity.h). A nested set's names are the user's
/// (kvrb::identity::userName): attributesFromPython keeps ours out of them.
py::dict attributesToPython(const kvr::DataSet &ds, bool nested = false);
/// The host type of each entry: "bool", "int", "unsigned int", "long",
/// "double", "float", "string", "node", "edge", "vector<node>",
/// "vector<edge>" or "DataSet".
py::dict attributeTypes(const kvr::DataSet &ds);
/// The node and edge counts of the hierarchy that attribute values name
/// elements of.
struct ElementCounts {
  unsigned int nodes, edges;
};

/// The other way: bool, int (int when it fits 32 bits, long when 64),
/// float, str, kvrb.Node, kvrb.Edge, lists (of nodes or of edges the
/// host's, any other in the list form), dict, and numpy
/// scalars of their own width (uint32 stays unsigned, float32 float).
/// Refuses anything else, naming the attribute, and a Node or Edge that
/// would not come back: one that is not an element of `counts`, which the
/// plugin writes as element 0; the invalid one (4294967295) only goes where
/// there are no elements of its kind.
kvr::DataSet attributesFromPython(py::handle dict, const std::string &where, const ElementCounts &counts,
                                  unsigned int depth = 0);

} // namespace kvrbpy

#endif // KVRB_PYTHON_VALUES_H
