//===- Identity.h - the shared convention of ids, presence and direction, for Python -*- C++ -*-===//
//
// The Python converters read and write what a graph library knows and the
// host graph does not (each node's key, which elements lack an attribute,
// undirected edges) through kvrb/Identity.h, as every format does.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_IDENTITY_H
#define KVRB_PYTHON_IDENTITY_H

#include <pybind11/pybind11.h>

namespace kvrbpy {

/// Adds the convention's names and functions to `m` (see Identity.cpp).
void addIdentity(pybind11::module_ &m);

} // namespace kvrbpy

#endif // KVRB_PYTHON_IDENTITY_H
