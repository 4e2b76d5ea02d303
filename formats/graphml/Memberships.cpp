//===- Memberships.cpp - which graphs of a GraphML document hold what -----===//
#include "Memberships.h"

#include "IdRuns.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace kvrb {
namespace gml {

using kvr::edge;
using kvr::Graph;
using kvr::IdRun;
using kvr::node;

namespace {

/// Whether the sorted, disjoint `runs` hold `id`.
bool holds(const std::vector<IdRun> &runs, unsigned int id) {
  auto after = std::upper_bound(runs.begin(), runs.end(), id,
                                [](unsigned int v, const IdRun &r) { return v < r.first; });
  return after != runs.begin() && id < kvr::runEnd(*(after - 1));
}

} // namespace

Memberships::Memberships(Graph &root, Charge charge, bool direct)
    : root_(root), charge_(std::move(charge)), regime_(direct ? Regime::Direct : Regime::Nested) {
  assert(root.nodeCount() == 0 && root.getRootGraph() == &root && "an empty root");
  made(&root, ROOT, false);
}

Memberships::Index Memberships::made(Graph *g, Index parent, bool element) {
  const Index index = count();
  GraphInfo info;
  info.graph = g;
  info.parent = parent;
  info.depth = index == ROOT ? 0 : graphs_[parent].depth + 1;
  info.element = element;
  info.firstNode = root_.nodeCount();
  graphs_.push_back(info);
  byId_.emplace(g->getId(), index);
  return index;
}

// ==== The nested form =======================================================

Memberships::Index Memberships::openTop() {
  graphs_[ROOT].element = true;
  return ROOT;
}

Memberships::Index Memberships::open(Index parent) {
  // Listed memberships are settled before the graph's nodes come, as they
  // would be had they been added as they came.
  if (regime_ == Regime::Listed)
    settle();
  charge_(1);
  return made(graph(parent)->addSubGraph(), parent, true);
}

void Memberships::close(Index g) { graphs_[g].endNode = root_.nodeCount(); }

node Memberships::addNode(Index g) {
  if (regime_ == Regime::Nested) {
    charge_(1);
    return root_.addNode();
  }
  charge_(graphs_[g].depth + 1);
  node n = graph(g)->addNode();
  for (Index h = g; h != ROOT; h = graphs_[h].parent)
    graphs_[h].nodes.end = std::uint64_t(n.id) + 1;
  return n;
}

Memberships::Index Memberships::edgeGraph(Index declared, Index source, Index target) const {
  auto common = [this](Index a, Index b) {
    while (graphs_[a].depth > graphs_[b].depth)
      a = graphs_[a].parent;
    while (graphs_[b].depth > graphs_[a].depth)
      b = graphs_[b].parent;
    while (a != b) {
      a = graphs_[a].parent;
      b = graphs_[b].parent;
    }
    return a;
  };
  const Index g = source == target ? source : common(source, target);
  return declared != g && common(declared, g) == declared ? declared : g;
}

edge Memberships::addEdge(Index g, node source, node target) {
  if (regime_ == Regime::Nested) {
    charge_(1);
    // The root holds both ends, so this adds nothing but the edge.
    edge e = root_.addEdge(source, target);
    assert(e.id == edgeGraph_.size() && "edges are numbered as they are made");
    edgeGraph_.push_back(g);
    return e;
  }
  charge_(graphs_[g].depth + 1);
  edge e = graph(g)->addEdge(source, target);
  for (Index h = g; h != ROOT; h = graphs_[h].parent)
    graphs_[h].edges.end = std::uint64_t(e.id) + 1;
  return e;
}

void Memberships::settleNested() {
  const std::size_t count = graphs_.size();
  // Each graph's edges as ascending runs: its own first, by id; then,
  // backwards so that children come before their parent, each graph's
  // whole list is sorted, merged and handed to its parent. A graph gets no
  // edge that is not in its subtree.
  std::vector<std::vector<IdRun>> edges(count);
  for (std::uint32_t e = 0; e < edgeGraph_.size(); ++e)
    kvr::addToRuns(edges[edgeGraph_[e]], 0, e);
  std::vector<Index>().swap(edgeGraph_);
  const unsigned int nodesNow = root_.nodeCount();
  std::vector<std::vector<IdRun>> nodes(count);
  for (std::size_t gi = count; gi-- > 1;) {
    std::vector<IdRun> &runs = edges[gi];
    kvr::joinRuns(runs);
    GraphInfo &info = graphs_[gi];
    const unsigned int end = info.endNode == NO_END ? nodesNow : info.endNode;
    if (end != info.firstNode)
      nodes[gi].push_back(IdRun{info.firstNode, end - info.firstNode});
    // What the host will hold, before anything is made for it.
    chargeRuns(info.nodes, 0, nodes[gi]);
    chargeRuns(info.edges, 0, runs);
    if (info.parent != ROOT)
      edges[info.parent].insert(edges[info.parent].end(), runs.begin(), runs.end());
  }
  // The root holds every element already. A parent holds its children's
  // elements by the time they get them, so each addition stops at the
  // graph itself.
  for (std::size_t gi = 1; gi < count; ++gi) {
    Graph *g = graphs_[gi].graph;
    if (!nodes[gi].empty())
      g->addNodeRuns(nodes[gi].data(), nodes[gi].size());
    if (!edges[gi].empty())
      g->addEdgeRuns(edges[gi].data(), edges[gi].size());
    std::vector<IdRun>().swap(edges[gi]);
  }
}

// ==== The flat form =========================================================

void Memberships::startListing() {
  if (regime_ == Regime::Nested) {
    settleNested();
    regime_ = Regime::Listed;
  }
}

Memberships::Made Memberships::addSubgraph(unsigned int id, unsigned int parentId) {
  auto parent = byId_.find(parentId);
  if (parent == byId_.end())
    return Made::NoParent;
  Graph *g = nullptr;
  try {
    g = graph(parent->second)->addSubGraph(id);
  } catch (const std::invalid_argument &) {
    return Made::IdTaken;
  }
  made(g, parent->second, false);
  return Made::Yes;
}

bool Memberships::find(unsigned int id, Index &g) const {
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second == ROOT)
    return false;
  g = it->second;
  return true;
}

