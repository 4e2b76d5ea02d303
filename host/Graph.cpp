//===- Graph.cpp - the host graph and its subgraph hierarchy ---------------===//
//
// The root keeps what the whole hierarchy shares (Storage): the ends of
// every edge, the incident edges of every node, the id counters, an index of
// the graphs by id and the graph-valued properties. Every graph keeps its own
// members in two ElementSets.
//
// Nothing here recurses over the hierarchy: walks, removals and destruction
// use explicit stacks, so the depth of a hierarchy is bounded by memory only.
//
//===----------------------------------------------------------------------===//
#include "Graph.h"
#include "ElementSet.h"
#include "Properties.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace kvr {


// ---- Storage ---------------------------------------------------------------

struct Graph::Storage {
  // Every node's incident edges form a doubly linked list threaded through
  // the edges themselves: 4 bytes per node and 16 per edge, no allocation per
  // node, and an edge leaves its lists in constant time. Side 0 of an edge
  // links it at its source, side 1 at its target; a loop is linked once, at
  // side 0.
  struct Links {
    unsigned int prev[2], next[2];
  };

  // By edge id: (source, target); (invalid, invalid) once the edge is deleted.
  std::vector<std::pair<node, node>> ends;
  // By edge id, for the edges below `linked` only. Edges are linked when
  // something first walks or changes the lists (a deletion), not when they
  // are added: a bulk addition then only appends ends, and a hierarchy that
  // never deletes never pays 16 bytes an edge. Linking the pending edges in
  // id order gives the same lists as linking each one as it came.
  std::vector<Links> links;
  unsigned int linked = 0;
  // By node id: the first incident edge, INVALID_ID for none; exact only
  // once every edge is linked. The size is the next node id, as ends.size()
  // is the next edge id.
  std::vector<unsigned int> firstEdge;
  // Past every graph id given so far, chosen ones included.
  unsigned int nextGraphId = 1;
  std::unordered_map<unsigned int, Graph *> graphs;    // borrowed
  std::unordered_set<GraphProperty *> graphProperties; // borrowed

  // The lowest and highest end node id of the edges of each block of
  // FINE_BLOCK edges, and of each COARSE_BLOCK of those: enough to see that
  // a long run of edges has all its ends within a run of a graph's nodes
  // without reading each edge. Made when first asked for and extended over
  // the edges added since. A deleted edge's ends are both invalid, so its
  // block's highest end is INVALID_ID and that block never passes; bounds
  // taken before a deletion still hold for the live edges, whose ends never
  // change. 8 bytes per 64 edges.
  struct EndBounds {
    unsigned int lo, hi;
  };
  static constexpr std::size_t FINE_BLOCK = 64;
  static constexpr std::size_t COARSE_BLOCK = 64; // fine blocks: 4096 edges
  std::vector<EndBounds> fineBounds, coarseBounds;

  /// Extends the bounds over every whole block of edges.
  void boundEnds() {
    for (std::size_t b = fineBounds.size(); (b + 1) * FINE_BLOCK <= ends.size(); ++b) {
      EndBounds x{INVALID_ID, 0};
      for (std::size_t e = b * FINE_BLOCK; e < (b + 1) * FINE_BLOCK; ++e) {
        x.lo = std::min({x.lo, ends[e].first.id, ends[e].second.id});
        x.hi = std::max({x.hi, ends[e].first.id, ends[e].second.id});
      }
      fineBounds.push_back(x);
    }
    for (std::size_t b = coarseBounds.size(); (b + 1) * COARSE_BLOCK <= fineBounds.size(); ++b) {
      EndBounds x{INVALID_ID, 0};
      for (std::size_t f = b * COARSE_BLOCK; f < (b + 1) * COARSE_BLOCK; ++f) {
        x.lo = std::min(x.lo, fineBounds[f].lo);
        x.hi = std::max(x.hi, fineBounds[f].hi);
      }
      coarseBounds.push_back(x);
    }
  }

  /// Makes `count` nodes; returns the first one's id.
  unsigned int newNodes(std::size_t count) {
    // INVALID_ID names no node, so it is never given out.
    if (count > INVALID_ID - firstEdge.size())
      throw std::length_error("the hierarchy has no node id left");
    const unsigned int first = static_cast<unsigned int>(firstEdge.size());
    firstEdge.resize(firstEdge.size() + count, INVALID_ID);
    return first;
  }

