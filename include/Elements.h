//===- Elements.h - the node and edge forms of the host's calls -*- C++ -*-===//
//
// The graph and its properties have a call for nodes and a call for edges
// of the same thing: nodeCount and edgeCount, getNodeValue and
// getEdgeValue, ... Code written once for both takes the handle type H and
// reaches them through Elements<H>, the one table of those pairs.
//
//   template <typename H> unsigned int holds(const Graph &g) {
//     return Elements<H>::count(g);   // nodeCount() or edgeCount()
//   }
//
// Each call is a forwarding inline, so the code is what calling the host
// directly would be.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_ELEMENTS_H
#define KVR_ELEMENTS_H

#include "Graph.h"
#include "PropertyInterface.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace kvr {

// Lets a template written over a handle type H reach the node or the edge member of a Graph or a
// property, with the choice made at compile time. The primary template has no body, so Elements<H>
// for a type other than node or edge does not compile. The two specializations hold no state and
// offer the same names with matching signatures. Arguments and results pass straight through, so
// exceptions, ownership and limits are those of the member called.
template <typename H> struct Elements;

// A call added here needs its twin in Elements<edge>, or a template that uses it compiles for
// nodes and fails once it is instantiated for edges.
template <> struct Elements<node> {
  static constexpr const char *name = "node";

  // ---- Graph
  static unsigned int count(const Graph &g) { return g.nodeCount(); }
  static Iterator<node> *iterate(const Graph &g) { return g.getNodeIterator(); }
  static Iterator<IdRun> *iterateRuns(const Graph &g) { return g.getNodeRunIterator(); }
  static std::size_t addRuns(Graph &g, const IdRun *runs, std::size_t n) { return g.addNodeRuns(runs, n); }
  static std::size_t countIn(const Graph &g, const IdRun *runs, std::size_t n) { return g.countNodes(runs, n); }

  // ---- PropertyInterface
  static unsigned int nonDefaultCount(const PropertyInterface &p, const Graph *g = nullptr) {
    return p.numberOfNonDefaultValuatedNodes(g);
  }
  static Iterator<node> *nonDefault(const PropertyInterface &p, const Graph *g = nullptr) {
    return p.getNonDefaultValuatedNodes(g);
  }
  static unsigned int valueSize(const PropertyInterface &p) { return p.nodeValueSize(); }
  static void writeValue(const PropertyInterface &p, std::ostream &os, node n) { p.writeNodeValue(os, n); }
  static void readValue(PropertyInterface &p, ByteReader &in, node n) { p.readNodeValue(in, n); }
  static void readValues(PropertyInterface &p, ByteReader &in, std::uint32_t count, unsigned int highest) {
    p.readNodeValues(in, count, highest);
  }
  // A caller may leave out highest, and INVALID_ID then goes to the property in its place;
  // readValues has no such default, so its caller must supply one.
  static void reserveValues(PropertyInterface &p, std::uint32_t count, unsigned int highest = INVALID_ID) {
    p.reserveNodeValues(count, highest);
  }
  static std::string stringValue(const PropertyInterface &p, node n) { return p.getNodeStringValue(n); }
  static bool setStringValue(PropertyInterface &p, node n, const std::string &s) { return p.setNodeStringValue(n, s); }

  // ---- Typed properties (P one of the host's property classes)
  template <typename P> static const auto &value(const P &p, node n) { return p.getNodeValue(n); }
  // The const auto & return type hands back a reference without a copy, so P's getter must itself
  // return a reference; one returning by value would leave this result dangling.
  template <typename P> static const auto &defaultValue(const P &p) { return p.getNodeDefaultValue(); }
  // std::forward keeps an rvalue an rvalue, so a setter that accepts one can move a large value,
  // such as a string, instead of copying it.
  template <typename P, typename V> static void setValue(P &p, node n, V &&v) { p.setNodeValue(n, std::forward<V>(v)); }
  template <typename P, typename V> static void setAllValue(P &p, V &&v) { p.setAllNodeValue(std::forward<V>(v)); }
  template <typename P, typename V> static void nonDefaultValues(const P &p, const node *b, std::size_t n, V *out) {
    p.getNonDefaultNodeValues(b, n, out);
  }
  // Run is deduced, so a P can bring its own run type. A member template is compiled only where it
  // is used, so a P lacking getNodeValueRun can still use the other calls.
  template <typename P, typename Run> static bool valueRun(const P &p, node first, std::size_t n, Run &run) {
    return p.getNodeValueRun(first, n, run);
  }
};

