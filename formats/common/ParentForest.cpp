//===- ParentForest.cpp - a hierarchy of nodes that name their parent ----===//
#include "kvrb/ParentForest.h"

#include "Elements.h"
#include "IdRuns.h"
#include "PreOrder.h"
#include "Properties.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kvrb {
namespace {

using kvr::edge;
using kvr::Graph;
using kvr::IdRun;
using kvr::INVALID_ID;
using kvr::node;

/// A tree of graphs by pre-order index (0 the root), with the deepest common
/// ancestor of two in time logarithmic in the depth (ancestors by powers of
/// two), so that edges of deep hierarchies cost no walks up the chain.
class GraphTree {
public:
  /// `parents[i]` < i for i > 0: a pre-order's parents.
  explicit GraphTree(const std::vector<unsigned int> &parents) : depth_(parents.size(), 0) {
    for (std::size_t i = 1; i < parents.size(); ++i)
      depth_[i] = depth_[parents[i]] + 1;
    up_.push_back(parents);
    if (!parents.empty())
      up_[0][0] = 0;
    for (std::size_t k = 1; (std::size_t(1) << k) < parents.size(); ++k) {
      std::vector<unsigned int> next(parents.size());
      for (std::size_t i = 0; i < parents.size(); ++i)
        next[i] = up_[k - 1][up_[k - 1][i]];
      up_.push_back(std::move(next));
    }
  }
  unsigned int common(unsigned int a, unsigned int b) const {
    if (depth_[a] < depth_[b])
      std::swap(a, b);
    for (std::size_t k = up_.size(); k-- > 0;)
      if (depth_[a] - depth_[b] >= (std::size_t(1) << k))
        a = up_[k][a];
    if (a == b)
      return a;
    for (std::size_t k = up_.size(); k-- > 0;)
      if (up_[k][a] != up_[k][b]) {
        a = up_[k][a];
        b = up_[k][b];
      }
    return up_[0][a];
  }

private:
  std::vector<std::size_t> depth_;
  std::vector<std::vector<unsigned int>> up_; // up_[k][i]: i's ancestor 2^k up (the root its own)
};

/// One past the highest node (edge) id of the hierarchy of `root`.
template <typename Element> unsigned int idBound(const Graph &root) {
  typedef kvr::Elements<Element> Of;
  unsigned int bound = 0;
  std::unique_ptr<kvr::Iterator<Element>> it(Of::iterate(root));
  while (it->hasNext())
    bound = std::max(bound, it->next().id + 1);
  return bound;
}

/// Makes subgraph `i` the innermost graph of its elements of one kind, each
/// last placed in its parent `parent` (pre-order: parents first); false when
/// one was placed in another graph, beside it.
template <typename Element>
bool placeInner(const Graph &sg, std::size_t i, unsigned int parent, std::vector<unsigned int> &inner) {
  std::unique_ptr<kvr::Iterator<Element>> it(kvr::Elements<Element>::iterate(sg));
  while (it->hasNext()) {
    unsigned int &in = inner[it->next().id];
    if (in != parent)
      return false;
    in = static_cast<unsigned int>(i);
  }
  return true;
}

} // namespace

void ParentForest::name(node child, std::string parent, const kvr::Where &where) {
  named_.push_back({child, std::move(parent), where});
}

void ParentForest::nest(node child, node parent) { nested_.emplace_back(child, parent); }