  unsigned int newEdge(node src, node tgt) {
    if (ends.size() >= INVALID_ID)
      throw std::length_error("the hierarchy has no edge id left");
    ends.emplace_back(src, tgt);
    return static_cast<unsigned int>(ends.size() - 1);
  }

  /// Appends one edge per pair, each end being below `nodes` (every node
  /// id given so far when none was deleted). Returns false, having added
  /// nothing, when an end is not. A block is checked and then copied while it
  /// is still in the cache: 4096 pairs are 32 KB.
  bool newEdgesBelow(const std::vector<std::pair<node, node>> &pairs, std::size_t nodes) {
    constexpr std::size_t BLOCK = 4096;
    if (pairs.size() >= INVALID_ID - ends.size())
      throw std::length_error("the hierarchy has no edge id left");
    reserveMore(ends, pairs.size());
    const std::size_t first = ends.size();
    for (std::size_t at = 0; at < pairs.size(); at += BLOCK) {
      const auto from = pairs.begin() + static_cast<std::ptrdiff_t>(at);
      const auto to = pairs.begin() + static_cast<std::ptrdiff_t>(std::min(at + BLOCK, pairs.size()));
      unsigned int top = 0;
      for (auto p = from; p != to; ++p)
        top = std::max(top, std::max(p->first.id, p->second.id));
      if (top >= nodes) {
        ends.resize(first);
        return false;
      }
      ends.insert(ends.end(), from, to);
    }
    return true;
  }

  /// Links every edge not linked yet. Many pending edges are linked in two
  /// passes over them rather than edge by edge: each pass reads and writes
  /// only the pending edges' own links and one slot per node, where linking
  /// one edge at a time also visits the links of the previous head of each
  /// end's list, a random access per end.
  void linkPending() {
    const unsigned int first = linked;
    if (first == ends.size())
      return;
    // No pending edge was deleted: every deletion links first.
    const std::size_t pending = ends.size() - first;
    // The per-node slots cost 8 bytes a node; worth it when at least a
    // quarter as many edges as there are nodes are pending (1000 edges among
    // 4000 nodes, say).
    const bool bulk = pending >= firstEdge.size() / 4;
    std::vector<std::uint64_t> at(bulk ? firstEdge.size() : 0, UNSET);
    links.resize(ends.size(), Links{{INVALID_ID, INVALID_ID}, {INVALID_ID, INVALID_ID}});
    for (unsigned int e = first; e < ends.size(); ++e) {
      const std::pair<node, node> &p = ends[e];
      if (bulk) {
        bulkNext(at, e, 0, p.first);
        if (p.second != p.first)
          bulkNext(at, e, 1, p.second);
      } else {
        link(e, 0, p.first);
        if (p.second != p.first)
          link(e, 1, p.second);
      }
    }
    if (bulk)
      bulkPrev(at, first);
    linked = static_cast<unsigned int>(ends.size());
  }

  // A node's slot during a bulk link: (edge << 1) | side of the edge last
  // seen at that node, or UNSET.
  static constexpr std::uint64_t UNSET = ~std::uint64_t(0);

  /// First pass, oldest edge first: a list grows at its head, so an edge's
  /// next at a node is the edge linked there before it.
  void bulkNext(std::vector<std::uint64_t> &at, unsigned int e, int side, node n) {
    std::uint64_t &slot = at[n.id];
    links[e].next[side] = slot == UNSET ? firstEdge[n.id] : static_cast<unsigned int>(slot >> 1);
    slot = (std::uint64_t(e) << 1) | static_cast<unsigned int>(side);
  }

