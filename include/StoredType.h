//===- StoredType.h - how MutableContainer holds its values -----*- C++ -*-===//
//
// Traits used by MutableContainer<TYPE>: `Value` is what both stores hold,
// `ReturnedConstValue` what get() returns, equal() the comparison that tells
// a default from a stored value, defaultValue() the default of a new
// container. The handles are held by value and their default is the handle
// with id 0 (not the invalid handle), so that an index container maps every
// unknown id to file index 0.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_STOREDTYPE_H
#define KVR_STOREDTYPE_H

#include "Handles.h"

namespace kvr {

template <typename TYPE> struct StoredType;

template <> struct StoredType<node> {
  typedef node Value;
  typedef node ReturnedConstValue;
  static bool equal(node a, node b) { return a.id == b.id; }
  static node defaultValue() { return node(0); }
  /// Name used in the container's diagnostic lines.
  static const char *typeName() { return "kvr::node"; }
};

template <> struct StoredType<edge> {
  typedef edge Value;
  typedef edge ReturnedConstValue;
  static bool equal(edge a, edge b) { return a.id == b.id; }
  static edge defaultValue() { return edge(0); }
  static const char *typeName() { return "kvr::edge"; }
};

} // namespace kvr

#endif // KVR_STOREDTYPE_H
