//===- Formats.h - the other formats of the registry, for Python -*- C++ -*-===//
//
// kvrb.read and kvrb.write reach every format of the registry
// (kvrb/Formats.h) by name or by extension; .kvrb keeps its own paths
// (Module.cpp, Build.cpp).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_FORMATS_H
#define KVRB_PYTHON_FORMATS_H

#include <pybind11/pybind11.h>

namespace kvrbpy {

/// Adds format_of(path), read_format(path, name) and
/// write_format(hierarchy, path, name) to `m`.
void addFormats(pybind11::module_ &m);

} // namespace kvrbpy

#endif // KVRB_PYTHON_FORMATS_H
