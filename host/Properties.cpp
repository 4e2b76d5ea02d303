//===- Properties.cpp - the concrete properties and their factory ---------===//
//
// The TypedProperty instantiations are compiled here once; Properties.h
// declares them extern so that users of the header do not compile them again.
//
//===----------------------------------------------------------------------===//
#include "Properties.h"

#include "TypeRegistry.h"

namespace kvr {

// Defines the parts of the eleven property classes that need a single home, and builds a property
// from the name of its type. The registry is the common source of names: each class's static
// propertyTypename, the factory's lookup and propertyTypeNames take theirs from it, so they agree.
// In the factory a name leads to a registry entry, the entry to a PropertyKind, and visitProperty
// turns that kind into a compile-time tag that carries the class to construct.
template class TypedProperty<BooleanType>;
template class TypedProperty<IntegerType>;
template class TypedProperty<LongType>;
template class TypedProperty<DoubleType>;
template class TypedProperty<StringType>;
template class TypedProperty<ColorType>;
template class TypedProperty<PointType, LineType>;
template class TypedProperty<SizeType>;
template class TypedProperty<DoubleVectorType>;
template class TypedProperty<StringVectorType>;
template class TypedProperty<GraphType, EdgeSetType>;

// ==== Type names and constructors ==========================================

// The registry's entries are constant, so they are there before these.
const std::string BooleanProperty::propertyTypename = propertyType(PropertyKind::Bool).name;
// These strings are themselves made during static initialization, so a static initializer in
// another translation unit may run before them and must not read them. It can use
// propertyType(kind).name instead.
const std::string IntegerProperty::propertyTypename = propertyType(PropertyKind::Int).name;
const std::string LongProperty::propertyTypename = propertyType(PropertyKind::Long).name;
const std::string DoubleProperty::propertyTypename = propertyType(PropertyKind::Double).name;
const std::string StringProperty::propertyTypename = propertyType(PropertyKind::String).name;
const std::string ColorProperty::propertyTypename = propertyType(PropertyKind::Color).name;
const std::string LayoutProperty::propertyTypename = propertyType(PropertyKind::Layout).name;
const std::string SizeProperty::propertyTypename = propertyType(PropertyKind::Size).name;
const std::string DoubleVectorProperty::propertyTypename = propertyType(PropertyKind::DoubleVector).name;
const std::string StringVectorProperty::propertyTypename = propertyType(PropertyKind::StringVector).name;
const std::string GraphProperty::propertyTypename = propertyType(PropertyKind::Graph).name;

// The name is taken by value and moved on, so a temporary is not copied. The bare TypedProperty is
// the base's injected class name, which spares repeating its template arguments.
BooleanProperty::BooleanProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
IntegerProperty::IntegerProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
LongProperty::LongProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
DoubleProperty::DoubleProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
StringProperty::StringProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
ColorProperty::ColorProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
LayoutProperty::LayoutProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
SizeProperty::SizeProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
DoubleVectorProperty::DoubleVectorProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
StringVectorProperty::StringVectorProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}
GraphProperty::GraphProperty(Graph *g, std::string name) : TypedProperty(g, std::move(name)) {}

// ==== Factory ==============================================================

std::unique_ptr<PropertyInterface> makeProperty(const std::string &typeName, Graph *g,
                                                const std::string &name) {
  // The match is exact and case-sensitive: "int" finds an entry, "Int" gives a null result and no
  // property.
  const PropertyTypeInfo *t = findPropertyType(typeName);
  if (t == nullptr)
    return nullptr;
  // The lambda is compiled once per kind and makes a different class each time, so the return type
  // is spelled out to give all of them the common base pointer. The caller owns the result.
  return visitProperty(t->kind, [g, &name](auto tag) -> std::unique_ptr<PropertyInterface> {
    return std::make_unique<typename decltype(tag)::Property>(g, name);
  });
}

const std::vector<std::string> &propertyTypeNames() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    // Counting through the kinds gives PropertyKind's order, from "bool" to "graph".
    for (std::size_t k = 0; k < PROPERTY_KINDS; ++k)
      v.push_back(propertyType(static_cast<PropertyKind>(k)).name);
    return v;
  }();
  return names;
}

} // namespace kvr
