//===- Handles.h - node and edge handles of the host graph ------*- C++ -*-===//
//
// A node or an edge is named by one unsigned 32-bit id. Ids are given by the
// root graph of a hierarchy and are never reused, so deleting elements leaves
// gaps. The handle with id 4294967295 is the invalid one, and it is what a
// default-constructed handle holds.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_HANDLES_H
#define KVR_HANDLES_H

#include <cstdint>
#include <functional>

namespace kvr {

constexpr unsigned int INVALID_ID = 4294967295u;

struct node {
  unsigned int id;
  constexpr node() : id(INVALID_ID) {}
  constexpr explicit node(unsigned int j) : id(j) {}
  constexpr bool isValid() const { return id != INVALID_ID; }
  constexpr bool operator==(node n) const { return id == n.id; }
  constexpr bool operator!=(node n) const { return id != n.id; }
  constexpr bool operator<(node n) const { return id < n.id; }
};

struct edge {
  unsigned int id;
  constexpr edge() : id(INVALID_ID) {}
  constexpr explicit edge(unsigned int j) : id(j) {}
  constexpr bool isValid() const { return id != INVALID_ID; }
  constexpr bool operator==(edge e) const { return id == e.id; }
  constexpr bool operator!=(edge e) const { return id != e.id; }
  constexpr bool operator<(edge e) const { return id < e.id; }
};

} // namespace kvr

namespace std {
template <> struct hash<kvr::node> {
  size_t operator()(kvr::node n) const { return n.id; }
};
template <> struct hash<kvr::edge> {
  size_t operator()(kvr::edge e) const { return e.id; }
};
} // namespace std

#endif // KVR_HANDLES_H
