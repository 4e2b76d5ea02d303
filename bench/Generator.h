//===- Generator.h - seeded graph hierarchies for the benchmarks -*- C++ -*-===//
//
// The cases, each made the same way on every machine from a fixed seed
// (the random numbers come from splitmix64, not from the standard
// distributions, whose results differ between libraries):
//
//   T  topology only: `nodes` nodes and `edges` edges with random ends, plus
//      a loop every 10007th edge and a second edge between the ends of the
//      previous one every 10009th;
//   P  T plus values for every element: node and edge int ("rank"), node and
//      edge double ("weight"), a short node label of 2 to 12 characters
//      ("label"), and one string attribute on the root;
//   H  P plus 100 subgraphs in three levels: 10 under the root, 3 under each
//      of those, 2 under each of the 30. The even-numbered top subgraphs and
//      their descendants are blocks of consecutive nodes with the edges
//      among them; the odd-numbered ones take a random share of their
//      parent's edges with their ends, so their members are scattered;
//   S  T plus a string for every node and edge ("label", 4 to 27
//      characters, about half of them too long for the short-string
//      buffer), view textures on every 8th node and edge and view fonts on
//      every 64th node, under the bitmap directory;
//   PD P with elements deleted before the export: the nodes whose id is 5
//      modulo 16, with their edges, and then the remaining edges whose id
//      is 9 modulo 16. The root then yields node ids with gaps from 5 on
//      and edge ids with gaps from the first edge that lost an end, so the
//      export numbers its elements the general way. About 6% of the nodes and 18% of the
//      edges go;
//   M  many small subgraphs: `nodes` nodes, `edges` / 2 edges, and one
//      subgraph under the root per 100 nodes, each with 100 random nodes
//      and 100 edges among them (a ring through its nodes). Every fifth edge
//      is a subgraph's, the subgraphs' edges in a shuffled order, the
//      others have random ends; so the members of a subgraph are scattered
//      over the whole range of ids, a range record each. At the 10M scale:
//      1M nodes, 5M edges, 10,000 subgraphs, a file of about 56 MB.
//
// Every scale has ten edges per node.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_GENERATOR_H
#define KVRB_BENCH_GENERATOR_H

#include "Graph.h"
#include "Kavro.h"
#include "Properties.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvrbbench {

/// splitmix64: a fixed sequence for each seed.
class Rng {
public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, n): the high half of a 64 x 32-bit product, so no
  /// division and no visible bias for the n used here.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
  /// Uniform in [0, 1), from the top 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
  std::uint64_t state_;
};

enum class Case { T, P, H, S, PD, M };

inline const char *caseName(Case c) {
  switch (c) {
  case Case::T:
    return "T";
  case Case::P:
    return "P";
  case Case::H:
    return "H";
  case Case::S:
    return "S";
  case Case::PD:
    return "PD";
  case Case::M:
    return "M";
  }
  return "?";
}

struct Scale {
  const char *name;
  unsigned int nodes, edges;
};

constexpr Scale SCALE_100K{"100k", 10000, 100000};
constexpr Scale SCALE_1M{"1M", 100000, 1000000};
constexpr Scale SCALE_10M{"10M", 1000000, 10000000};

constexpr std::uint64_t DEFAULT_SEED = 20120713;

namespace detail {

constexpr unsigned int LOOP_EVERY = 10007;
constexpr unsigned int MULTI_EVERY = 10009;

inline void addTopology(kvr::Graph &g, const Scale &s, Rng &rng) {
  // A new root numbers its nodes and edges 0, 1, 2, ... in creation order.
  g.addNodes(s.nodes);
  std::vector<std::pair<kvr::node, kvr::node>> ends;
  ends.reserve(s.edges);
  for (unsigned int k = 0; k < s.edges; ++k) {
    const kvr::node src(rng.below(s.nodes));
    if (k % LOOP_EVERY == LOOP_EVERY - 1)
      ends.emplace_back(src, src);
    else if (k % MULTI_EVERY == MULTI_EVERY - 1)
      ends.push_back(ends.back());
    else
      ends.emplace_back(src, kvr::node(rng.below(s.nodes)));
  }
  g.addEdges(ends);
}

/// `letters` random lowercase letters.
inline std::string letters(Rng &rng, unsigned int count) {
  std::string s(count, 'a');
  for (char &c : s)
    c = static_cast<char>('a' + rng.below(26));
  return s;
}

/// Calls `f` on each element that `raw`, a new host iterator, yields.
template <typename T, typename F> void forEach(kvr::Iterator<T> *raw, F f) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  while (it->hasNext())
    f(it->next());
}