// The member names have to match those of Elements<node> exactly, since shared code finds them by
// name: Elements<H>::valueSize(p) becomes nodeValueSize() for node and edgeValueSize() for edge.
template <> struct Elements<edge> {
  static constexpr const char *name = "edge";

  // ---- Graph
  static unsigned int count(const Graph &g) { return g.edgeCount(); }
  static Iterator<edge> *iterate(const Graph &g) { return g.getEdgeIterator(); }
  static Iterator<IdRun> *iterateRuns(const Graph &g) { return g.getEdgeRunIterator(); }
  static std::size_t addRuns(Graph &g, const IdRun *runs, std::size_t n) { return g.addEdgeRuns(runs, n); }
  static std::size_t countIn(const Graph &g, const IdRun *runs, std::size_t n) { return g.countEdges(runs, n); }

  // ---- PropertyInterface
  static unsigned int nonDefaultCount(const PropertyInterface &p, const Graph *g = nullptr) {
    return p.numberOfNonDefaultValuatedEdges(g);
  }
  static Iterator<edge> *nonDefault(const PropertyInterface &p, const Graph *g = nullptr) {
    return p.getNonDefaultValuatedEdges(g);
  }
  static unsigned int valueSize(const PropertyInterface &p) { return p.edgeValueSize(); }
  static void writeValue(const PropertyInterface &p, std::ostream &os, edge e) { p.writeEdgeValue(os, e); }
  static void readValue(PropertyInterface &p, ByteReader &in, edge e) { p.readEdgeValue(in, e); }
  static void readValues(PropertyInterface &p, ByteReader &in, std::uint32_t count, unsigned int highest) {
    p.readEdgeValues(in, count, highest);
  }
  // Keep this default equal to the one in Elements<node>; otherwise the same reserveValues(p,
  // count) in a template would pass a different highest for nodes than for edges.
  static void reserveValues(PropertyInterface &p, std::uint32_t count, unsigned int highest = INVALID_ID) {
    p.reserveEdgeValues(count, highest);
  }
  static std::string stringValue(const PropertyInterface &p, edge e) { return p.getEdgeStringValue(e); }
  static bool setStringValue(PropertyInterface &p, edge e, const std::string &s) { return p.setEdgeStringValue(e, s); }

  // ---- Typed properties
  template <typename P> static const auto &value(const P &p, edge e) { return p.getEdgeValue(e); }
  template <typename P> static const auto &defaultValue(const P &p) { return p.getEdgeDefaultValue(); }
  template <typename P, typename V> static void setValue(P &p, edge e, V &&v) { p.setEdgeValue(e, std::forward<V>(v)); }
  // No edge is among the arguments, so nothing in the call lets H be deduced; naming
  // Elements<edge> is what makes this set edges and not nodes.
  template <typename P, typename V> static void setAllValue(P &p, V &&v) { p.setAllEdgeValue(std::forward<V>(v)); }
  template <typename P, typename V> static void nonDefaultValues(const P &p, const edge *b, std::size_t n, V *out) {
    p.getNonDefaultEdgeValues(b, n, out);
  }
  template <typename P, typename Run> static bool valueRun(const P &p, edge first, std::size_t n, Run &run) {
    return p.getEdgeValueRun(first, n, run);
  }
};

} // namespace kvr

#endif // KVR_ELEMENTS_H