  /// Second pass, newest edge first, after each touched node's head became
  /// its newest edge: an edge's prev is the edge linked after it; the oldest
  /// new edge at a node becomes the prev of the node's former head.
  void bulkPrev(std::vector<std::uint64_t> &at, unsigned int first) {
    for (std::size_t n = 0; n < at.size(); ++n)
      if (at[n] != UNSET) {
        firstEdge[n] = static_cast<unsigned int>(at[n] >> 1);
        at[n] = UNSET;
      }
    for (std::size_t e = ends.size(); e-- > first;) {
      const std::pair<node, node> &ee = ends[e];
      if (ee.second != ee.first)
        bulkPrevAt(at, static_cast<unsigned int>(e), 1, ee.second);
      bulkPrevAt(at, static_cast<unsigned int>(e), 0, ee.first);
    }
    for (std::size_t n = 0; n < at.size(); ++n)
      if (at[n] != UNSET) {
        unsigned int oldest = static_cast<unsigned int>(at[n] >> 1);
        unsigned int former = links[oldest].next[at[n] & 1];
        if (former != INVALID_ID)
          links[former].prev[sideAt(former, node(static_cast<unsigned int>(n)))] = oldest;
      }
  }

  void bulkPrevAt(std::vector<std::uint64_t> &at, unsigned int e, int side, node n) {
    std::uint64_t &slot = at[n.id];
    links[e].prev[side] = slot == UNSET ? INVALID_ID : static_cast<unsigned int>(slot >> 1);
    slot = (std::uint64_t(e) << 1) | static_cast<unsigned int>(side);
  }

  /// The side by which edge `e` hangs in the list of its end `n`.
  int sideAt(unsigned int e, node n) const { return ends[e].first == n ? 0 : 1; }

  /// The edge after `e` in the list of `n`, INVALID_ID at the end.
  unsigned int nextAt(unsigned int e, node n) const { return links[e].next[sideAt(e, n)]; }

  void link(unsigned int e, int side, node n) {
    unsigned int head = firstEdge[n.id];
    links[e].next[side] = head;
    if (head != INVALID_ID)
      links[head].prev[sideAt(head, n)] = e;
    firstEdge[n.id] = e;
  }

  void unlink(unsigned int e, int side, node n) {
    unsigned int before = links[e].prev[side], after = links[e].next[side];
    if (before != INVALID_ID)
      links[before].next[sideAt(before, n)] = after;
    else
      firstEdge[n.id] = after;
    if (after != INVALID_ID)
      links[after].prev[sideAt(after, n)] = before;
  }

  void detachEdge(edge e) {
    std::pair<node, node> &ee = ends[e.id];
    unlink(e.id, 0, ee.first);
    if (ee.second != ee.first)
      unlink(e.id, 1, ee.second);
    ee = std::make_pair(node(), node());
  }

  /// Forgets `n` and its incident edges; the graphs no longer hold them.
  void detachNode(node n) {
    unsigned int e = firstEdge[n.id];
    while (e != INVALID_ID) {
      unsigned int after = nextAt(e, n);
      std::pair<node, node> &ee = ends[e];
      if (ee.first != n)
        unlink(e, 0, ee.first);
      else if (ee.second != n)
        unlink(e, 1, ee.second);
      ee = std::make_pair(node(), node());
      e = after;
    }
    firstEdge[n.id] = INVALID_ID;
  }
};

namespace {

/// A new iterator over the objects that `owners` holds, which it borrows.
template <typename T> Iterator<T *> *borrowAll(const std::vector<std::unique_ptr<T>> &owners) {
  std::vector<T *> borrowed;
  borrowed.reserve(owners.size());
  for (const std::unique_ptr<T> &o : owners)
    borrowed.push_back(o.get());
  return new VectorIterator<T *>(std::move(borrowed));
}

} // namespace

// ---- Construction and destruction ------------------------------------------

std::unique_ptr<Graph> newGraph() { return std::unique_ptr<Graph>(new Graph(nullptr, nullptr, 0)); }

Graph::Graph(Graph *root, Graph *parent, unsigned int id)
    : root_(root != nullptr ? root : this), parent_(parent), id_(id),
      nodes_(std::make_unique<ElementSet>()), edges_(std::make_unique<ElementSet>()) {
  if (parent == nullptr) {
    storage_ = std::make_unique<Storage>();
    storage_->graphs.emplace(id, this);
  }
}

Graph::~Graph() {
  // Each graph is destroyed only after its children were moved out of it,
  // so no destructor ever reaches a grandchild: the depth costs no stack.
  std::vector<std::unique_ptr<Graph>> doomed = std::move(children_);
  while (!doomed.empty()) {
    std::unique_ptr<Graph> g = std::move(doomed.back());
    doomed.pop_back();
    for (std::unique_ptr<Graph> &c : g->children_)
      doomed.push_back(std::move(c));
    g->children_.clear();
  }
}

