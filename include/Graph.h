//===- Graph.h - the host graph and its subgraph hierarchy ------*- C++ -*-===//
//
// A hierarchy has one root graph, made by newGraph(), which owns its
// subgraphs; each subgraph owns its own. The root holds every node and edge
// of the hierarchy; a subgraph holds a subset of its parent's. Adding an
// element to a subgraph adds it to every ancestor; removing it from a graph
// removes it from that graph's descendants too; deleting it from the root
// deletes it everywhere. Ids are given by the root and never reused.
//
// Every graph iterates its nodes and edges in the order they were added to
// it. A graph id is unique within its hierarchy: the root has 0, subgraphs
// get 1, 2, ... in creation order.
//
// Destroying a graph destroys its whole subtree without recursion, so a
// hierarchy of any depth can be torn down.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_GRAPH_H
#define KVR_GRAPH_H

#include "DataSet.h"
#include "Handles.h"
#include "IdRuns.h"
#include "Iterator.h"
#include "PropertyInterface.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvr {

class Graph;
class ElementSet;

/// What a new graph's member set made from `runs[0, n)` holds, counted in
/// members, for a reader's budget: the number of runs while the set can keep
/// the runs alone (ascending runs, long enough on average), else the
/// members. Example: one run of a million nodes costs 1; 100 runs of one
/// node each cost 100.
std::size_t memberSetCost(const IdRun *runs, std::size_t n);

/// A new, empty root graph.
std::unique_ptr<Graph> newGraph();

class Graph {
public:
  ~Graph();
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;

  // ---- Elements ----------------------------------------------------------
  /// A new node, added to this graph and all its ancestors.
  node addNode();
  /// Adds `n` nodes; returns them in order.
  std::vector<node> addNodes(unsigned int count);
  /// Adds an existing node of the parent graph (and of every ancestor up to
  /// the root, where it must exist) to this graph.
  void addNode(node n);
  /// A new edge from `src` to `tgt`; both ends are added to this graph first.
  edge addEdge(node src, node tgt);
  /// Adds an existing edge of the hierarchy, with its ends, to this graph.
  void addEdge(edge e);
  /// Adds the nodes of `runs[0, n)`, run after run, to this graph and to
  /// every ancestor lacking them: the same as addNode for each id in turn, in
  /// one pass per graph. Returns how many of them this graph did not hold.
  /// Throws std::invalid_argument, having added nothing, when an id is not a
  /// node of the hierarchy.
  std::size_t addNodeRuns(const IdRun *runs, std::size_t n);
  /// The same for existing edges, each with its ends, as addEdge(e) does.
  std::size_t addEdgeRuns(const IdRun *runs, std::size_t n);
  /// How many of the ids of `runs[0, n)` are nodes (edges) of this graph,
  /// an id counted once for each run that names it.
  std::size_t countNodes(const IdRun *runs, std::size_t n) const;
  std::size_t countEdges(const IdRun *runs, std::size_t n) const;
  /// Whether both ends of every edge of `runs[0, n)` are nodes of this
  /// graph: what addEdgeRuns would add none of. In time per block of edges
  /// where this graph holds its nodes as runs, and adds nothing. Throws
  /// std::invalid_argument when an id is not an edge of the hierarchy.
  bool holdsEnds(const IdRun *runs, std::size_t n) const;
  /// addNodeRuns for a subgraph whose parent holds every id of `runs`
  /// (countNodes says so): adds them to this graph alone, asking neither
  /// the hierarchy nor the ancestors again.
  std::size_t addHeldNodeRuns(const IdRun *runs, std::size_t n);
  /// addEdgeRuns for edges that the parent holds and whose ends this graph
  /// holds (holdsEnds): adds them to this graph alone, looking at the ends
  /// no more.
  std::size_t addHeldEdgeRuns(const IdRun *runs, std::size_t n);
  /// Bytes this graph holds for its own node and edge memberships (not its
  /// subgraphs'); they follow the number of members, not the highest id.
  std::size_t membershipBytes() const;
  /// Checks the invariants of this graph's member sets and of its
  /// subgraphs' (assertions: a debug build's tests call it after every
  /// step).
  void assertInvariants() const;
  /// New edges, one per (source, target) pair, in order: the same as
  /// addEdge(src, tgt) for each pair, with the storage reserved once and the
  /// incidence lists linked in bulk when first needed. Throws std::invalid_argument, having
  /// added nothing, when an end is not a node of the hierarchy.
  void addEdges(const std::vector<std::pair<node, node>> &ends);
  /// The same; a root without edges takes `ends` over instead of copying it
  /// (a reader rebuilding a file's edges).
  void addEdges(std::vector<std::pair<node, node>> &&ends);
  /// On the root: deletes the node and its edges everywhere. On a subgraph:
  /// removes them from this graph and its descendants.
  void delNode(node n);
  void delEdge(edge e);

