//===- Typed.h - a property seen through its value types --------*- C++ -*-===//
//
// withTyped(p, f) calls f(type tag, typed property) with p cast to the host's
// property class it is (the type registry's visitProperty), so that code
// written once as a generic lambda handles every property type with its real
// value types.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_TYPED_H
#define KVRB_PYTHON_TYPED_H

#include "Properties.h"
#include "TypeRegistry.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace kvrbpy {

/// f(tag, typed): the tag is kvr::PropertyTag of `p`'s kind (Property,
/// NodeValue, EdgeValue), found once through the type registry.
template <typename F> decltype(auto) withTyped(kvr::PropertyInterface &p, F &&f) {
  kvr::PropertyKind kind;
  // The host makes properties of its own classes only; a plugin's own kind
  // has no Python form.
  if (!kvr::propertyKindOf(p, kind))
    throw std::invalid_argument("property '" + p.getName() + "' has type " + p.getPropertyTypeName() +
                                ", which has no Python form");
  return kvr::visitProperty(p, kind, std::forward<F>(f));
}

} // namespace kvrbpy

#endif // KVRB_PYTHON_TYPED_H
