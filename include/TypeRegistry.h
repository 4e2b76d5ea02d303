//===- TypeRegistry.h - the host's property types and attribute kinds -*- C++ -*-===//
//
// One entry per property type and per attribute kind holds what every
// consumer (the plugin's value section, the reader, GraphML in and out,
// `kvrb info`, Python) needs to know of it, and one visit function per
// family hands code written once as a generic lambda the real classes and
// value types. Adding a type is one entry here, one case in its visit
// function, and its value code (Types.h, DataSet.cpp); a consumer that
// treats types one by one chooses with `if constexpr` on the tag and ends in
// a static_assert, so a type it lacks does not compile.
//
// Dispatch is once per property or attribute, never per value.
//
// The GraphML spellings are here too: the attr.type texts a reader takes,
// the property type and attribute kind each reads into, and the one a
// writer gives each type, so that reading and writing cannot disagree.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_TYPEREGISTRY_H
#define KVR_TYPEREGISTRY_H

#include "DataSet.h"
#include "Properties.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kvr {

// ==== Property types ========================================================

/// The host's property types, in makeProperty's order.
enum class PropertyKind : std::uint8_t {
  Bool,
  Int,
  Long,
  Double,
  String,
  Color,
  Layout,
  Size,
  DoubleVector,
  StringVector,
  Graph,
};
constexpr std::size_t PROPERTY_KINDS = 11;

template <PropertyKind K> struct PropertyOf;
template <> struct PropertyOf<PropertyKind::Bool> { typedef BooleanProperty Type; };
template <> struct PropertyOf<PropertyKind::Int> { typedef IntegerProperty Type; };
template <> struct PropertyOf<PropertyKind::Long> { typedef LongProperty Type; };
template <> struct PropertyOf<PropertyKind::Double> { typedef DoubleProperty Type; };
template <> struct PropertyOf<PropertyKind::String> { typedef StringProperty Type; };
template <> struct PropertyOf<PropertyKind::Color> { typedef ColorProperty Type; };
template <> struct PropertyOf<PropertyKind::Layout> { typedef LayoutProperty Type; };
template <> struct PropertyOf<PropertyKind::Size> { typedef SizeProperty Type; };
template <> struct PropertyOf<PropertyKind::DoubleVector> { typedef DoubleVectorProperty Type; };
template <> struct PropertyOf<PropertyKind::StringVector> { typedef StringVectorProperty Type; };
template <> struct PropertyOf<PropertyKind::Graph> { typedef GraphProperty Type; };

/// What visitProperty hands over: the kind, the property class, its value
/// types (NodeForm, EdgeForm: the structs of Types.h) and their values.
template <PropertyKind K> struct PropertyTag {
  static constexpr PropertyKind kind = K;
  typedef typename PropertyOf<K>::Type Property;
  typedef typename Property::NodeForm NodeForm;
  typedef typename Property::EdgeForm EdgeForm;
  typedef typename Property::NodeValue NodeValue;
  typedef typename Property::EdgeValue EdgeValue;
};

/// f(PropertyTag<k>()).
template <typename F> decltype(auto) visitProperty(PropertyKind k, F &&f) {
  switch (k) {
  case PropertyKind::Bool:
    return f(PropertyTag<PropertyKind::Bool>());
  case PropertyKind::Int:
    return f(PropertyTag<PropertyKind::Int>());
  case PropertyKind::Long:
    return f(PropertyTag<PropertyKind::Long>());
  case PropertyKind::Double:
    return f(PropertyTag<PropertyKind::Double>());
  case PropertyKind::String:
    return f(PropertyTag<PropertyKind::String>());
  case PropertyKind::Color:
    return f(PropertyTag<PropertyKind::Color>());
  case PropertyKind::Layout:
    return f(PropertyTag<PropertyKind::Layout>());
  case PropertyKind::Size:
    return f(PropertyTag<PropertyKind::Size>());
  case PropertyKind::DoubleVector:
    return f(PropertyTag<PropertyKind::DoubleVector>());
  case PropertyKind::StringVector:
    return f(PropertyTag<PropertyKind::StringVector>());
  case PropertyKind::Graph:
    return f(PropertyTag<PropertyKind::Graph>());
  }
  __builtin_unreachable(); // every kind has its case above
}