  bool isElement(node n) const;
  bool isElement(edge e) const;
  unsigned int nodeCount() const;
  unsigned int edgeCount() const;
  /// A new iterator over this graph's nodes, in the order they were added.
  Iterator<node> *getNodeIterator() const;
  Iterator<edge> *getEdgeIterator() const;
  /// Where this graph holds its nodes as runs of consecutive ids (a graph
  /// given its members as ascending runs, such as a nested GraphML graph),
  /// a new iterator over the maximal runs, in the order getNodeIterator()
  /// yields the nodes: nodes 5 6 7 9 come as (5, 3) (9, 1). Null where it
  /// holds them one by one; getNodeIterator() then walks them.
  Iterator<IdRun> *getNodeRunIterator() const;
  Iterator<IdRun> *getEdgeRunIterator() const;
  /// (source, target). Precondition: `e` is an edge of the hierarchy.
  const std::pair<node, node> &getEdgeEnds(edge e) const;
  /// ends[k] = getEdgeEnds(edges[k]) for every k < n, with one call for a
  /// whole batch. The same precondition for every edge.
  void getEdgeEnds(const edge *edges, std::size_t n, std::pair<node, node> *ends) const;
  /// The ends of the `n` edges with ids first.id, first.id + 1, ...: the
  /// hierarchy's own array, borrowed, valid until the hierarchy gets a new
  /// edge. Lets a writer of many edges read them in place instead of
  /// copying them out. The same precondition for every edge.
  const std::pair<node, node> *getEdgeEndsRun(edge first, std::size_t n) const;
  node source(edge e) const { return getEdgeEnds(e).first; }
  node target(edge e) const { return getEdgeEnds(e).second; }

  // ---- Hierarchy ---------------------------------------------------------
  unsigned int getId() const { return id_; }
  Graph *getRootGraph() { return root_; }
  const Graph *getRootGraph() const { return root_; }
  /// The parent; the root is its own parent.
  Graph *getParentGraph() const { return parent_ != nullptr ? parent_ : root_; }
  bool isRoot() const { return parent_ == nullptr; }
  /// A new, empty subgraph of this graph, owned by it, with the next free id.
  Graph *addSubGraph();
  /// The same with a chosen id (a reader rebuilding a saved hierarchy).
  /// Throws std::invalid_argument when a graph of the hierarchy has it.
  Graph *addSubGraph(unsigned int id);
  /// Deletes `sg`, a direct subgraph, with its whole subtree.
  void delSubGraph(Graph *sg);
  /// A new iterator over the direct subgraphs, in creation order.
  Iterator<Graph *> *getChildGraphs() const;
  unsigned int numberOfSubGraphs() const;
  /// The graph of this graph's subtree (itself included) with id `id`; null
  /// if none.
  Graph *getDescendantGraph(unsigned int id);

  // ---- Attributes --------------------------------------------------------
  DataSet &getAttributes() { return attributes_; }
  const DataSet &getAttributes() const { return attributes_; }
  template <typename T> void setAttribute(const std::string &name, const T &value) {
    attributes_.set(name, value);
  }
  template <typename T> bool getAttribute(const std::string &name, T &value) const {
    return attributes_.get(name, value);
  }

