//===- EdgePairs.cpp - edges as an iterator of (source, target) -----------===//
#include "EdgePairs.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>

namespace kvrbpy {

namespace py = pybind11;

namespace {

/// Invariant: `array` owns ends[0, 2 * count).
struct EdgePairs {
  PyObject_HEAD
  PyObject *array; // owned reference
  const std::uint32_t *ends;
  std::size_t at, count;
};

void dealloc(PyObject *self) {
  EdgePairs *it = reinterpret_cast<EdgePairs *>(self);
  Py_XDECREF(it->array);
  PyTypeObject *type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject *next(PyObject *self) {
  EdgePairs *it = reinterpret_cast<EdgePairs *>(self);
  if (it->at == it->count)
    return nullptr; // the end, no error set
  // New ints and a new tuple each time: igraph drops them before the next
  // step, so they come from the memory just freed, still in the cache. Ints
  // made once per node and shared would be touched at random, a cache miss
  // per end once the nodes outgrow the cache.
  const std::uint32_t *e = it->ends + 2 * it->at++;
  PyObject *source = PyLong_FromUnsignedLong(e[0]);
  PyObject *target = source != nullptr ? PyLong_FromUnsignedLong(e[1]) : nullptr;
  PyObject *pair = target != nullptr ? PyTuple_Pack(2, source, target) : nullptr;
  Py_XDECREF(source);
  Py_XDECREF(target);
  return pair;
}

PyObject *lengthHint(PyObject *self, PyObject *) {
  EdgePairs *it = reinterpret_cast<EdgePairs *>(self);
  return PyLong_FromSize_t(it->count - it->at);
}

PyMethodDef methods[] = {
    {"__length_hint__", lengthHint, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(next)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

PyType_Spec edgePairsType = {"kvrb._kvrb.EdgePairs", sizeof(EdgePairs), 0, Py_TPFLAGS_DEFAULT, slots};

} // namespace

void addEdgePairs(py::module_ &m) {
  py::object type = py::reinterpret_steal<py::object>(PyType_FromSpec(&edgePairsType));
  if (!type)
    throw py::error_already_set();
  m.add_object("EdgePairs", type);
  m.def(
      "edge_pairs",
      [type](py::array_t<std::uint32_t, py::array::c_style> edges, std::uint32_t nodes) {
        if (edges.ndim() != 2 || edges.shape(1) != 2)
          throw py::value_error("edges: expected an (E, 2) array");
        const std::uint32_t *ends = edges.data();
        const std::size_t count = static_cast<std::size_t>(edges.shape(0));
        for (std::size_t i = 0; i < 2 * count; ++i)
          if (ends[i] >= nodes)
            throw py::value_error("edges: node " + std::to_string(ends[i]) + " is not below " +
                                  std::to_string(nodes));
        PyTypeObject *t = reinterpret_cast<PyTypeObject *>(type.ptr());
        EdgePairs *it = reinterpret_cast<EdgePairs *>(t->tp_alloc(t, 0));
        if (it == nullptr)
          throw py::error_already_set();
        it->array = edges.release().ptr();
        it->ends = ends;
        it->at = 0;
        it->count = count;
        return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject *>(it));
      },
      py::arg("edges"), py::arg("nodes"),
      "An iterator over the rows of `edges` as (source, target) tuples of ints.");
}

} // namespace kvrbpy
