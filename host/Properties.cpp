//===- Properties.cpp - the concrete properties and their factory ---------===//
//
// The TypedProperty instantiations are compiled here once; Properties.h
// declares them extern so that users of the header do not compile them again.
//
//===----------------------------------------------------------------------===//
#include "Properties.h"

namespace kvr {

// Compiles the property templates, gives each concrete property class its type name, and creates
// properties from such a name at run time. A table pairs each type name with a function that
// constructs the matching class; makeProperty searches it and propertyTypeNames lists it, so the
// two agree on which types exist. A new property type needs its instantiation, name, constructor
// and table entry here.
template class TypedProperty<BooleanType>;
template class TypedProperty<IntegerType>;
template class TypedProperty<LongType>;
template class TypedProperty<DoubleType>;
template class TypedProperty<StringType>;
template class TypedProperty<ColorType>;
// The arguments must match the extern declaration in the header exactly, since a declared
// specialization with no instantiation can leave its users with unresolved symbols at link time.
template class TypedProperty<PointType, LineType>;
template class TypedProperty<SizeType>;
template class TypedProperty<DoubleVectorType>;
template class TypedProperty<StringVectorType>;
template class TypedProperty<GraphType, EdgeSetType>;

// ==== Type names and constructors ==========================================

const std::string BooleanProperty::propertyTypename = "bool";
const std::string IntegerProperty::propertyTypename = "int";
const std::string LongProperty::propertyTypename = "long";
const std::string DoubleProperty::propertyTypename = "double";
const std::string StringProperty::propertyTypename = "string";
const std::string ColorProperty::propertyTypename = "color";
const std::string LayoutProperty::propertyTypename = "layout";
const std::string SizeProperty::propertyTypename = "size";
// The angle brackets are plain characters of the key: makeProperty compares whole strings, so
// "vector<double>" matches and "vector <double>" does not.
const std::string DoubleVectorProperty::propertyTypename = "vector<double>";
const std::string StringVectorProperty::propertyTypename = "vector<string>";
const std::string GraphProperty::propertyTypename = "graph";

// In these constructors the bare TypedProperty means the base specialization of the class being
// built, so the template arguments need not be repeated. The name is taken by value and moved on
// to the base.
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

namespace {

// One table row. It points at the class's static type name instead of copying it, so the string
// has to be constructed before the row is read.
struct Maker {
  const std::string *typeName;
  std::unique_ptr<PropertyInterface> (*make)(Graph *g, const std::string &name);
};

template <typename P> Maker maker() {
  // The lambda captures nothing, so it converts to the plain function pointer in Maker. Its return
  // type is spelled out because make_unique yields a pointer to P, and the function pointer type
  // requires one to PropertyInterface.
  return Maker{&P::propertyTypename, [](Graph *g, const std::string &name) -> std::unique_ptr<PropertyInterface> {
                 return std::make_unique<P>(g, name);
               }};
}

// Built on first use, after the type names above have been constructed.
const std::vector<Maker> &makers() {
  static const std::vector<Maker> table = {
      maker<BooleanProperty>(),      maker<IntegerProperty>(),     maker<LongProperty>(),
      maker<DoubleProperty>(),       maker<StringProperty>(),      maker<ColorProperty>(),
      maker<LayoutProperty>(),       maker<SizeProperty>(),        maker<DoubleVectorProperty>(),
      maker<StringVectorProperty>(), maker<GraphProperty>(),
  };
  return table;
}

} // namespace

// Tries the rows in table order and returns null if none matches. For example, "layout" fails
// against six rows and is made by the seventh, while "Layout" matches none.
std::unique_ptr<PropertyInterface> makeProperty(const std::string &typeName, Graph *g,
                                                const std::string &name) {
  for (const Maker &m : makers())
    if (*m.typeName == typeName)
      return m.make(g, name);
  return nullptr;
}

const std::vector<std::string> &propertyTypeNames() {
  // Filled once, on the first call, in table order from "bool" to "graph"; later calls return a
  // reference to the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Maker &m : makers())
      v.push_back(*m.typeName);
    return v;
  }();
  return names;
}

} // namespace kvr
