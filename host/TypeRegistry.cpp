//===- TypeRegistry.cpp - the entries of the property types and attribute kinds -===//
#include "TypeRegistry.h"

#include <array>
#include <typeinfo>

namespace kvr {

namespace {

/// An entry whose value sizes come from the value types of its class.
template <PropertyKind K>
constexpr PropertyTypeInfo propertyEntry(const char *name, const char *textForm, const char *graphMLType,
                                         bool needsKvrbType, const char *pythonType, const char *numpyDtype) {
  // Node and edge sizes are asked for separately because a kind may store different value types
  // for the two.
  typedef PropertyTag<K> Tag;
  // The values are positional and must follow the field order of PropertyTypeInfo. Several
  // neighbours are plain strings, so swapping two of them would still compile.
  return PropertyTypeInfo{K,           name,          Tag::NodeForm::valueSize(), Tag::EdgeForm::valueSize(),
                          textForm,    graphMLType,   needsKvrbType,              pythonType,
                          numpyDtype};
}

// In PropertyKind's order; constant, so it is there before any other
// translation unit's static names are made from it.
constexpr std::array<PropertyTypeInfo, PROPERTY_KINDS> PROPERTY_TYPES = {{
    propertyEntry<PropertyKind::Bool>("bool", "true", "boolean", false, "bool", "bool"),
    propertyEntry<PropertyKind::Int>("int", "-2", "int", false, "int", "int32"),
    propertyEntry<PropertyKind::Long>("long", "-5000000000", "long", false, "int", "int64"),
    propertyEntry<PropertyKind::Double>("double", "0.1", "double", false, "float", "float64"),
    propertyEntry<PropertyKind::String>("string", "text", "string", false, "str", ""),
    propertyEntry<PropertyKind::Color>("color", "(1,2,3,255)", "string", true, "tuple (r, g, b, a)", "uint8"),
    propertyEntry<PropertyKind::Layout>("layout", "(1.5,2,0)", "string", true, "tuple (x, y, z)", "float32"),
    propertyEntry<PropertyKind::Size>("size", "(2,2,1)", "string", true, "tuple (x, y, z)", "float32"),
    propertyEntry<PropertyKind::DoubleVector>("vector<double>", "(1.5, 2)", "string", true, "float64 array", ""),
    propertyEntry<PropertyKind::StringVector>("vector<string>", "(\"a\", \"b\")", "string", true, "list of str", ""),
    propertyEntry<PropertyKind::Graph>("graph", "4294967295", "string", true, "graph id or None", ""),
}};

/// Entry i is of kind i, so the kind is the index.
template <typename Table> constexpr bool inKindOrder(const Table &table) {
  // With Int and Long swapped, index 1 would hold kind 2 and the check fails. Leaving out a middle
  // entry is caught the same way, since the later ones move up by one.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].kind) != i)
      return false;
  return true;
}
// propertyType indexes the table by kind without a search, so a misplaced entry would silently
// describe the wrong type. This turns that into a compile error.
static_assert(inKindOrder(PROPERTY_TYPES), "the property types stand in PropertyKind's order");

// The boolean is true in rows whose GraphML type alone would read back as another kind: unsigned
// int goes out as long, which graphMLSpellings maps to Long. DataSet keeps false and stays a
// string on return.
constexpr std::array<AttributeKindInfo, ATTRIBUTE_KINDS> ATTRIBUTE_KINDS_TABLE = {{
    {AttributeKind::Bool, "bool", "bool", "boolean", false, "bool"},
    {AttributeKind::Int, "int", "int", "int", false, "int"},
    // GraphML has no unsigned type; long holds every value.
    {AttributeKind::UnsignedInt, "unsigned int", "uint", "long", true, "numpy.uint32"},
    {AttributeKind::Long, "long", "long", "long", false, "int"},
    {AttributeKind::Double, "double", "double", "double", false, "float"},
    // A GraphML float reads as a double.
    {AttributeKind::Float, "float", "float", "float", true, "numpy.float32"},
    {AttributeKind::String, "string", "string", "string", false, "str"},
    // Elements go out as their positions in the root.
    {AttributeKind::Node, "node", "node", "string", true, "kvrb.Node"},
    {AttributeKind::Edge, "edge", "edge", "string", true, "kvrb.Edge"},
    {AttributeKind::NodeVector, "vector<node>", "vector<node>", "string", true, "list of kvrb.Node"},
    {AttributeKind::EdgeVector, "vector<edge>", "vector<edge>", "string", true, "list of kvrb.Edge"},
    // A nested set goes out as its text and comes back as a string.
    {AttributeKind::Set, "DataSet", "DataSet", "string", false, "dict"},
}};

// attributeKindInfo turns a kind into an index and attributeKind turns an index back into a kind;
// both rely on this order.
static_assert(inKindOrder(ATTRIBUTE_KINDS_TABLE), "the attribute kinds stand in AttributeKind's order");

} // namespace

// The kind is used as the index unchecked, so it must be a real enumerator below PROPERTY_KINDS.
// The reference stays valid for the whole run.
const PropertyTypeInfo &propertyType(PropertyKind k) { return PROPERTY_TYPES[static_cast<std::size_t>(k)]; }

// A linear scan comparing text, not pointers. The result points into the constant table and must
// not be freed; null means that no type has this name.
const PropertyTypeInfo *findPropertyType(std::string_view name) {
  for (const PropertyTypeInfo &t : PROPERTY_TYPES)
    if (name == t.name)
      return &t;
  return nullptr;
}

// The name only picks which class to test for, and the cast then confirms it. A property that
// reports "int" but is of some other class gives false. `kind` is written only on success, so the
// caller's value survives a failure.
bool propertyKindOf(const PropertyInterface &p, const std::string &typeName, PropertyKind &kind) {
  const PropertyTypeInfo *t = findPropertyType(typeName);
  if (t == nullptr)
    return false;
  // The classes are final: a successful cast means exactly that class.
  const bool ours = visitProperty(t->kind, [&p](auto tag) {
    // The pointer form of dynamic_cast yields null on a mismatch where the reference form would
    // throw.
    return dynamic_cast<const typename decltype(tag)::Property *>(&p) != nullptr;
  });
  if (ours)
    kind = t->kind;
  return ours;
}

// Uses the name the property reports about itself; the class is still checked.
bool propertyKindOf(const PropertyInterface &p, PropertyKind &kind) {
  return propertyKindOf(p, p.getPropertyTypeName(), kind);
}

const AttributeKindInfo &attributeKindInfo(AttributeKind k) {
  // Callers must rule out Unknown first, as attributeKindName does, because the kind goes straight
  // in as an index.
  assert(k != AttributeKind::Unknown && "Unknown has no entry");
  return ATTRIBUTE_KINDS_TABLE[static_cast<std::size_t>(k)];
}

// Finds the kind by comparing type names as text. A value whose type is not among the attribute
// kinds gives Unknown, which callers have to handle before asking for an entry.
AttributeKind attributeKind(const DataType &d) {
  // DataType names its value's type by typeid; the names are made once.
  static const std::array<std::string, ATTRIBUTE_KINDS> typeNames = [] {
    std::array<std::string, ATTRIBUTE_KINDS> names;
    // Each name is stored at its kind's index, so the position of a match below is the kind
    // itself.
    for (const AttributeKindInfo &k : ATTRIBUTE_KINDS_TABLE)
      names[static_cast<std::size_t>(k.kind)] =
          visitAttribute(k.kind, [](auto tag) { return typeid(typename decltype(tag)::Value).name(); });
    return names;
  }();
  const std::string name = d.getTypeName();
  for (std::size_t i = 0; i < typeNames.size(); ++i)
    if (name == typeNames[i])
      return static_cast<AttributeKind>(i);
  return AttributeKind::Unknown;
}

// Unlike attributeKindInfo this accepts Unknown. No entry is called "unknown", so
// attributeKindFromName turns that text back into Unknown.
const char *attributeKindName(AttributeKind k) {
  return k == AttributeKind::Unknown ? "unknown" : attributeKindInfo(k).name;
}

AttributeKind attributeKindFromName(std::string_view name) {
  for (const AttributeKindInfo &k : ATTRIBUTE_KINDS_TABLE)
    if (name == k.name)
      return k.kind;
  return AttributeKind::Unknown;
}

// Maps each accepted attr.type to the kind it becomes as a property and as a data set attribute.
// The two part ways for vectors: "vector_int" is a DoubleVector property but a String attribute,
// and only the vector rows set the last flag. Unsigned types go to a kind that holds their whole
// range: uint16 ends at 65535 and fits Int, while uint32 reaches 4294967295, beyond Int's
// 2147483647, and so becomes Long.
const std::vector<GraphMLSpelling> &graphMLSpellings() {
  static const std::vector<GraphMLSpelling> table = {
      {"boolean", PropertyKind::Bool, AttributeKind::Bool, false},
      {"bool", PropertyKind::Bool, AttributeKind::Bool, false},
      {"int", PropertyKind::Int, AttributeKind::Int, false},
      {"integer", PropertyKind::Int, AttributeKind::Int, false},
      {"short", PropertyKind::Int, AttributeKind::Int, false},
      {"byte", PropertyKind::Int, AttributeKind::Int, false},
      {"int8", PropertyKind::Int, AttributeKind::Int, false},
      {"int16", PropertyKind::Int, AttributeKind::Int, false},
      {"int32", PropertyKind::Int, AttributeKind::Int, false},
      {"uint8", PropertyKind::Int, AttributeKind::Int, false},
      {"uint16", PropertyKind::Int, AttributeKind::Int, false},
      {"long", PropertyKind::Long, AttributeKind::Long, false},
      {"int64", PropertyKind::Long, AttributeKind::Long, false},
      {"uint32", PropertyKind::Long, AttributeKind::Long, false},
      {"float", PropertyKind::Double, AttributeKind::Double, false},
      {"double", PropertyKind::Double, AttributeKind::Double, false},
      {"long double", PropertyKind::Double, AttributeKind::Double, false},
      {"long_double", PropertyKind::Double, AttributeKind::Double, false},
      {"string", PropertyKind::String, AttributeKind::String, false},
      {"python_object", PropertyKind::String, AttributeKind::String, false},
      // graph-tool's vectors; booleans read as 1 and 0.
      {"vector_boolean", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_bool", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_short", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_int", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_long", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_float", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_double", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_long_double", PropertyKind::DoubleVector, AttributeKind::String, true},
      {"vector_string", PropertyKind::StringVector, AttributeKind::String, true},
  };
  return table;
}

// The spelling must match exactly; one that is not listed, such as "uint64", gives null. The
// pointer remains valid because the table is constant once built.
const GraphMLSpelling *findGraphMLSpelling(std::string_view attrType) {
  for (const GraphMLSpelling &s : graphMLSpellings())
    if (attrType == s.attrType)
      return &s;
  return nullptr;
}

} // namespace kvr