/// Values that differ from every default, so every element is written.
inline void addValues(kvr::Graph &g, Rng &rng) {
  auto *rank = g.getLocalProperty<kvr::IntegerProperty>("rank");
  auto *weight = g.getLocalProperty<kvr::DoubleProperty>("weight");
  auto *label = g.getLocalProperty<kvr::StringProperty>("label");
  forEach(g.getNodeIterator(), [&](kvr::node n) {
    rank->setNodeValue(n, 1 + static_cast<int>(rng.below(1000000)));
    weight->setNodeValue(n, 0.5 + rng.unit());
    label->setNodeValue(n, "n" + std::to_string(n.id % 100000) + letters(rng, rng.below(6)));
  });
  forEach(g.getEdgeIterator(), [&](kvr::edge e) {
    rank->setEdgeValue(e, 1 + static_cast<int>(rng.below(1000000)));
    weight->setEdgeValue(e, 0.5 + rng.unit());
  });
  g.setAttribute("name", std::string("benchmark hierarchy"));
}

/// Gives `sg` the nodes [begin, begin + count) of `parent` and every edge of
/// `parent` with both ends among them.
inline void fillBlock(kvr::Graph &sg, const kvr::Graph &parent, unsigned int begin, unsigned int count) {
  for (unsigned int id = begin; id < begin + count; ++id)
    sg.addNode(kvr::node(id));
  forEach(parent.getEdgeIterator(), [&](kvr::edge e) {
    const std::pair<kvr::node, kvr::node> &ends = parent.getEdgeEnds(e);
    if (ends.first.id - begin < count && ends.second.id - begin < count)
      sg.addEdge(e);
  });
}

/// Gives `sg` about one in `oneIn` edges of `parent`, with their ends.
inline void fillScattered(kvr::Graph &sg, const kvr::Graph &parent, unsigned int oneIn, Rng &rng) {
  forEach(parent.getEdgeIterator(), [&](kvr::edge e) {
    if (rng.below(oneIn) == 0)
      sg.addEdge(e);
  });
}

inline void nameSubGraph(kvr::Graph &sg) { sg.setAttribute("name", "sg" + std::to_string(sg.getId())); }

inline void addSubGraphs(kvr::Graph &root, Rng &rng) {
  // Block sizes as shares of the node count: 1/20 for a top subgraph, 1/80
  // for a child (three fit into the parent's block at steps of 1/60) and
  // 1/200 for a grandchild (two fit at steps of 1/160). With 10000 nodes:
  // 500, 125 and 50 nodes.
  const unsigned int n = root.nodeCount();
  for (unsigned int i = 0; i < 10; ++i) {
    const bool block = i % 2 == 0;
    const unsigned int topBegin = i * (n / 10);
    kvr::Graph *top = root.addSubGraph();
    nameSubGraph(*top);
    if (block)
      fillBlock(*top, root, topBegin, n / 20);
    else
      fillScattered(*top, root, 20, rng);
    for (unsigned int j = 0; j < 3; ++j) {
      const unsigned int childBegin = topBegin + j * (n / 60);
      kvr::Graph *child = top->addSubGraph();
      nameSubGraph(*child);
      if (block)
        fillBlock(*child, *top, childBegin, n / 80);
      else
        fillScattered(*child, *top, 3, rng);
      for (unsigned int k = 0; k < 2; ++k) {
        kvr::Graph *grandchild = child->addSubGraph();
        nameSubGraph(*grandchild);
        if (block)
          fillBlock(*grandchild, *child, childBegin + k * (n / 160), n / 200);
        else
          fillScattered(*grandchild, *child, 2, rng);
      }
    }
  }
}

/// 4 to 27 characters: "s", the id's last three digits, random letters.
inline std::string stringValue(unsigned int id, Rng &rng) {
  const unsigned int length = 4 + rng.below(24);
  const std::string head = "s" + std::to_string(id % 1000); // 2 to 4 characters
  return head + letters(rng, length - static_cast<unsigned int>(head.size()));
}