void ParentForest::build(Graph &root, const Find &find, kvr::ReadBudget &budget, const kvr::Where &end) const {
  assert(root.isRoot() && root.numberOfSubGraphs() == 0 && "a root without subgraphs yet");
  const unsigned int nodes = idBound<node>(root);
  std::vector<unsigned int> parent(nodes, INVALID_ID);
  std::vector<const kvr::Where *> at(nodes, nullptr); // where a child named its parent
  auto setParent = [&](node child, node p, const kvr::Where &where) {
    assert(child.id < nodes && root.isElement(child) && "a node of the root");
    if (parent[child.id] != INVALID_ID && parent[child.id] != p.id)
      throw kvr::FormatError(where, "the node has two parents");
    parent[child.id] = p.id;
  };
  for (const auto &c : nested_)
    setParent(c.first, c.second, end);
  for (const Named &c : named_) {
    node p;
    if (!find(c.parent, p))
      throw kvr::FormatError(c.where, "the parent \"" + c.parent + "\" names no node");
    setParent(c.child, p, c.where);
    at[c.child.id] = &c.where;
  }

  // Every walk up ends at a node without a parent, else it met its own path.
  {
    std::vector<std::uint8_t> state(nodes, 0); // 0 unseen, 1 on the walk, 2 its top is known
    std::vector<unsigned int> path;
    for (unsigned int n = 0; n < nodes; ++n) {
      unsigned int x = n;
      path.clear();
      while (x != INVALID_ID && state[x] == 0) {
        state[x] = 1;
        path.push_back(x);
        x = parent[x];
      }
      if (x != INVALID_ID && state[x] == 1) {
        // Walking up in id order, the first cycle met holds the lowest id of any.
        unsigned int lowest = x;
        for (unsigned int y = parent[x]; y != x; y = parent[y])
          lowest = std::min(lowest, y);
        throw kvr::FormatError(at[lowest] != nullptr ? *at[lowest] : end,
                               "the node is among its own ancestors: its parents form a cycle");
      }
      for (unsigned int y : path)
        state[y] = 2;
    }
  }

  // The groups' graphs in pre-order, siblings by node id.
  std::vector<bool> group(nodes, false);
  for (unsigned int n = 0; n < nodes; ++n)
    if (parent[n] != INVALID_ID)
      group[parent[n]] = true;
  // The groups inside each group node: inside[first[p], first[p + 1]), by id.
  std::vector<unsigned int> first(std::size_t(nodes) + 1, 0), inside, tops;
  for (unsigned int n = 0; n < nodes; ++n)
    if (group[n] && parent[n] != INVALID_ID)
      ++first[parent[n] + 1];
  for (std::size_t i = 1; i < first.size(); ++i)
    first[i] += first[i - 1];
  inside.resize(first.back());
  {
    std::vector<unsigned int> fill(first.begin(), first.end() - 1);
    for (unsigned int n = 0; n < nodes; ++n)
      if (group[n])
        (parent[n] == INVALID_ID ? tops.push_back(n) : void(inside[fill[parent[n]]++] = n));
  }
  std::vector<unsigned int> graphOf(nodes, 0); // a group node's graph index
  std::vector<unsigned int> holder{INVALID_ID}, graphParent{0};
  {
    std::vector<std::pair<unsigned int, unsigned int>> pending; // group node, parent graph index
    for (std::size_t i = tops.size(); i-- > 0;)
      pending.emplace_back(tops[i], 0);
    while (!pending.empty()) {
      const auto next = pending.back();
      pending.pop_back();
      const unsigned int index = static_cast<unsigned int>(holder.size());
      graphOf[next.first] = index;
      holder.push_back(next.first);
      graphParent.push_back(next.second);
      for (unsigned int i = first[next.first + 1]; i-- > first[next.first];)
        pending.emplace_back(inside[i], index);
    }
  }
  const std::size_t graphs = holder.size();
  auto inner = [&](unsigned int n) { return parent[n] == INVALID_ID ? 0u : graphOf[parent[n]]; };

  // Each graph's own members as ascending runs, then its subtree's, children
  // (later in the pre-order) before their parents.
  std::vector<std::vector<IdRun>> nodeRuns(graphs), edgeRuns(graphs);
  for (unsigned int n = 0; n < nodes; ++n)
    if (inner(n) != 0)
      kvr::addToRuns(nodeRuns[inner(n)], 0, n);
  const GraphTree tree(graphParent);
  const unsigned int edges = idBound<edge>(root);
  for (unsigned int e = 0; e < edges; ++e) {
    if (!root.isElement(edge(e)))
      continue;
    const auto &ends = root.getEdgeEnds(edge(e));
    const unsigned int g = tree.common(inner(ends.first.id), inner(ends.second.id));
    if (g != 0)
      kvr::addToRuns(edgeRuns[g], 0, e);
  }
  std::uint64_t cost = 0;
  for (std::size_t i = graphs; i-- > 1;) {
    kvr::joinRuns(nodeRuns[i]);
    kvr::joinRuns(edgeRuns[i]);
    cost += 2 + kvr::memberSetCost(nodeRuns[i].data(), nodeRuns[i].size()) +
            kvr::memberSetCost(edgeRuns[i].data(), edgeRuns[i].size()); // the graph, its HOLDER value
    if (graphParent[i] != 0) {
      std::vector<IdRun> &up = nodeRuns[graphParent[i]], &upEdges = edgeRuns[graphParent[i]];
      up.insert(up.end(), nodeRuns[i].begin(), nodeRuns[i].end());
      upEdges.insert(upEdges.end(), edgeRuns[i].begin(), edgeRuns[i].end());
    }
  }
  if (!budget.take(cost))
    throw kvr::FormatError(end, budget.refusal("the " + std::to_string(graphs - 1) + " subgraphs of the groups", cost));

  if (graphs == 1)
    return;
  auto *holders = root.getLocalProperty<kvr::GraphProperty>(groups::HOLDER);
  std::vector<Graph *> made{&root};
  for (std::size_t i = 1; i < graphs; ++i) {
    Graph *sg = made[graphParent[i]]->addSubGraph();
    sg->addHeldNodeRuns(nodeRuns[i].data(), nodeRuns[i].size());
    sg->addHeldEdgeRuns(edgeRuns[i].data(), edgeRuns[i].size());
    holders->setNodeValue(node(holder[i]), sg);
    made.push_back(sg);
  }
}

