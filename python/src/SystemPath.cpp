//===- SystemPath.cpp - paths and errno as Python gives them --------------===//
#include "SystemPath.h"

#include <cerrno>

namespace py = pybind11;

namespace kvrbpy {

std::string systemPath(py::handle path) {
  PyObject *encoded = nullptr;
  if (PyUnicode_FSConverter(path.ptr(), &encoded) == 0)
    throw py::error_already_set();
  // The converter hands over a new reference, which steal takes without adding another.
  std::string s = py::reinterpret_steal<py::bytes>(encoded);
  if (s.empty())
    raiseErrno(ENOENT, "");
  return s;
}

void raiseErrno(int error, const char *path) {
  // PyErr_SetFromErrno and its filename form read the code from errno, so a code saved earlier is
  // put back before they run.
  errno = error;
  if (path != nullptr)
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path);
  else
    PyErr_SetFromErrno(PyExc_OSError);
  throw py::error_already_set();
}

} // namespace kvrbpy