struct PropertyTypeInfo {
  PropertyKind kind;
  /// The type name, getPropertyTypeName()'s text.
  const char *name;
  /// The bytes of a node (edge) value's binary form when that is the same
  /// for every value, else 0 (the form carries its count or length).
  unsigned int nodeSize, edgeSize;
  /// A node value in its text form, as the host's string accessors give
  /// and take it (for a graph: no graph).
  const char *textForm;
  /// The attr.type a GraphML writer gives the type's keys.
  const char *graphMLType;
  /// graphMLType reads back as another type: the key names this one in
  /// kvrb:type, and its values go in their text form.
  bool needsKvrbType;
  /// A node value in Python, and the numpy dtype of an array of node
  /// values ("" where they go in a list).
  const char *pythonType;
  const char *numpyDtype;
};

/// The entry of `k`.
const PropertyTypeInfo &propertyType(PropertyKind k);
/// The entry named `name`; null for a name the host does not know.
const PropertyTypeInfo *findPropertyType(std::string_view name);
/// The kind of `p`, whose type name is `typeName`, when it is the host's
/// own class of that name (a plugin's class of the same name is not); false
/// otherwise.
bool propertyKindOf(const PropertyInterface &p, const std::string &typeName, PropertyKind &kind);
/// The same, asking `p` for its type name.
bool propertyKindOf(const PropertyInterface &p, PropertyKind &kind);

/// f(tag, typed) with `p` as the class of `k`. Precondition: `k` is `p`'s
/// kind (propertyKindOf).
template <typename P, typename F> decltype(auto) visitProperty(P &p, PropertyKind k, F &&f) {
  return visitProperty(k, [&](auto tag) -> decltype(auto) {
    typedef typename decltype(tag)::Property Typed;
    typedef std::conditional_t<std::is_const<P>::value, const Typed, Typed> Held;
    return f(tag, static_cast<Held &>(p));
  });
}

// ==== Attribute kinds =======================================================

/// The value types a DataSet entry holds, in the order of their tags.
enum class AttributeKind : std::uint8_t {
  Bool,
  Int,
  UnsignedInt,
  Long,
  Double,
  Float,
  String,
  Node,
  Edge,
  NodeVector,
  EdgeVector,
  Set,
  /// No kind: a value of none of the types above.
  Unknown,
};
constexpr std::size_t ATTRIBUTE_KINDS = 12;

template <AttributeKind K> struct AttributeOf;
template <> struct AttributeOf<AttributeKind::Bool> { typedef bool Type; };
template <> struct AttributeOf<AttributeKind::Int> { typedef int Type; };
template <> struct AttributeOf<AttributeKind::UnsignedInt> { typedef unsigned int Type; };
template <> struct AttributeOf<AttributeKind::Long> { typedef long Type; };
template <> struct AttributeOf<AttributeKind::Double> { typedef double Type; };
template <> struct AttributeOf<AttributeKind::Float> { typedef float Type; };
template <> struct AttributeOf<AttributeKind::String> { typedef std::string Type; };
template <> struct AttributeOf<AttributeKind::Node> { typedef node Type; };
template <> struct AttributeOf<AttributeKind::Edge> { typedef edge Type; };
template <> struct AttributeOf<AttributeKind::NodeVector> { typedef std::vector<node> Type; };
template <> struct AttributeOf<AttributeKind::EdgeVector> { typedef std::vector<edge> Type; };
template <> struct AttributeOf<AttributeKind::Set> { typedef DataSet Type; };

/// Values that name nodes or edges: a file names them by file index, a
/// foreign format by position.
template <typename T> struct NamesElements : std::false_type {};
template <> struct NamesElements<node> : std::true_type {};
template <> struct NamesElements<edge> : std::true_type {};
template <typename H> struct NamesElements<std::vector<H>> : NamesElements<H> {};

