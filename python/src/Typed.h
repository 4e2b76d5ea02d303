//===- Typed.h - a property seen through its value types --------*- C++ -*-===//
//
// withTyped(p, f) calls f(type tag, typed property) with p cast to the host's
// property class it is, so that code written once as
// a generic lambda handles every property type with its real value types.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_TYPED_H
#define KVRB_PYTHON_TYPED_H

#include "Properties.h"

#include <stdexcept>
#include <string>

namespace kvrbpy {

template <typename P> struct Tag {
  typedef P Property;
  typedef typename P::NodeValue NodeValue;
  typedef typename P::EdgeValue EdgeValue;
};

template <typename F> decltype(auto) withTyped(kvr::PropertyInterface &p, F &&f) {
#define KVRB_TYPED(CLASS)                                                                       \
  if (auto *typed = dynamic_cast<kvr::CLASS *>(&p))                                             \
    return f(Tag<kvr::CLASS>(), *typed);
  KVRB_TYPED(BooleanProperty)
  KVRB_TYPED(IntegerProperty)
  KVRB_TYPED(LongProperty)
  KVRB_TYPED(DoubleProperty)
  KVRB_TYPED(StringProperty)
  KVRB_TYPED(ColorProperty)
  KVRB_TYPED(LayoutProperty)
  KVRB_TYPED(SizeProperty)
  KVRB_TYPED(DoubleVectorProperty)
  KVRB_TYPED(StringVectorProperty)
  KVRB_TYPED(GraphProperty)
#undef KVRB_TYPED
  // The host makes properties of these types only; a plugin's own kind has
  // no Python form.
  throw std::invalid_argument("property '" + p.getName() + "' has type " + p.getPropertyTypeName() +
                              ", which has no Python form");
}

} // namespace kvrbpy

#endif // KVRB_PYTHON_TYPED_H
