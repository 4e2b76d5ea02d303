//===- kvrb/ParentForest.h - a hierarchy of nodes that name their parent -*- C++ -*-===//
//
// Several formats give the hierarchy as groups: a node names the node it
// belongs to (GEXF's pid and nested <nodes>, yEd's gid in GML, Cytoscape's
// parent), in any order. The host keeps a group as a subgraph of the graph
// holding the group's node: its members are the group's nodes and their
// groups' nodes, all the way down, and the edges whose ends are both
// members and lie in no deeper group. The group's node stands beside its
// subgraph, in the graph around it, and names it in the root's
// GraphProperty HOLDER, the name GraphML's nested graphs have, so that a
// group read from any format is a nested graph in GraphML and back.
//
//   a  b(pid a)  c(pid b)  edge b-c      root {a b c}
//                                          1 held by a: {b c, edge b-c}
//                                            2 held by b: {c}
//
// ParentForest builds that from what a reader noted; GroupForest takes it
// apart again for a writer, or says why a hierarchy is no such forest.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PARENTFOREST_H
#define KVRB_PARENTFOREST_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {

namespace groups {
/// Root GraphProperty: the subgraph of the group a node stands for.
constexpr const char *HOLDER = "graphml.subgraph";
} // namespace groups

/// The parents a reader meets, turned into subgraphs at the end of the input.
class ParentForest {
public:
  /// Node `child` names its parent by the source's id `parent`, which may
  /// name a node that comes later; `where` is what a refusal names.
  void name(kvr::node child, std::string parent, const kvr::Where &where);
  /// Node `child` is a child of `parent`, known already (a nested form).
  void nest(kvr::node child, kvr::node parent);
  /// Whether nothing names a parent: no subgraphs to build.
  bool empty() const { return named_.empty() && nested_.empty(); }

  /// The node of a source id; false for none.
  typedef std::function<bool(std::string_view id, kvr::node &n)> Find;
  /// Makes the subgraphs of `root` (the hierarchy's root, holding every
  /// node and edge and no subgraph yet): one per node that is a parent,
  /// siblings in the order of their nodes' ids, parents first, so a group's
  /// subgraph id follows the pre-order of the groups. Charges `budget` for
  /// the graphs, their members as the host holds them and the HOLDER values
  /// before making any. Throws kvr::FormatError, making nothing, for a parent
  /// id naming no node (at its `where`), a node among its own ancestors (at
  /// the first such node's `where`, by node id; a nested child has none, so
  /// `end`), or what the budget cannot take (at `end`).
  void build(kvr::Graph &root, const Find &find, kvr::ReadBudget &budget, const kvr::Where &end) const;

private:
  struct Named {
    kvr::node child;
    std::string parent;
    kvr::Where where;
  };
  std::vector<Named> named_;
  std::vector<std::pair<kvr::node, kvr::node>> nested_; // child, parent
};

/// A hierarchy seen as groups, for the writers of formats with parents:
/// each node's parent node, where the subgraphs nest as ParentForest builds
/// them.
class GroupForest {
public:
  /// Looks at the hierarchy of `g` (any graph of it). It nests when every
  /// subgraph is held (HOLDER) by exactly one node of its parent that is
  /// in no child of the parent, every node and edge lies in one chain of
  /// subgraphs, and every edge lies in the deepest subgraph holding both its
  /// ends: what reading the groups back makes of it.
  explicit GroupForest(const kvr::Graph &g);

  /// Empty when the hierarchy nests; else why not, naming a subgraph by id.
  const std::string &fault() const { return fault_; }
  /// Whether any node has a parent.
  bool grouped() const { return grouped_; }
  /// Node `n`'s parent node; invalid for one of the root alone. Precondition:
  /// fault() is empty.
  kvr::node parent(kvr::node n) const {
    assert(fault_.empty() && "a hierarchy that nests");
    return n.id < parent_.size() ? kvr::node(parent_[n.id]) : kvr::node();
  }

  /// Calls open(n, depth) for each node of `order` (the root's nodes, each
  /// once), each node's children right after it in the order `order` has
  /// them, then close(n, depth) after its last descendant: the nested
  /// form's walk, depth 0 for a node without a parent. Iterative, so groups
  /// of any depth fit. Precondition: fault() is empty.
  template <typename Open, typename Close>
  void walkNested(const std::vector<kvr::node> &order, Open open, Close close) const;

private:
  std::vector<unsigned int> parent_; // by node id: the parent's id, INVALID_ID for none
  bool grouped_ = false;
  std::string fault_;
};

template <typename Open, typename Close>
void GroupForest::walkNested(const std::vector<kvr::node> &order, Open open, Close close) const {
  assert(fault_.empty() && "a hierarchy that nests");
  // Children by parent position, in the order `order` has them.
  std::vector<std::size_t> position(parent_.size(), kvr::INVALID_ID);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i].id < position.size())
      position[order[i].id] = i;
  std::vector<std::size_t> first(order.size() + 1, 0); // children of position i: kids[first[i], first[i + 1])
  for (kvr::node n : order)
    if (parent(n).isValid())
      ++first[position[parent(n).id] + 1];
  for (std::size_t i = 1; i < first.size(); ++i)
    first[i] += first[i - 1];
  std::vector<std::size_t> kids(first.back()), fill(first.begin(), first.end() - 1);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (parent(order[i]).isValid())
      kids[fill[position[parent(order[i]).id]]++] = i;

  struct Open_ {
    std::size_t pos, next; // the node's position, its next child's index in kids
  };
  std::vector<Open_> stack;
  for (std::size_t top = 0; top < order.size(); ++top) {
    if (parent(order[top]).isValid())
      continue;
    open(order[top], std::size_t(0));
    stack.push_back({top, first[top]});
    while (!stack.empty()) {
      Open_ &o = stack.back();
      if (o.next == first[o.pos + 1]) {
        close(order[o.pos], stack.size() - 1);
        stack.pop_back();
        continue;
      }
      const std::size_t child = kids[o.next++];
      open(order[child], stack.size());
      stack.push_back({child, first[child]});
    }
  }
}

} // namespace kvrb

#endif // KVRB_PARENTFOREST_H