GroupForest::GroupForest(const Graph &g) {
  const Graph &root = *g.getRootGraph();
  std::vector<const Graph *> subgraphs; // pre-order, the root first
  std::vector<unsigned int> graphParent;
  kvr::walkPreOrder(root, [&](const Graph &sg, std::size_t p) {
    subgraphs.push_back(&sg);
    graphParent.push_back(static_cast<unsigned int>(p));
  });
  if (subgraphs.size() == 1)
    return;
  grouped_ = true;
  auto named = [&](std::size_t i) { return "subgraph " + std::to_string(subgraphs[i]->getId()); };

  // Each element's innermost graph; parents come first, so an element of a
  // graph was last placed in that graph's parent unless a graph beside it
  // holds it too.
  const unsigned int nodes = idBound<node>(root), edges = idBound<edge>(root);
  std::vector<unsigned int> innerNode(nodes, 0), innerEdge(edges, 0);
  for (std::size_t i = 1; i < subgraphs.size(); ++i) {
    if (subgraphs[i]->nodeCount() == 0) {
      fault_ = named(i) + " holds no node";
      return;
    }
    if (!placeInner<node>(*subgraphs[i], i, graphParent[i], innerNode) ||
        !placeInner<edge>(*subgraphs[i], i, graphParent[i], innerEdge)) {
      fault_ = named(i) + " shares elements with a subgraph beside it";
      return;
    }
  }
  const GraphTree tree(graphParent);
  std::unique_ptr<kvr::Iterator<edge>> es(root.getEdgeIterator());
  while (es->hasNext()) {
    const edge e = es->next();
    const auto &ends = root.getEdgeEnds(e);
    const unsigned int deepest = tree.common(innerNode[ends.first.id], innerNode[ends.second.id]);
    if (innerEdge[e.id] != deepest) {
      fault_ = (deepest == 0 ? std::string("the root") : named(deepest)) +
               " holds both ends of an edge it does not hold, or not in the deepest subgraph holding them";
      return;
    }
  }

  std::vector<unsigned int> holderOf(subgraphs.size(), INVALID_ID);
  if (const auto *holders = dynamic_cast<const kvr::GraphProperty *>(root.getLocalProperty(groups::HOLDER))) {
    std::unordered_map<const Graph *, unsigned int> indexOf;
    for (std::size_t i = 1; i < subgraphs.size(); ++i)
      indexOf[subgraphs[i]] = static_cast<unsigned int>(i);
    std::unique_ptr<kvr::Iterator<node>> it(holders->getNonDefaultValuatedNodes());
    while (it->hasNext()) {
      const node n = it->next();
      const auto found = indexOf.find(holders->getNodeValue(n));
      if (found == indexOf.end())
        continue;
      const unsigned int i = found->second;
      if (holderOf[i] != INVALID_ID) {
        fault_ = named(i) + " is held by two nodes";
        return;
      }
      if (innerNode[n.id] != graphParent[i]) {
        fault_ = "the node holding " + named(i) + " is not a node of its parent graph alone";
        return;
      }
      holderOf[i] = n.id;
    }
  }
  for (std::size_t i = 1; i < subgraphs.size(); ++i)
    if (holderOf[i] == INVALID_ID) {
      fault_ = named(i) + " is held by no node";
      return;
    }
  parent_.assign(nodes, INVALID_ID);
  for (unsigned int n = 0; n < nodes; ++n)
    if (innerNode[n] != 0)
      parent_[n] = holderOf[innerNode[n]];
}

} // namespace kvrb