inline void addStrings(kvr::Graph &g, Rng &rng) {
  auto *label = g.getLocalProperty<kvr::StringProperty>("label");
  auto *texture = g.getLocalProperty<kvr::StringProperty>("viewTexture");
  auto *font = g.getLocalProperty<kvr::StringProperty>("viewFont");
  forEach(g.getNodeIterator(), [&](kvr::node n) {
    label->setNodeValue(n, stringValue(n.id, rng));
    if (n.id % 8 == 0)
      texture->setNodeValue(n, kvr::KavroBitmapDir + "textures/t" + std::to_string(n.id % 50) + ".png");
    if (n.id % 64 == 0)
      font->setNodeValue(n, kvr::KavroBitmapDir + "fonts/f" + std::to_string(n.id % 7) + ".ttf");
  });
  forEach(g.getEdgeIterator(), [&](kvr::edge e) {
    label->setEdgeValue(e, stringValue(e.id, rng));
    if (e.id % 8 == 0)
      texture->setEdgeValue(e, kvr::KavroBitmapDir + "textures/e" + std::to_string(e.id % 50) + ".png");
  });
}

/// The elements that `raw`, a new host iterator, yields with id % 16 ==
/// `rest`.
template <typename T> std::vector<T> every16th(kvr::Iterator<T> *raw, unsigned int rest) {
  std::vector<T> picked;
  forEach(raw, [&](T x) {
    if (x.id % 16 == rest)
      picked.push_back(x);
  });
  return picked;
}

/// Deletes the nodes with id % 16 == 5, then the edges left with
/// id % 16 == 9.
inline void deleteElements(kvr::Graph &g) {
  for (kvr::node n : every16th(g.getNodeIterator(), 5))
    g.delNode(n);
  for (kvr::edge e : every16th(g.getEdgeIterator(), 9))
    g.delEdge(e);
}

/// Case M: see the head of this file.
inline void addSmallSubGraphs(kvr::Graph &g, const Scale &s, Rng &rng) {
  constexpr unsigned int SIZE = 100; // nodes and edges of each subgraph
  constexpr unsigned int OWN_EVERY = 5;
  const unsigned int count = s.nodes / SIZE;
  const unsigned int edges = s.edges / 2;
  std::vector<std::vector<unsigned int>> members(count, std::vector<unsigned int>(SIZE));
  for (std::vector<unsigned int> &m : members)
    for (unsigned int &n : m)
      n = rng.below(s.nodes);
  // Slot k of subgraph j: the edge from its node k to its node k + 1, in a
  // shuffled order (Fisher-Yates).
  std::vector<unsigned int> slots(count * SIZE);
  for (unsigned int k = 0; k < slots.size(); ++k)
    slots[k] = k;
  for (std::size_t k = slots.size(); k > 1; --k)
    std::swap(slots[k - 1], slots[rng.below(static_cast<std::uint32_t>(k))]);
  g.addNodes(s.nodes);
  std::vector<std::pair<kvr::node, kvr::node>> ends;
  std::vector<std::vector<kvr::IdRun>> ownEdges(count);
  std::size_t next = 0;
  for (unsigned int e = 0; e < edges; ++e) {
    if (e % OWN_EVERY == OWN_EVERY - 1 && next < slots.size()) {
      const unsigned int j = slots[next] / SIZE, k = slots[next] % SIZE;
      ++next;
      ends.emplace_back(kvr::node(members[j][k]), kvr::node(members[j][(k + 1) % SIZE]));
      ownEdges[j].push_back(kvr::IdRun{e, 1});
    } else {
      ends.emplace_back(kvr::node(rng.below(s.nodes)), kvr::node(rng.below(s.nodes)));
    }
  }
  g.addEdges(std::move(ends));
  for (unsigned int j = 0; j < count; ++j) {
    kvr::Graph *sg = g.addSubGraph();
    std::vector<unsigned int> &m = members[j];
    std::sort(m.begin(), m.end());
    std::vector<kvr::IdRun> runs;
    for (unsigned int n : m)
      runs.push_back(kvr::IdRun{n, 1});
    sg->addNodeRuns(runs.data(), runs.size());
    sg->addEdgeRuns(ownEdges[j].data(), ownEdges[j].size());
  }
}

} // namespace detail

/// A new hierarchy of case `c` at scale `s`; the same for the same seed.
inline std::unique_ptr<kvr::Graph> makeCase(Case c, const Scale &s, std::uint64_t seed = DEFAULT_SEED) {
  Rng rng(seed);
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  if (c == Case::M) {
    detail::addSmallSubGraphs(*g, s, rng);
    return g;
  }
  detail::addTopology(*g, s, rng);
  if (c == Case::P || c == Case::H || c == Case::PD)
    detail::addValues(*g, rng);
  if (c == Case::PD)
    detail::deleteElements(*g);
  if (c == Case::H)
    detail::addSubGraphs(*g, rng);
  if (c == Case::S)
    detail::addStrings(*g, rng);
  return g;
}

} // namespace kvrbbench

#endif // KVRB_BENCH_GENERATOR_H