template <typename Visit> void Graph::visitSubtree(Visit visit) {
  std::vector<Graph *> stack{this};
  while (!stack.empty()) {
    Graph *g = stack.back();
    stack.pop_back();
    if (!visit(*g))
      continue;
    // Reversed, so that siblings are visited in creation order.
    for (auto c = g->children_.rbegin(); c != g->children_.rend(); ++c)
      stack.push_back(c->get());
  }
}

// ---- Elements --------------------------------------------------------------

void Graph::addUpward(Members set, unsigned int id) {
  // An ancestor that already holds the element has all its ancestors holding
  // it too, so the walk stops there.
  Graph *g = this;
  while ((g->*set)->add(id) && !g->isRoot())
    g = g->parent_;
}

node Graph::addNode() {
  node n(storage().newNodes(1));
  addUpward(&Graph::nodes_, n.id);
  return n;
}

std::vector<node> Graph::addNodes(unsigned int count) {
  const unsigned int first = storage().newNodes(count);
  // New ids are in no graph yet, so every graph up to the root takes them
  // all, in order.
  for (Graph *g = this;; g = g->parent_) {
    g->nodes_->addFresh(first, count);
    if (g->isRoot())
      break;
  }
  std::vector<node> added;
  added.reserve(count);
  for (unsigned int i = 0; i < count; ++i)
    added.push_back(node(first + i));
  return added;
}

void Graph::addNode(node n) {
  if (!root_->isElement(n))
    throw std::invalid_argument("node " + std::to_string(n.id) + " is not in the hierarchy");
  addUpward(&Graph::nodes_, n.id);
}

edge Graph::addEdge(node src, node tgt) {
  addNode(src);
  addNode(tgt);
  edge e(storage().newEdge(src, tgt));
  addUpward(&Graph::edges_, e.id);
  return e;
}

void Graph::addEdges(const std::vector<std::pair<node, node>> &ends) {
  const ElementSet &hierarchyNodes = *root_->nodes_;
  Storage &s = storage();
  const unsigned int first = static_cast<unsigned int>(s.ends.size());
  // While the root has every node id given so far, none deleted, a bound
  // checks the ends; else, or when it fails, each end is looked up, which
  // also finds the first stranger for the message.
  const std::size_t made = s.firstEdge.size();
  if (hierarchyNodes.size() != made || !s.newEdgesBelow(ends, made)) {
    for (const std::pair<node, node> &p : ends)
      for (node n : {p.first, p.second})
        if (!hierarchyNodes.contains(n.id))
          throw std::invalid_argument("node " + std::to_string(n.id) + " is not in the hierarchy");
    s.newEdgesBelow(ends, INVALID_ID);
  }
  // The root holds every node of the hierarchy already.
  if (!isRoot())
    for (const std::pair<node, node> &p : ends) {
      addUpward(&Graph::nodes_, p.first.id);
      addUpward(&Graph::nodes_, p.second.id);
    }
  for (Graph *g = this;; g = g->parent_) {
    g->edges_->addFresh(first, ends.size());
    if (g->isRoot())
      break;
  }
}

void Graph::addEdges(std::vector<std::pair<node, node>> &&ends) {
  Storage &s = storage();
  const std::size_t made = s.firstEdge.size();
  const auto below = [made](const std::pair<node, node> &p) {
    return p.first.id < made && p.second.id < made;
  };
  // Taken over only where the copying form would store exactly these ends
  // as the first edges: a root with no edge yet and no node deleted.
  if (!isRoot() || !s.ends.empty() || root_->nodes_->size() != made || ends.size() >= INVALID_ID ||
      !std::all_of(ends.begin(), ends.end(), below)) {
    addEdges(static_cast<const std::vector<std::pair<node, node>> &>(ends));
    return;
  }
  const std::size_t count = ends.size();
  s.ends = std::move(ends);
  edges_->addFresh(0, count);
}