  // ---- Properties --------------------------------------------------------
  /// The local property `name` of type PROP, made if missing. Throws
  /// std::invalid_argument if a local property of that name has another type.
  template <typename PROP> PROP *getLocalProperty(const std::string &name) {
    if (PropertyInterface *p = getLocalProperty(name)) {
      if (PROP *typed = dynamic_cast<PROP *>(p))
        return typed;
      throw std::invalid_argument("property '" + name + "' exists with type " +
                                  p->getPropertyTypeName());
    }
    return static_cast<PROP *>(addLocalProperty(name, PROP::propertyTypename));
  }
  /// Makes a local property of the type named `typeName`. Throws
  /// std::invalid_argument for an unknown type or a name already in use here.
  PropertyInterface *addLocalProperty(const std::string &name, const std::string &typeName);
  /// Takes ownership of `p`, a property of a kind that addLocalProperty does
  /// not make (a plugin's or a test's own type), made for this graph. Throws
  /// std::invalid_argument for a name already in use here. Graph-valued
  /// properties are made with addLocalProperty only: deleting a graph resets
  /// only the values of those.
  PropertyInterface *adoptLocalProperty(std::unique_ptr<PropertyInterface> p);
  /// The property defined on this graph itself; null if none.
  PropertyInterface *getLocalProperty(const std::string &name) const;
  /// The property visible from this graph: its own, else the nearest
  /// ancestor's; null if none.
  PropertyInterface *getProperty(const std::string &name) const;
  bool existLocalProperty(const std::string &name) const { return getLocalProperty(name) != nullptr; }
  void delLocalProperty(const std::string &name);
  /// A new iterator over the properties defined on this graph itself, in
  /// creation order.
  Iterator<PropertyInterface *> *getLocalPropertyIterator() const;

private:
  struct Storage;
  typedef std::unique_ptr<ElementSet> Graph::*Members;
  Graph(Graph *root, Graph *parent, unsigned int id);
  friend std::unique_ptr<Graph> newGraph();

  Storage &storage() const { return *root_->storage_; }
  /// Adds element `id` of kind `set` here and to every ancestor lacking it.
  void addUpward(Members set, unsigned int id);
  /// Adds the ids of `runs` of kind `set`, all elements of the hierarchy,
  /// here and to every ancestor lacking them; returns how many were new here.
  std::size_t addRunsUpward(Members set, const IdRun *runs, std::size_t n);
  /// Calls `visit` with the ends of each edge of `runs`, run after run,
  /// but for blocks of edges whose ends lie within one run of this graph's
  /// nodes; stops, returning false, at the first call that returns false.
  template <typename Visit> bool walkEnds(const IdRun *runs, std::size_t n, Visit visit) const;
  /// Throws std::invalid_argument, naming the first, when an id of `runs` is
  /// not an element of kind `set` of the hierarchy.
  void requireInHierarchy(Members set, const char *kind, const IdRun *runs, std::size_t n) const;
  /// Removes from this graph alone, dropping the values of its properties.
  void dropNode(node n);
  void dropEdge(edge e);
  /// Calls `visit` on this graph and its descendants, parents first; the
  /// children of a graph for which `visit` returns false are skipped.
  template <typename Visit> void visitSubtree(Visit visit);

  Graph *root_;
  Graph *parent_; // null for the root
  unsigned int id_;
  std::unique_ptr<Storage> storage_;         // the root's only: ends, ids
  std::unique_ptr<ElementSet> nodes_, edges_; // this graph's members
  std::vector<std::unique_ptr<Graph>> children_;
  /// Takes `p` as a local property; throws for a name in use here.
  PropertyInterface *addProperty(std::unique_ptr<PropertyInterface> p);

  // Creation order, for getLocalPropertyIterator; the map finds a property
  // by name in constant time, so a graph with many properties is no slower.
  std::vector<std::unique_ptr<PropertyInterface>> properties_;
  std::unordered_map<std::string, PropertyInterface *> propertiesByName_;
  DataSet attributes_;
};

} // namespace kvr

#endif // KVR_GRAPH_H