template <AttributeKind K> struct AttributeTag {
  static constexpr AttributeKind kind = K;
  typedef typename AttributeOf<K>::Type Value;
  static constexpr bool namesElements = NamesElements<Value>::value;
  static_assert(IsDataSetType<Value>::value, "a DataSet holds every attribute kind");
};

/// f(AttributeTag<k>()). Precondition: `k` is not Unknown.
template <typename F> decltype(auto) visitAttribute(AttributeKind k, F &&f) {
  switch (k) {
  case AttributeKind::Bool:
    return f(AttributeTag<AttributeKind::Bool>());
  case AttributeKind::Int:
    return f(AttributeTag<AttributeKind::Int>());
  case AttributeKind::UnsignedInt:
    return f(AttributeTag<AttributeKind::UnsignedInt>());
  case AttributeKind::Long:
    return f(AttributeTag<AttributeKind::Long>());
  case AttributeKind::Double:
    return f(AttributeTag<AttributeKind::Double>());
  case AttributeKind::Float:
    return f(AttributeTag<AttributeKind::Float>());
  case AttributeKind::String:
    return f(AttributeTag<AttributeKind::String>());
  case AttributeKind::Node:
    return f(AttributeTag<AttributeKind::Node>());
  case AttributeKind::Edge:
    return f(AttributeTag<AttributeKind::Edge>());
  case AttributeKind::NodeVector:
    return f(AttributeTag<AttributeKind::NodeVector>());
  case AttributeKind::EdgeVector:
    return f(AttributeTag<AttributeKind::EdgeVector>());
  case AttributeKind::Set:
    return f(AttributeTag<AttributeKind::Set>());
  case AttributeKind::Unknown:
    break;
  }
  assert(false && "visitAttribute needs a kind");
  __builtin_unreachable();
}

struct AttributeKindInfo {
  AttributeKind kind;
  /// "unsigned int", "vector<node>", ...: how the kind is named to people
  /// and in kvrb:type.
  const char *name;
  /// The tag in front of the value in DataSet's serialized form.
  const char *tag;
  /// The attr.type a GraphML writer gives a graph key of the kind.
  const char *graphMLType;
  /// graphMLType reads back as another kind: kvrb:type names this one.
  bool needsKvrbType;
  /// The value in Python.
  const char *pythonType;
};

/// The entry of `k`. Precondition: `k` is not Unknown.
const AttributeKindInfo &attributeKindInfo(AttributeKind k);
/// The kind of the value `d` holds; Unknown for none of them.
AttributeKind attributeKind(const DataType &d);
/// The kind's name; "unknown" for Unknown.
const char *attributeKindName(AttributeKind k);
/// The kind named `name`; Unknown for none.
AttributeKind attributeKindFromName(std::string_view name);

/// f(tag, value) with the value `d` (a DataType, const or not) holds, as
/// const as `d`. Precondition: its kind is `k`.
template <typename D, typename F> decltype(auto) visitAttribute(D &d, AttributeKind k, F &&f) {
  static_assert(std::is_base_of<DataType, std::remove_const_t<D>>::value, "visits a DataType");
  return visitAttribute(k, [&](auto tag) -> decltype(auto) {
    typedef typename decltype(tag)::Value Value;
    typedef std::conditional_t<std::is_const<D>::value, const Value, Value> Held;
    return f(tag, *static_cast<Held *>(d.value));
  });
}

// ==== GraphML spellings =====================================================

/// An attr.type a GraphML reader takes (GraphML's own, and those igraph,
/// graph-tool, Gephi and yEd write): the property type node and edge data
/// read into and the attribute kind of graph data. Graph data of a vector
/// type stays a string attribute with the text as written (attributeText).
struct GraphMLSpelling {
  const char *attrType;
  PropertyKind property;
  AttributeKind attribute;
  bool attributeText;
};

/// Every spelling read, in a fixed order.
const std::vector<GraphMLSpelling> &graphMLSpellings();
/// The spelling `attrType`; null for one no reader takes.
const GraphMLSpelling *findGraphMLSpelling(std::string_view attrType);

} // namespace kvr

#endif // KVR_TYPEREGISTRY_H