void Graph::addEdge(edge e) {
  if (!root_->isElement(e))
    throw std::invalid_argument("edge " + std::to_string(e.id) + " is not in the hierarchy");
  const std::pair<node, node> &ends = getEdgeEnds(e);
  addNode(ends.first);
  addNode(ends.second);
  addUpward(&Graph::edges_, e.id);
}

namespace {

/// The ids of `runs` one by one, in order, while `visit` returns true;
/// false when it stopped.
template <typename Visit> bool eachId(const IdRun *runs, std::size_t n, Visit visit) {
  for (std::size_t r = 0; r < n; ++r)
    for (unsigned int k = 0; k < runs[r].count; ++k)
      if (!visit(runs[r].first + k))
        return false;
  return true;
}

} // namespace

void Graph::requireInHierarchy(Members set, const char *kind, const IdRun *runs, std::size_t n) const {
  const ElementSet &all = *(root_->*set);
  std::size_t total = 0;
  bool fits = true;
  for (std::size_t r = 0; r < n; ++r) {
    total += runs[r].count;
    // A run past the last id would wrap around to small ones.
    fits = fits && (runs[r].count == 0 || runs[r].first <= INVALID_ID - runs[r].count);
  }
  if (fits && all.countIn(runs, n) == total)
    return;
  eachId(runs, n, [&](unsigned int id) {
    if (id != INVALID_ID && all.contains(id))
      return true;
    throw std::invalid_argument(std::string(kind) + " " + std::to_string(id) + " is not in the hierarchy");
  });
  throw std::invalid_argument(std::string(kind) + " run past the last id");
}

namespace {

/// The ids of runs[0, n), an id counted once for each run that names it.
std::size_t idsOf(const IdRun *runs, std::size_t n) {
  std::size_t total = 0;
  for (std::size_t r = 0; r < n; ++r)
    total += runs[r].count;
  return total;
}

} // namespace

std::size_t Graph::addRunsUpward(Members set, const IdRun *runs, std::size_t n) {
  const std::size_t total = idsOf(runs, n);
  // As in addUpward: a graph that held every id already has ancestors that
  // hold them too. An ancestor is asked first by a count, which for a root
  // that holds ids 0, 1, 2, ... alone costs nothing per id.
  std::size_t addedHere = 0;
  for (Graph *g = this;; g = g->parent_) {
    if (g != this && (g->*set)->countIn(runs, n) == total)
      return addedHere;
    const std::size_t added = (g->*set)->addRuns(runs, n);
    if (g == this)
      addedHere = added;
    if (added == 0 || g->isRoot())
      return addedHere;
  }
}

std::size_t Graph::addNodeRuns(const IdRun *runs, std::size_t n) {
  requireInHierarchy(&Graph::nodes_, "node", runs, n);
  return addRunsUpward(&Graph::nodes_, runs, n);
}

template <typename Visit> bool Graph::walkEnds(const IdRun *runs, std::size_t n, Visit visit) const {
  Storage &s = storage();
  const std::vector<std::pair<node, node>> &ends = s.ends;
  // Nodes kept as runs answer for a whole range of ids at once: a block of
  // edges whose ends lie within one run needs no look at each edge. A
  // nested chain of subgraphs then costs per block, not per edge and
  // ancestor. Worth the bounds only for many edges.
  constexpr std::size_t BLOCKS_WORTH = 1024;
  const bool byBlocks = nodes_->isRunForm() && idsOf(runs, n) >= BLOCKS_WORTH;
  if (byBlocks)
    s.boundEnds();
  auto within = [this](const Storage::EndBounds &b) { return b.lo <= b.hi && nodes_->holdsRun(b.lo, std::size_t(b.hi - b.lo) + 1); };
  constexpr std::size_t FINE = Storage::FINE_BLOCK, COARSE = Storage::FINE_BLOCK * Storage::COARSE_BLOCK;
  // Scattered edges read their ends from all over the vector: the ends of
  // the run a few runs ahead are fetched while this one is visited.
  constexpr std::size_t AHEAD = 32;
  for (std::size_t r = 0; r < n; ++r) {
    if (r + AHEAD < n && runs[r + AHEAD].count != 0)
      __builtin_prefetch(&ends[runs[r + AHEAD].first]);
    const std::size_t end = std::size_t(runs[r].first) + runs[r].count;
    for (std::size_t e = runs[r].first; e < end;) {
      // boundEnds() has bounded every whole block, and a block within the
      // run lies within the edges, so its bounds are there.
      if (byBlocks && e % FINE == 0) {
        if (e % COARSE == 0 && e + COARSE <= end && within(s.coarseBounds[e / COARSE])) {
          e += COARSE;
          continue;
        }
        if (e + FINE <= end && within(s.fineBounds[e / FINE])) {
          e += FINE;
          continue;
        }
      }
      if (!visit(ends[e++]))
        return false;
    }
  }
  return true;
}