bool Memberships::noted(Index g, std::vector<IdRun> Listed::*kind, unsigned int id) {
  if (regime_ == Regime::Nested)
    settle();
  if (regime_ != Regime::Listed)
    return false;
  charge_(1);
  if (listed_.size() <= g)
    listed_.resize(std::size_t(g) + 1);
  kvr::addToRuns(listed_[g].*kind, 0, id);
  return true;
}

void Memberships::add(Index g, node n) {
  if (noted(g, &Listed::nodes, n.id))
    return;
  for (Index h = g; h != ROOT && !graph(h)->isElement(n); h = graphs_[h].parent)
    chargeOne(graphs_[h].nodes, graph(h)->nodeCount(), n.id);
  graph(g)->addNode(n);
}

void Memberships::add(Index g, edge e) {
  if (noted(g, &Listed::edges, e.id))
    return;
  // Its ends first, each charged as a node of its own.
  const std::pair<node, node> &ends = root_.getEdgeEnds(e);
  add(g, ends.first);
  add(g, ends.second);
  for (Index h = g; h != ROOT && !graph(h)->isElement(e); h = graphs_[h].parent)
    chargeOne(graphs_[h].edges, graph(h)->edgeCount(), e.id);
  graph(g)->addEdge(e);
}

void Memberships::settleListed() {
  const std::size_t count = std::min(listed_.size(), graphs_.size());
  // An edge's ends go with it. Each graph's own are looked at alone, before
  // its children's come, so an edge is looked at once, not once an ancestor.
  for (std::size_t gi = 1; gi < count; ++gi) {
    Listed &own = listed_[gi];
    kvr::joinRuns(own.nodes);
    std::vector<IdRun> ends;
    for (const IdRun &r : own.edges)
      for (std::uint64_t e = r.first; e < kvr::runEnd(r); ++e) {
        const std::pair<node, node> &p = root_.getEdgeEnds(edge(static_cast<unsigned int>(e)));
        for (node end : {p.first, p.second})
          if (!holds(own.nodes, end.id)) {
            charge_(1);
            ends.push_back(IdRun{end.id, 1});
          }
      }
    own.nodes.insert(own.nodes.end(), ends.begin(), ends.end());
  }
  // Children before parents: backwards. A parent holds what its children
  // hold.
  for (std::size_t gi = count; gi-- > 1;) {
    Listed &own = listed_[gi];
    kvr::joinRuns(own.nodes);
    kvr::joinRuns(own.edges);
    GraphInfo &info = graphs_[gi];
    // What the host will hold, before anything is made for it.
    chargeRuns(info.nodes, info.graph->nodeCount(), own.nodes);
    chargeRuns(info.edges, info.graph->edgeCount(), own.edges);
    if (info.parent != ROOT) {
      Listed &up = listed_[info.parent];
      up.nodes.insert(up.nodes.end(), own.nodes.begin(), own.nodes.end());
      up.edges.insert(up.edges.end(), own.edges.begin(), own.edges.end());
    }
  }
  // Parents first, so each addition stops at the graph itself.
  for (std::size_t gi = 1; gi < count; ++gi) {
    Graph *g = graphs_[gi].graph;
    Listed &own = listed_[gi];
    if (!own.nodes.empty())
      g->addNodeRuns(own.nodes.data(), own.nodes.size());
    if (!own.edges.empty())
      g->addEdgeRuns(own.edges.data(), own.edges.size());
    std::vector<IdRun>().swap(own.nodes);
    std::vector<IdRun>().swap(own.edges);
  }
  std::vector<Listed>().swap(listed_);
}

void Memberships::settle() {
  if (regime_ == Regime::Nested)
    settleNested();
  else if (regime_ == Regime::Listed)
    settleListed();
  regime_ = Regime::Direct;
}

// ==== Costs =================================================================

void Memberships::chargeRuns(Held &held, std::size_t members, const std::vector<IdRun> &runs) {
  if (runs.empty())
    return;
  // A set keeping runs that is given ids below its last one it lacks holds
  // every member one by one from then on.
  if (held.runs && members != 0 && runs.front().first < held.end) {
    charge_(members);
    held.runs = false;
  }
  std::uint64_t total = 0;
  for (const IdRun &r : runs)
    total += r.count;
  charge_(held.runs ? kvr::memberSetCost(runs.data(), runs.size()) : total);
  held.end = std::max(held.end, kvr::runEnd(runs.back()));
}

void Memberships::chargeOne(Held &held, std::size_t members, unsigned int id) {
  if (held.runs && members != 0 && id < held.end) {
    charge_(members);
    held.runs = false;
  }
  charge_(1);
  held.end = std::max(held.end, std::uint64_t(id) + 1);
}

} // namespace gml
} // namespace kvrb
