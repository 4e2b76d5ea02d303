//===- Identity.cpp - the shared convention of ids, presence and direction, for Python ===//
#include "Identity.h"

#include "Hierarchy.h"
#include "Values.h"

#include "kvrb/Identity.h"

#include <pybind11/numpy.h>

#include <algorithm>

namespace py = pybind11;

namespace kvrbpy {
namespace {

using kvrb::identity::Presence;
using kvrb::identity::Side;

Side sideOf(const std::string &side) {
  if (side == "nodes")
    return Side::Nodes;
  if (side == "edges")
    return Side::Edges;
  throw py::value_error("side must be 'nodes' or 'edges', not '" + side + "'");
}

// Copies into a fresh numpy array, so the result does not depend on the vector's lifetime; an
// empty vector gives an array of length 0.
py::array_t<std::uint32_t> array(const std::vector<unsigned int> &ids) {
  py::array_t<std::uint32_t> a(static_cast<py::ssize_t>(ids.size()));
  std::copy(ids.begin(), ids.end(), a.mutable_data());
  return a;
}

/// Records which elements of the built hierarchy lack a value: `records`
/// holds (property name, "nodes" or "edges", "absent" or "present", file
/// indexes), the indexes naming the elements without a value, or those at
/// the default that have one.
void recordPresence(Hierarchy &h, py::iterable records) {
  // Filled from all the records and stored in the root only after the loop, so a bad record raises
  // before anything is stored.
  kvrb::identity::PresenceRecord record;
  // Exclusive bounds for the indexes, by side: nodes at 0, edges at 1.
  const unsigned int counts[] = {h.root().nodeCount(), h.root().edgeCount()};
  for (py::handle r : records) {
    // The borrow checks nothing; the isinstance test comes first in the condition below so that
    // size() is asked of a real tuple only.
    py::tuple t = py::reinterpret_borrow<py::tuple>(r);
    if (!py::isinstance<py::tuple>(r) || t.size() != 4)
      throw py::value_error("a presence is described by 4 fields");
    const std::string name = fromStr(t[0], "a presence's property name");
    const Side side = sideOf(fromStr(t[1], "a presence's side"));
    const std::string form = fromStr(t[2], "a presence's form");
    // Two ways to say the same: if nodes 1 and 3 are at the default and only 3 lacks a value,
    // 'absent' lists 3 and 'present' lists 1.
    Presence p;
    if (form == "absent")
      p.form = Presence::Form::AllBut;
    else if (form == "present")
      p.form = Presence::Form::DefaultsListed;
    else
      throw py::value_error("a presence's form is 'absent' or 'present', not '" + form + "'");
    // ensure() converts what it can to contiguous uint32 and gives a null object instead of
    // throwing, so one message covers a failed conversion and a wrong shape. Being contiguous is
    // what lets the loop index data() directly.
    auto ids = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>::ensure(t[3]);
    if (!ids || ids.ndim() != 1)
      throw py::value_error("property '" + name + "': expected a one-dimensional array of indexes");
    const unsigned int count = counts[side == Side::Nodes ? 0 : 1];
    for (py::ssize_t k = 0; k < ids.size(); ++k) {
      // With 3 nodes, 0 to 2 pass and 3 raises "index 3 is not below 3".
      if (ids.data()[k] >= count)
        throw py::value_error("property '" + name + "': index " + std::to_string(ids.data()[k]) +
                              " is not below " + std::to_string(count));
      p.listed.push_back(ids.data()[k]);
    }
    // The caller may list the indexes in any order; the record gets them ascending.
    std::sort(p.listed.begin(), p.listed.end());
    record.set(name, side, p);
  }
  record.store(h.root());
}

} // namespace

void addIdentity(py::module_ &m) {
  m.attr("ID") = kvrb::identity::ID;
  m.attr("EDGEDEFAULT") = kvrb::identity::EDGEDEFAULT;
  m.def(
      "host_name", [](const std::string &name) { return toStr(kvrb::identity::hostName(name)); }, py::arg("name"),
      "A user's property or attribute name as the host holds it: 'user:' in front of a name kept for bookkeeping.");
  m.def(
      "user_name", [](const std::string &name) { return toStr(std::string(kvrb::identity::userName(name))); },
      py::arg("name"), "host_name undone.");
  m.def(
      "convention_attribute", [](const std::string &name) { return kvrb::identity::conventionAttribute(name); },
      py::arg("name"), "Whether a graph attribute of this name is bookkeeping (ids, direction, presence).");
  m.def(
      "id_property",
      [](Hierarchy &h) -> py::object {
        const kvr::PropertyInterface *p = kvrb::identity::idProperty(h.root());
        // Both arms are made py::object, as a conditional expression needs one type for the two.
        return p != nullptr ? py::object(toStr(p->getName())) : py::object(py::none());
      },
      py::arg("hierarchy"), "The name of the root property holding the elements' own ids or keys; None for none.");
  m.def(
      "undirected", [](Hierarchy &h) { return kvrb::identity::undirected(h.root()); }, py::arg("hierarchy"),
      "Whether the source's edges were undirected.");
  m.def(
      "lacking",
      [](const PropertyView &p, const std::string &side) -> py::object {
        // Resolved before the presence is looked up, so a misspelt side raises even for a property
        // without a record.
        const Side s = sideOf(side);
        // None and an empty array differ: None means that no lack was recorded, an empty array
        // that there is a record and yet no element lacks a value.
        if (kvrb::identity::presence(*p.property->getGraph(), p.property->getName(), s).form == Presence::Form::Every)
          return py::none();
        return array(kvrb::identity::lacking(*p.property, s));
      },
      py::arg("property"), py::arg("side"),
      "File indexes of the root's nodes or edges (side 'nodes' or 'edges') that have no value of the property; "
      "None where the file records none, every element having one.");
  m.def("record_presence", &recordPresence, py::arg("hierarchy"), py::arg("records"),
        "Records which elements lack a value: (property name, side, 'absent' or 'present', file indexes).");
}

} // namespace kvrbpy