std::size_t Graph::addEdgeRuns(const IdRun *runs, std::size_t n) {
  requireInHierarchy(&Graph::edges_, "edge", runs, n);
  walkEnds(runs, n, [this](const std::pair<node, node> &p) {
    // Mostly the ends are here already (a reader lists them first).
    if (!nodes_->contains(p.first.id))
      addUpward(&Graph::nodes_, p.first.id);
    if (!nodes_->contains(p.second.id))
      addUpward(&Graph::nodes_, p.second.id);
    return true;
  });
  return addRunsUpward(&Graph::edges_, runs, n);
}

std::size_t Graph::addHeldNodeRuns(const IdRun *runs, std::size_t n) {
  assert(!isRoot() && parent_->countNodes(runs, n) == idsOf(runs, n) && "the parent holds the nodes");
  return nodes_->addRuns(runs, n);
}

std::size_t Graph::addHeldEdgeRuns(const IdRun *runs, std::size_t n) {
  assert(!isRoot() && parent_->countEdges(runs, n) == idsOf(runs, n) && "the parent holds the edges");
  assert(holdsEnds(runs, n) && "the edges' ends are this graph's nodes");
  return edges_->addRuns(runs, n);
}

bool Graph::holdsEnds(const IdRun *runs, std::size_t n) const {
  requireInHierarchy(&Graph::edges_, "edge", runs, n);
  return walkEnds(runs, n, [this](const std::pair<node, node> &p) {
    return nodes_->contains(p.first.id) && nodes_->contains(p.second.id);
  });
}

std::size_t memberSetCost(const IdRun *runs, std::size_t n) { return ElementSet::costOf(runs, n); }

std::size_t Graph::countNodes(const IdRun *runs, std::size_t n) const { return nodes_->countIn(runs, n); }
std::size_t Graph::countEdges(const IdRun *runs, std::size_t n) const { return edges_->countIn(runs, n); }

void Graph::dropNode(node n) {
  nodes_->remove(n.id);
  for (std::unique_ptr<PropertyInterface> &p : properties_)
    p->erase(n);
}

void Graph::dropEdge(edge e) {
  edges_->remove(e.id);
  for (std::unique_ptr<PropertyInterface> &p : properties_)
    p->erase(e);
}

void Graph::delNode(node n) {
  if (!isElement(n))
    return;
  Storage &s = storage();
  s.linkPending();
  // A descendant of a graph without the node cannot hold it either.
  visitSubtree([&](Graph &g) {
    if (!g.isElement(n))
      return false;
    for (unsigned int e = s.firstEdge[n.id]; e != INVALID_ID; e = s.nextAt(e, n))
      if (g.isElement(edge(e)))
        g.dropEdge(edge(e));
    g.dropNode(n);
    return true;
  });
  if (isRoot())
    storage().detachNode(n);
}

void Graph::delEdge(edge e) {
  if (!isElement(e))
    return;
  visitSubtree([&](Graph &g) {
    if (!g.isElement(e))
      return false;
    g.dropEdge(e);
    return true;
  });
  if (isRoot()) {
    storage().linkPending();
    storage().detachEdge(e);
  }
}

bool Graph::isElement(node n) const { return nodes_->contains(n.id); }
bool Graph::isElement(edge e) const { return edges_->contains(e.id); }
unsigned int Graph::nodeCount() const { return nodes_->size(); }
unsigned int Graph::edgeCount() const { return edges_->size(); }

Iterator<node> *Graph::getNodeIterator() const { return nodes_->iterate<node>(); }

Iterator<edge> *Graph::getEdgeIterator() const { return edges_->iterate<edge>(); }

