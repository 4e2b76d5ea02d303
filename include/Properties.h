//===- Properties.h - the host's typed properties ---------------*- C++ -*-===//
//
// TypedProperty<NodeType, EdgeType> stores one value per node and per edge,
// typed by two value types of Types.h. Each concrete property names its type
// with `propertyTypename`, the text getPropertyTypeName() returns.
//
// Values are kept in id order, so walking the non-default values reads
// memory in order.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PROPERTIES_H
#define KVR_PROPERTIES_H

#include "PropertyInterface.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvr {

/// Dense per-id storage with a bit per id marking the non-default values.
/// Invariants: every marked id is below values_.size() and below
/// bits_.size() * 64; an unmarked id reads as the default, whatever its slot
/// holds; count_ is the number of marked ids.
template <typename T> class ValueStore {
public:
  explicit ValueStore(T def) : def_(std::move(def)) {}
  /// A reference owned by the store, valid until the store changes.
  const T &get(unsigned int id) const;
  /// Stores `v` for `id`; the default unmarks `id` instead.
  void set(unsigned int id, const T &v) { put(id, v); }
  /// The same, taking the value over.
  void set(unsigned int id, T &&v) { put(id, std::move(v)); }
  /// Room for the ids below `ids`, so that storing them grows nothing.
  void reserve(std::size_t ids);
  void erase(unsigned int id);
  /// Unmarks every id and releases the storage.
  void clear();
  const T &defaultValue() const { return def_; }
  void setDefault(const T &v) { def_ = v; }
  unsigned int count() const { return count_; }
  bool isSet(unsigned int id) const;
  /// The marks: bit id % 64 of word id / 64 is set for every marked id.
  /// Walking the words in order visits the ids in ascending order.
  const std::vector<std::uint64_t> &marks() const { return bits_; }

private:
  template <typename V> void put(unsigned int id, V &&v);

  // A wrapper, so that bool values get their own bytes instead of
  // std::vector<bool>'s packed bits, to which no reference can be returned.
  struct Slot {
    T v;
  };

  T def_;
  std::vector<Slot> values_;
  std::vector<std::uint64_t> bits_;
  unsigned int count_ = 0;
};

template <typename NodeType, typename EdgeType = NodeType>
class TypedProperty : public PropertyInterface {
public:
  typedef typename NodeType::RealType NodeValue;
  typedef typename EdgeType::RealType EdgeValue;

  // Typed access for the host's own users. Inline (declared so before the
  // instantiations below are declared extern, which would otherwise keep
  // every caller outside the host library calling them one by one).
  inline const NodeValue &getNodeValue(node n) const;
  inline const EdgeValue &getEdgeValue(edge e) const;
  /// out[k] = getNodeValue(nodes[k]) for every k < n, with one call for a
  /// whole batch.
  void getNodeValues(const node *nodes, std::size_t n, NodeValue *out) const;
  void getEdgeValues(const edge *edges, std::size_t n, EdgeValue *out) const;
  /// Precondition: the element belongs to the property's graph (otherwise
  /// std::invalid_argument is thrown).
  void setNodeValue(node n, const NodeValue &v);
  void setEdgeValue(edge e, const EdgeValue &v);
  const NodeValue &getNodeDefaultValue() const;
  const EdgeValue &getEdgeDefaultValue() const;
  /// New default; every node value is dropped.
  void setAllNodeValue(const NodeValue &v);
  void setAllEdgeValue(const EdgeValue &v);

  // PropertyInterface
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string &s) override;
  bool setAllEdgeStringValue(const std::string &s) override;
  void writeNodeDefaultValue(std::ostream &os) const override;
  void writeEdgeDefaultValue(std::ostream &os) const override;
  void readNodeDefaultValue(ByteReader &in) override;
  void readEdgeDefaultValue(ByteReader &in) override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  unsigned int nodeValueSize() const override { return NodeType::valueSize(); }
  unsigned int edgeValueSize() const override { return EdgeType::valueSize(); }
  void writeNodeValue(std::ostream &os, node n) const override;
  void writeEdgeValue(std::ostream &os, edge e) const override;
  void readNodeValue(ByteReader &in, node n) override;
  void readEdgeValue(ByteReader &in, edge e) override;
  void readNodeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) override;
  void readEdgeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) override;
  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string &s) override;
  bool setEdgeStringValue(edge e, const std::string &s) override;
  void erase(node n) override;
  void erase(edge e) override;

protected:
  TypedProperty(Graph *g, std::string name);

  ValueStore<NodeValue> nodeValues_;
  ValueStore<EdgeValue> edgeValues_;
};

// The instantiations that the concrete properties below use are compiled once,
// in Properties.cpp.
extern template class TypedProperty<BooleanType>;
extern template class TypedProperty<IntegerType>;
extern template class TypedProperty<LongType>;
extern template class TypedProperty<DoubleType>;
extern template class TypedProperty<StringType>;
extern template class TypedProperty<ColorType>;
extern template class TypedProperty<PointType, LineType>;
extern template class TypedProperty<SizeType>;
extern template class TypedProperty<DoubleVectorType>;
extern template class TypedProperty<StringVectorType>;
extern template class TypedProperty<GraphType, EdgeSetType>;

class BooleanProperty final : public TypedProperty<BooleanType> {
public:
  static const std::string propertyTypename; // "bool"
  BooleanProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class IntegerProperty final : public TypedProperty<IntegerType> {
public:
  static const std::string propertyTypename; // "int"
  IntegerProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class LongProperty final : public TypedProperty<LongType> {
public:
  static const std::string propertyTypename; // "long"
  LongProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class DoubleProperty final : public TypedProperty<DoubleType> {
public:
  static const std::string propertyTypename; // "double"
  DoubleProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class StringProperty final : public TypedProperty<StringType> {
public:
  static const std::string propertyTypename; // "string"
  StringProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class ColorProperty final : public TypedProperty<ColorType> {
public:
  static const std::string propertyTypename; // "color"
  ColorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// Node positions; an edge's value is the list of its bends.
class LayoutProperty final : public TypedProperty<PointType, LineType> {
public:
  static const std::string propertyTypename; // "layout"
  LayoutProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class SizeProperty final : public TypedProperty<SizeType> {
public:
  static const std::string propertyTypename; // "size"
  SizeProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class DoubleVectorProperty final : public TypedProperty<DoubleVectorType> {
public:
  static const std::string propertyTypename; // "vector<double>"
  DoubleVectorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class StringVectorProperty final : public TypedProperty<StringVectorType> {
public:
  static const std::string propertyTypename; // "vector<string>"
  StringVectorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// A node's value is a graph of the same hierarchy (a meta-node's content);
/// an edge's value is a set of edges. A value that names a graph is reset to
/// null when that graph is deleted.
class GraphProperty final : public TypedProperty<GraphType, EdgeSetType> {
public:
  static const std::string propertyTypename; // "graph"
  GraphProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// Makes a property of the type named `typeName` (one of the names above);
/// null for an unknown name. Used by Graph::addLocalProperty.
std::unique_ptr<PropertyInterface> makeProperty(const std::string &typeName, Graph *g,
                                                const std::string &name);
/// The type names that makeProperty knows, in a fixed order.
const std::vector<std::string> &propertyTypeNames();

} // namespace kvr

#include "cxx/Properties.cxx"

#endif // KVR_PROPERTIES_H
