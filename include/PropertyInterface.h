//===- PropertyInterface.h - a typed value for every node and edge -*- C++ -*-===//
//
// A property is defined on one graph (its "local" graph) and gives every node
// and every edge of that graph a value: the property's node or edge default,
// unless a value of its own was set. Setting a value equal to the default
// makes the element default-valued again. Removing an element from the graph
// (or deleting it) drops its value.
//
// This interface is what a file writer or reader needs without knowing the
// value type: the type name, defaults and values in their serialized and text
// forms, and the non-default elements.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PROPERTYINTERFACE_H
#define KVR_PROPERTYINTERFACE_H

#include "ByteReader.h"
#include "Handles.h"
#include "Iterator.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace kvr {

class Graph;

class PropertyInterface {
public:
  virtual ~PropertyInterface() = default;
  PropertyInterface(const PropertyInterface &) = delete;
  PropertyInterface &operator=(const PropertyInterface &) = delete;

  const std::string &getName() const { return name_; }
  /// The graph on which the property is defined (borrowed).
  Graph *getGraph() const { return graph_; }
  /// "bool", "int", "long", "double", "string", "color", "layout", "size",
  /// "vector<double>", "vector<string>" or "graph".
  virtual std::string getPropertyTypeName() const = 0;

  // Defaults.
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  /// Make `s` (text form) the default and drop every node value. False, and
  /// nothing changed, when `s` does not parse.
  virtual bool setAllNodeStringValue(const std::string &s) = 0;
  virtual bool setAllEdgeStringValue(const std::string &s) = 0;
  virtual void writeNodeDefaultValue(std::ostream &os) const = 0;
  virtual void writeEdgeDefaultValue(std::ostream &os) const = 0;
  /// Read a default in its binary form and make it the default, dropping
  /// every value.
  virtual void readNodeDefaultValue(ByteReader &in) = 0;
  virtual void readEdgeDefaultValue(ByteReader &in) = 0;

  // Non-default values. `g` null means no restriction; otherwise only the
  // elements that belong to `g` count.
  virtual unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const = 0;
  /// A new iterator over the non-default-valued nodes, in ascending id order.
  virtual Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const = 0;
  virtual Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const = 0;

  /// Bytes that one writeNodeValue writes when that is the same for every
  /// value, else 0.
  virtual unsigned int nodeValueSize() const = 0;
  virtual unsigned int edgeValueSize() const = 0;
  virtual void writeNodeValue(std::ostream &os, node n) const = 0;
  virtual void writeEdgeValue(std::ostream &os, edge e) const = 0;
  /// Read a value in its binary form and give it to `n`. Throws FormatError
  /// when `n` does not belong to the property's graph or the bytes are
  /// malformed.
  virtual void readNodeValue(ByteReader &in, node n) = 0;
  virtual void readEdgeValue(ByteReader &in, edge e) = 0;
  /// Reads `count` value records, each the element's 4-byte id and then its
  /// value in the binary form, and gives each element its value: what
  /// readNodeValue does record by record, in one call. `highest`, when not
  /// INVALID_ID, is the highest id among the records, which a caller that
  /// has checked them knows: the host's own properties then size their
  /// store once for it, if it is an element of their graph. They also check
  /// the ids of a block of records at once. Throws FormatError as
  /// readNodeValue does.
  virtual void readNodeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) {
    (void)highest;
    for (std::uint32_t i = 0; i < count; ++i)
      readNodeValue(in, node(in.u32("element id")));
  }
  virtual void readEdgeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) {
    (void)highest;
    for (std::uint32_t i = 0; i < count; ++i)
      readEdgeValue(in, edge(in.u32("element id")));
  }

  /// About to give up to `count` elements values in ascending id order,
  /// `highest` the highest of their ids when known (else INVALID_ID): the
  /// host's own properties take the form for them and make room once
  /// instead of growing step by step. Only a hint; the default does nothing.
  virtual void reserveNodeValues(std::uint32_t count, unsigned int highest = INVALID_ID) {
    (void)count;
    (void)highest;
  }
  virtual void reserveEdgeValues(std::uint32_t count, unsigned int highest = INVALID_ID) {
    (void)count;
    (void)highest;
  }

  virtual std::string getNodeStringValue(node n) const = 0;
  virtual std::string getEdgeStringValue(edge e) const = 0;
  /// False, and nothing changed, when `s` does not parse. Throws
  /// std::invalid_argument when the element is not in the property's graph.
  virtual bool setNodeStringValue(node n, const std::string &s) = 0;
  virtual bool setEdgeStringValue(edge e, const std::string &s) = 0;

  /// Gives `n` (or `e`) the default again.
  virtual void erase(node n) = 0;
  virtual void erase(edge e) = 0;

protected:
  PropertyInterface(Graph *g, std::string name) : graph_(g), name_(std::move(name)) {}

private:
  Graph *graph_;
  std::string name_;
};

} // namespace kvr

#endif // KVR_PROPERTYINTERFACE_H