Iterator<IdRun> *Graph::getNodeRunIterator() const { return nodes_->iterateRuns(); }

Iterator<IdRun> *Graph::getEdgeRunIterator() const { return edges_->iterateRuns(); }

std::size_t Graph::membershipBytes() const { return nodes_->memoryUsage() + edges_->memoryUsage(); }

void Graph::assertInvariants() const {
  nodes_->assertInvariants();
  edges_->assertInvariants();
  if (!isRoot()) {
    std::unique_ptr<Iterator<node>> nodes(getNodeIterator());
    while (nodes->hasNext()) {
      const node n = nodes->next();
      assert(parent_->isElement(n) && "a subgraph's node is its parent's");
      (void)n;
    }
    std::unique_ptr<Iterator<edge>> edges(getEdgeIterator());
    while (edges->hasNext()) {
      const edge e = edges->next();
      assert(parent_->isElement(e) && isElement(source(e)) && isElement(target(e)) &&
             "a subgraph's edge is its parent's, with its ends");
      (void)e;
    }
  }
  for (const std::unique_ptr<Graph> &child : children_)
    child->assertInvariants();
}

const std::pair<node, node> &Graph::getEdgeEnds(edge e) const {
  assert(e.id < storage().ends.size() && "not an edge of this hierarchy");
  return storage().ends[e.id];
}

void Graph::getEdgeEnds(const edge *edges, std::size_t n, std::pair<node, node> *ends) const {
  const std::vector<std::pair<node, node>> &all = storage().ends;
  for (std::size_t k = 0; k < n; ++k) {
    assert(edges[k].id < all.size() && "not an edge of this hierarchy");
    ends[k] = all[edges[k].id];
  }
}

const std::pair<node, node> *Graph::getEdgeEndsRun(edge first, [[maybe_unused]] std::size_t n) const {
  const std::vector<std::pair<node, node>> &all = storage().ends;
  assert(first.id <= all.size() && n <= all.size() - first.id && "not edges of this hierarchy");
  return all.data() + first.id;
}

// ---- Hierarchy -------------------------------------------------------------

Graph *Graph::addSubGraph() {
  if (storage().nextGraphId == INVALID_ID)
    throw std::length_error("the hierarchy has no graph id left");
  return addSubGraph(storage().nextGraphId);
}

Graph *Graph::addSubGraph(unsigned int id) {
  // The serialized form of a graph-valued property writes INVALID_ID for
  // "no graph", so no graph may carry it.
  if (id == INVALID_ID)
    throw std::invalid_argument("graph id " + std::to_string(id) + " is reserved");
  Storage &s = storage();
  auto slot = s.graphs.emplace(id, nullptr);
  if (!slot.second)
    throw std::invalid_argument("graph id " + std::to_string(id) + " is in use in this hierarchy");
  try {
    children_.push_back(std::unique_ptr<Graph>(new Graph(root_, this, id)));
  } catch (...) {
    s.graphs.erase(slot.first);
    throw;
  }
  slot.first->second = children_.back().get();
  s.nextGraphId = std::max(s.nextGraphId, id + 1);
  return children_.back().get();
}

void Graph::delSubGraph(Graph *sg) {
  auto pos = std::find_if(children_.begin(), children_.end(),
                          [sg](const std::unique_ptr<Graph> &c) { return c.get() == sg; });
  assert(pos != children_.end() && "delSubGraph takes a direct subgraph");
  if (pos == children_.end())
    return;
  std::unique_ptr<Graph> doomed = std::move(*pos);
  children_.erase(pos);

  Storage &s = storage();
  std::unordered_set<const Graph *> gone;
  doomed->visitSubtree([&](Graph &g) {
    gone.insert(&g);
    s.graphs.erase(g.id_);
    for (std::unique_ptr<PropertyInterface> &p : g.properties_)
      s.graphProperties.erase(dynamic_cast<GraphProperty *>(p.get()));
    return true;
  });

  // The remaining graph-valued properties must not keep naming a graph that
  // is about to die.
  for (GraphProperty *gp : s.graphProperties) {
    if (gone.count(gp->getNodeDefaultValue()) != 0) {
      // The default itself dies: every node that read it now reads null,
      // and the values naming live graphs are kept.
      std::vector<std::pair<node, Graph *>> kept;
      std::unique_ptr<Iterator<node>> it(gp->getNonDefaultValuatedNodes());
      while (it->hasNext()) {
        node n = it->next();
        if (gone.count(gp->getNodeValue(n)) == 0)
          kept.emplace_back(n, gp->getNodeValue(n));
      }
      gp->setAllNodeValue(nullptr);
      for (const auto &[n, g] : kept)
        gp->setNodeValue(n, g);
      continue;
    }
    std::vector<node> stale;
    std::unique_ptr<Iterator<node>> it(gp->getNonDefaultValuatedNodes());
    while (it->hasNext()) {
      node n = it->next();
      if (gone.count(gp->getNodeValue(n)) != 0)
        stale.push_back(n);
    }
    for (node n : stale)
      gp->setNodeValue(n, nullptr);
  }
}

