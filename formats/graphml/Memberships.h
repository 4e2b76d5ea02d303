//===- Memberships.h - which graphs of a GraphML document hold what -*- C++ -*-===//
//
// The reader's one place for the graphs it makes and what each holds:
// nested <graph>s, the subgraphs of the flat form's tree, and every node
// and edge membership, with what each costs charged to the reader's budget
// before the host holds it.
//
// Adding an element up every ancestor as it comes costs as many steps as
// it has ancestors: a chain of 100,000 graphs would make 5 billion of
// them. So memberships go one of three ways, the regime, and only
// regime() decides which:
//
//   Nested  (from the start) Nodes and edges get ids in document order, so
//           a nested graph's nodes are the run of ids made between its
//           start and end tags, and its edges a few runs. Elements go to
//           the root alone; settle() gives each graph its runs, parents
//           first, each run costing the host once per graph.
//   Listed  (after the flat form's subgraph tree) Memberships given by data
//           are noted on their graphs; settle() gives them as runs, each
//           graph's merged into its parent's, parents first.
//   Direct  Every element goes to its graphs as it comes. Entered for good
//           by settle(), which the reader calls where something needs the
//           elements in their graphs at once (a value of a subgraph's own
//           key, a nested graph after the subgraph tree, a membership
//           before it) and at the end; or from the start when the reader is
//           asked to build memberships the general way.
//
// Each way gives each graph its members in document order (where an edge's
// ends are named in its graph too, as our writer names them).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_MEMBERSHIPS_H
#define KVRB_GRAPHML_MEMBERSHIPS_H

#include "Graph.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kvrb {
namespace gml {

class Memberships {
public:
  enum class Regime { Nested, Listed, Direct };
  /// Charges `n` to the reader's budget; throws when it is spent.
  using Charge = std::function<void(std::uint64_t n)>;
  /// A graph, by its place in the order the graphs were made; the
  /// top-level graph is 0, and a graph's parent comes before it.
  using Index = std::uint32_t;
  static constexpr Index ROOT = 0;

  /// Borrows `root`, which must have no nodes yet, for the read. `direct`:
  /// the Direct regime from the start.
  Memberships(kvr::Graph &root, Charge charge, bool direct);

  Regime regime() const { return regime_; }
  kvr::Graph *graph(Index g) const { return graphs_[g].graph; }
  /// Graphs made so far, the top-level one included.
  Index count() const { return static_cast<Index>(graphs_.size()); }
  /// Whether `g` stands for a <graph> of the document (not a subgraph the
  /// flat form's tree made).
  bool isElement(Index g) const { return graphs_[g].element; }

  // ---- The nested form ----
  /// The top-level <graph>, which is the root.
  Index openTop();
  /// A new graph in `parent`, for a <graph> nested in a node; its nodes are
  /// those made until close().
  Index open(Index parent);
  void close(Index g);
  /// A new node of `g`.
  kvr::node addNode(Index g);
  /// The graph an edge declared in `declared` with ends declared in `source`
  /// and `target` goes to: `declared` when it holds both ends, else the
  /// innermost graph that does.
  Index edgeGraph(Index declared, Index source, Index target) const;
  /// A new edge of `g`, whose ends `g` holds.
  kvr::edge addEdge(Index g, kvr::node source, kvr::node target);

  // ---- The flat form ----
  /// The subgraph tree comes: memberships are listed from now on, unless
  /// they were settled before.
  void startListing();
  enum class Made { Yes, NoParent, IdTaken };
  /// The subgraph `id` of the subgraph (or root) `parentId`.
  Made addSubgraph(unsigned int id, unsigned int parentId);
  /// The subgraph (not the root) with the host id `id`; false when there is
  /// none.
  bool find(unsigned int id, Index &g) const;
  /// `n` (or `e`, with its ends) becomes a member of `g` and its ancestors.
  void add(Index g, kvr::node n);
  void add(Index g, kvr::edge e);

  /// Every graph holds its members so far, and from now on gets them as
  /// they come (the Direct regime).
  void settle();

private:
  /// What a graph's member set holds, as far as its cost goes.
  struct Held {
    /// Past the highest id given to the graph.
    std::uint64_t end = 0;
    /// It may keep its members as runs alone, which an id below `end` that
    /// it lacks would make it hold one by one.
    bool runs = true;
  };
  struct GraphInfo {
    kvr::Graph *graph = nullptr;
    Index parent = ROOT; // the root names itself
    unsigned depth = 0;
    bool element = false;
    unsigned int firstNode = 0;  // Nested: the id of its first node
    unsigned int endNode = NO_END; // past its last node; NO_END while open
    Held nodes, edges;
  };
  static constexpr unsigned int NO_END = ~0u;
  /// The runs a graph is to get, in the order given (Listed).
  struct Listed {
    std::vector<kvr::IdRun> nodes, edges;
  };

  Index made(kvr::Graph *g, Index parent, bool element);
  /// Leaves the Nested regime; notes `id` for the `kind` of `g` while
  /// listing (true), else does nothing (false).
  bool noted(Index g, std::vector<kvr::IdRun> Listed::*kind, unsigned int id);
  void settleNested();
  void settleListed();
  /// Charges what adding the ascending, disjoint `runs` to the empty or
  /// populated set `held` of a graph holding `members` costs, and notes them.
  void chargeRuns(Held &held, std::size_t members, const std::vector<kvr::IdRun> &runs);
  /// Charges adding id `id` to `held`, a set of `members`, and notes it.
  void chargeOne(Held &held, std::size_t members, unsigned int id);

  kvr::Graph &root_;
  Charge charge_;
  Regime regime_;
  std::vector<GraphInfo> graphs_; // by Index
  std::unordered_map<unsigned int, Index> byId_; // host id -> Index
  // Nested: the graph of each edge, by edge id.
  std::vector<Index> edgeGraph_;
  // Listed: by Index, as far as any graph got some.
  std::vector<Listed> listed_;
};

} // namespace gml
} // namespace kvrb

#endif // KVRB_GRAPHML_MEMBERSHIPS_H