Iterator<Graph *> *Graph::getChildGraphs() const { return borrowAll(children_); }

unsigned int Graph::numberOfSubGraphs() const { return static_cast<unsigned int>(children_.size()); }

Graph *Graph::getDescendantGraph(unsigned int id) {
  auto found = storage().graphs.find(id);
  if (found == storage().graphs.end())
    return nullptr;
  // Every graph of the hierarchy descends from the root; from elsewhere the
  // walk up costs the found graph's depth.
  if (isRoot())
    return found->second;
  for (Graph *g = found->second;; g = g->parent_) {
    if (g == this)
      return found->second;
    if (g->isRoot())
      return nullptr;
  }
}

// ---- Properties ------------------------------------------------------------

PropertyInterface *Graph::addProperty(std::unique_ptr<PropertyInterface> p) {
  assert(p != nullptr && p->getGraph() == this && "the property must be made for this graph");
  const std::string &name = p->getName();
  if (getLocalProperty(name) != nullptr)
    throw std::invalid_argument("graph " + std::to_string(id_) + " already has a property named '" +
                                name + "'");
  properties_.push_back(std::move(p));
  PropertyInterface *added = properties_.back().get();
  try {
    propertiesByName_.emplace(added->getName(), added);
  } catch (...) {
    properties_.pop_back();
    throw;
  }
  return added;
}

PropertyInterface *Graph::addLocalProperty(const std::string &name, const std::string &typeName) {
  if (getLocalProperty(name) != nullptr)
    throw std::invalid_argument("graph " + std::to_string(id_) + " already has a property named '" +
                                name + "'");
  std::unique_ptr<PropertyInterface> made = makeProperty(typeName, this, name);
  if (made == nullptr)
    throw std::invalid_argument("unknown property type '" + typeName + "'");
  PropertyInterface *p = addProperty(std::move(made));
  if (auto *gp = dynamic_cast<GraphProperty *>(p)) {
    try {
      storage().graphProperties.insert(gp);
    } catch (...) {
      propertiesByName_.erase(name);
      properties_.pop_back();
      throw;
    }
  }
  return p;
}

PropertyInterface *Graph::adoptLocalProperty(std::unique_ptr<PropertyInterface> p) {
  return addProperty(std::move(p));
}

PropertyInterface *Graph::getLocalProperty(const std::string &name) const {
  auto found = propertiesByName_.find(name);
  return found == propertiesByName_.end() ? nullptr : found->second;
}

PropertyInterface *Graph::getProperty(const std::string &name) const {
  for (const Graph *g = this;; g = g->parent_) {
    if (PropertyInterface *p = g->getLocalProperty(name))
      return p;
    if (g->isRoot())
      return nullptr;
  }
}

void Graph::delLocalProperty(const std::string &name) {
  PropertyInterface *doomed = getLocalProperty(name);
  if (doomed == nullptr)
    return;
  auto pos = std::find_if(properties_.begin(), properties_.end(),
                          [doomed](const std::unique_ptr<PropertyInterface> &p) { return p.get() == doomed; });
  storage().graphProperties.erase(dynamic_cast<GraphProperty *>(doomed));
  propertiesByName_.erase(name);
  properties_.erase(pos);
}

Iterator<PropertyInterface *> *Graph::getLocalPropertyIterator() const { return borrowAll(properties_); }

} // namespace kvr
