//===- RandomGraph.h - seeded random graph hierarchies ----------*- C++ -*-===//
//
// randomGraph(seed) builds a hierarchy that exercises every part of a .kvrb
// file: the seed picks one of several shapes (empty, flat, wide, deep,
// bushy), and the hierarchy gets
//   - loops and parallel edges, and deleted nodes and edges, so that element
//     ids have gaps before and after later additions;
//   - subgraphs holding subsets of their parents in shuffled order (so range
//     lists have many runs), overlapping siblings, elements removed from
//     subgraphs, and deleted subgraphs, so that graph ids have gaps;
//   - properties of every type on the root and on subgraphs, with random
//     defaults and values, names shared between graphs, both view path
//     properties (holding kvr::KavroBitmapDir in their texts) and names that
//     only resemble them;
//   - attribute sets with entries of every DataSet type, nested sets
//     included.
// Node and edge values (attributes, graph property edge sets) only name
// elements of the root, and view path texts never hold the file's marker, so
// a save and a read give back exactly the same hierarchy.
//
// The same seed gives the same hierarchy with every compiler and standard
// library: only std::mt19937's raw output is used, never the library's
// distributions. Sizes come from RandomGraphOptions, so benchmarks can ask
// for large graphs and fuzz seeds for small ones.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_COMMON_RANDOMGRAPH_H
#define KVRB_TESTS_COMMON_RANDOMGRAPH_H

#include "DataSet.h"
#include "Graph.h"
#include "Kavro.h"
#include "Properties.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvrbtest {

/// Portable pseudo-random numbers from a seed.
class Random {
public:
  explicit Random(std::uint32_t seed) : gen_(seed) {}

  std::uint32_t next() { return static_cast<std::uint32_t>(gen_()); }
  /// 0 to n - 1 (0 when n is 0). The modulo bias is far below what a test
  /// could notice for the small ranges used here.
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <typename T> const T &pick(const std::vector<T> &v) {
    return v[below(static_cast<std::uint32_t>(v.size()))];
  }
  /// Fisher-Yates with below(), for the same order everywhere.
  template <typename T> void shuffle(std::vector<T> &v) {
    for (std::size_t i = v.size(); i > 1; --i)
      std::swap(v[i - 1], v[below(static_cast<std::uint32_t>(i))]);
  }

private:
  std::mt19937 gen_;
};

enum class GraphShape {
  EMPTY, // no node, no edge, perhaps empty subgraphs
  FLAT,  // no subgraph
  WIDE,  // many children of the root
  DEEP,  // a chain of nested subgraphs
  BUSHY, // a random tree
};
constexpr std::uint32_t GRAPH_SHAPES = 5;

struct RandomGraphOptions {
  std::uint32_t maxNodes = 40;
  std::uint32_t maxEdges = 80;
  std::uint32_t maxSubGraphs = 10;
  bool properties = true;
  bool attributes = true;
};

// ---- Walking host iterators ------------------------------------------------

/// The elements `it` yields, in order; takes the iterator over and deletes it.
template <typename H> std::vector<H> collect(kvr::Iterator<H> *it) {
  std::unique_ptr<kvr::Iterator<H>> owned(it);
  std::vector<H> out;
  while (owned->hasNext())
    out.push_back(owned->next());
  return out;
}

/// The ids of the handles `it` yields, in order; deletes the iterator.
template <typename H> std::vector<unsigned int> idsOf(kvr::Iterator<H> *it) {
  std::vector<unsigned int> out;
  for (H h : collect(it))
    out.push_back(h.id);
  return out;
}

/// The graph and all its descendants, each before its own subgraphs.
inline std::vector<kvr::Graph *> hierarchyOf(kvr::Graph *root) {
  std::vector<kvr::Graph *> all{root};
  for (std::size_t i = 0; i < all.size(); ++i)
    for (kvr::Graph *c : collect(all[i]->getChildGraphs()))
      all.push_back(c);
  return all;
}

namespace detail {

/// Random values of the host's value types. Borrows the generator, the
/// hierarchy's graphs and the root's edges.
class ValueMaker {
public:
  ValueMaker(Random &r, const std::vector<kvr::Graph *> &graphs, const std::vector<kvr::edge> &edges)
      : r_(r), graphs_(graphs), edges_(edges) {}

  /// While set, values keep clear of what a text form would not carry back
  /// exactly (NaN payloads).
  bool textSafe = false;

  void make(bool &v) { v = r_.chance(50); }
  void make(int &v) { v = static_cast<int>(r_.next()); }
  void make(unsigned int &v) { v = r_.next(); }
  void make(long &v) { v = static_cast<long>((std::uint64_t(r_.next()) << 32) | r_.next()); }
  void make(float &v) { v = static_cast<float>(real()); }
  void make(double &v) { v = real(); }
  void make(std::string &v) {
    // Bytes that need care in one form or another: NUL, quotes, backslashes,
    // high bytes, separators of the text forms.
    static const char alphabet[] = {'a', 'Z', '0', ' ', '"', '\\', '\0', '/', ',', '(', ')', '\xFF', '\n'};
    v.clear();
    for (std::uint32_t n = r_.below(10); n > 0; --n)
      v.push_back(alphabet[r_.below(sizeof alphabet)]);
  }
  void make(kvr::Color &v) {
    std::uint32_t x = r_.next();
    v = kvr::Color(std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16), std::uint8_t(x >> 24));
  }
  void make(kvr::Vec3f &v) { v = kvr::Vec3f(float(real()), float(real()), float(real())); }
  void make(kvr::Graph *&v) { v = r_.chance(20) ? nullptr : r_.pick(graphs_); }
  void make(std::set<kvr::edge> &v) {
    v.clear();
    if (!edges_.empty())
      for (std::uint32_t n = r_.below(5); n > 0; --n)
        v.insert(r_.pick(edges_));
  }
  template <typename T> void make(std::vector<T> &v) {
    v.resize(r_.below(4));
    for (T &x : v)
      make(x);
  }

private:
  double real() {
    switch (r_.below(8)) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return std::numeric_limits<double>::infinity();
    case 3:
      return textSafe ? 1e300 : std::numeric_limits<double>::quiet_NaN();
    case 4:
      return std::numeric_limits<double>::denorm_min();
    default:
      return (double(r_.next()) - 2147483648.0) / double(1 + r_.below(1000));
    }
  }

  Random &r_;
  const std::vector<kvr::Graph *> &graphs_;
  const std::vector<kvr::edge> &edges_;
};

/// Builds one random hierarchy; see randomGraph.
class RandomGraphBuilder {
public:
  RandomGraphBuilder(std::uint32_t seed, const RandomGraphOptions &options)
      : r_(seed), options_(options), root_(kvr::newGraph()) {}

  std::unique_ptr<kvr::Graph> build() {
    GraphShape shape = static_cast<GraphShape>(r_.below(GRAPH_SHAPES));
    if (shape != GraphShape::EMPTY)
      addTopology();
    if (shape != GraphShape::FLAT)
      addSubGraphs(shape);
    std::vector<kvr::Graph *> graphs = hierarchyOf(root_.get());
    std::vector<kvr::edge> edges = collect(root_->getEdgeIterator());
    ValueMaker values(r_, graphs, edges);
    if (options_.properties)
      for (kvr::Graph *g : graphs)
        if (g->isRoot() || r_.chance(50))
          addProperties(g, values);
    if (options_.attributes)
      for (kvr::Graph *g : graphs)
        if (g->isRoot() || r_.chance(60))
          fillAttributes(g->getAttributes(), values, 0);
    return std::move(root_);
  }

private:
  // ---- Topology -----------------------------------------------------------
  void addTopology() {
    addElements(root_.get(), 1 + r_.below(options_.maxNodes), r_.below(options_.maxEdges + 1));
    if (r_.chance(70)) {
      // Deleted in the middle, then more added: ids have inner gaps.
      for (kvr::node n : collect(root_->getNodeIterator()))
        if (r_.chance(10))
          root_->delNode(n);
      for (kvr::edge e : collect(root_->getEdgeIterator()))
        if (r_.chance(10))
          root_->delEdge(e);
      addElements(root_.get(), r_.below(options_.maxNodes / 4 + 1), r_.below(options_.maxEdges / 4 + 1));
    }
  }

  void addElements(kvr::Graph *g, std::uint32_t nodes, std::uint32_t edges) {
    for (std::uint32_t i = 0; i < nodes; ++i)
      g->addNode();
    std::vector<kvr::node> all = collect(g->getNodeIterator());
    if (all.empty())
      return;
    for (std::uint32_t i = 0; i < edges; ++i) {
      kvr::node src = r_.pick(all);
      kvr::node tgt = r_.chance(10) ? src : r_.pick(all);
      g->addEdge(src, tgt);
      if (r_.chance(5))
        g->addEdge(src, tgt);
    }
  }

  // ---- Hierarchy ----------------------------------------------------------
  void addSubGraphs(GraphShape shape) {
    std::vector<kvr::Graph *> made;
    std::uint32_t count = 1 + r_.below(options_.maxSubGraphs);
    for (std::uint32_t i = 0; i < count; ++i) {
      kvr::Graph *parent = root_.get();
      if (shape == GraphShape::DEEP && !made.empty())
        parent = made.back();
      else if (shape == GraphShape::BUSHY && !made.empty() && r_.chance(70))
        parent = r_.pick(made);
      made.push_back(addSubGraph(parent));
    }
    // Deleting a subgraph takes its subtree with it; more are made after,
    // so graph ids have gaps.
    for (std::size_t i = made.size(); i-- > 0;)
      if (r_.chance(15)) {
        kvr::Graph *sg = made[i];
        made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
        std::vector<kvr::Graph *> gone = hierarchyOf(sg);
        sg->getParentGraph()->delSubGraph(sg);
        for (kvr::Graph *g : gone)
          for (std::size_t j = made.size(); j-- > 0;)
            if (made[j] == g)
              made.erase(made.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }
    if (r_.chance(50))
      addSubGraph(made.empty() ? root_.get() : r_.pick(made));
  }

  kvr::Graph *addSubGraph(kvr::Graph *parent) {
    kvr::Graph *sg = parent->addSubGraph();
    std::vector<kvr::node> nodes = collect(parent->getNodeIterator());
    r_.shuffle(nodes);
    if (r_.chance(30))
      std::sort(nodes.begin(), nodes.end());
    nodes.resize(r_.below(static_cast<std::uint32_t>(nodes.size()) + 1));
    for (kvr::node n : nodes)
      sg->addNode(n);
    // Adding an edge adds its ends: some nodes come after the listed ones.
    std::vector<kvr::edge> edges = collect(parent->getEdgeIterator());
    for (kvr::edge e : edges)
      if (r_.chance(40))
        sg->addEdge(e);
    if (r_.chance(20))
      addElements(sg, r_.below(3), r_.below(3));
    if (r_.chance(20) && sg->nodeCount() > 0)
      sg->delNode(r_.pick(collect(sg->getNodeIterator())));
    return sg;
  }

  // ---- Properties ---------------------------------------------------------
  void addProperties(kvr::Graph *g, ValueMaker &values) {
    // Shared between graphs, so the root and a subgraph often both define
    // one; two are view path names, two only resemble them.
    static const char *const names[] = {"viewFont", "viewTexture", "viewfont", "viewFont2", "weight", "label"};
    const std::vector<std::string> &types = kvr::propertyTypeNames();
    for (std::size_t t = 0; t < types.size(); ++t) {
      if (!g->isRoot() && r_.chance(40))
        continue;
      std::string name = names[r_.below(sizeof names / sizeof names[0])];
      if (g->existLocalProperty(name))
        name = types[t] + "_" + std::to_string(t);
      fill(g->addLocalProperty(name, types[t]), values);
    }
    // Both view path properties as strings, with the directory in them.
    for (const char *view : {"viewFont", "viewTexture"})
      if (!g->existLocalProperty(view) && r_.chance(g->isRoot() ? 100 : 30))
        fillViewPath(g->getLocalProperty<kvr::StringProperty>(view));
  }

  void fill(kvr::PropertyInterface *p, ValueMaker &values) {
    const std::string &name = p->getName();
    values.textSafe = name == "viewFont" || name == "viewTexture";
    fillAs<kvr::BooleanProperty, kvr::IntegerProperty, kvr::LongProperty, kvr::DoubleProperty,
           kvr::StringProperty, kvr::ColorProperty, kvr::LayoutProperty, kvr::SizeProperty,
           kvr::DoubleVectorProperty, kvr::StringVectorProperty, kvr::GraphProperty>(p, values);
    // A view path property's defaults travel as text, and the text of an
    // edge set holds host ids, not file indexes.
    if (auto *gp = dynamic_cast<kvr::GraphProperty *>(p))
      if (values.textSafe)
        gp->setAllEdgeValue(std::set<kvr::edge>());
    values.textSafe = false;
  }

  template <typename P, typename... Rest> void fillAs(kvr::PropertyInterface *p, ValueMaker &values) {
    if (P *typed = dynamic_cast<P *>(p)) {
      fillTyped(typed, values);
      return;
    }
    if constexpr (sizeof...(Rest) > 0)
      fillAs<Rest...>(p, values);
  }

  template <typename P> void fillTyped(P *p, ValueMaker &values) {
    typename P::NodeValue nv{};
    typename P::EdgeValue ev{};
    if (r_.chance(50)) {
      values.make(nv);
      p->setAllNodeValue(nv);
    }
    if (r_.chance(50)) {
      values.make(ev);
      p->setAllEdgeValue(ev);
    }
    kvr::Graph *g = p->getGraph();
    std::uint32_t density = r_.below(101);
    for (kvr::node n : collect(g->getNodeIterator()))
      if (r_.chance(density)) {
        values.make(nv);
        p->setNodeValue(n, nv);
      }
    for (kvr::edge e : collect(g->getEdgeIterator()))
      if (r_.chance(density)) {
        values.make(ev);
        p->setEdgeValue(e, ev);
      }
  }

  /// Texts with the bitmap directory at the start, inside, twice, or not
  /// at all.
  std::string viewText() {
    const std::string &dir = kvr::KavroBitmapDir;
    switch (r_.below(4)) {
    case 0:
      return dir + "wood.png";
    case 1:
      return "x:" + dir + "a.png";
    case 2:
      return dir + dir + "twice.png";
    default:
      return "plain.ttf";
    }
  }

  void fillViewPath(kvr::StringProperty *p) {
    p->setAllNodeValue(viewText());
    p->setAllEdgeValue(viewText());
    kvr::Graph *g = p->getGraph();
    for (kvr::node n : collect(g->getNodeIterator()))
      if (r_.chance(50))
        p->setNodeValue(n, viewText());
    for (kvr::edge e : collect(g->getEdgeIterator()))
      if (r_.chance(50))
        p->setEdgeValue(e, viewText());
  }

  // ---- Attributes ---------------------------------------------------------
  void fillAttributes(kvr::DataSet &ds, ValueMaker &values, unsigned int depth) {
    std::vector<kvr::node> nodes = collect(root_->getNodeIterator());
    std::vector<kvr::edge> edges = collect(root_->getEdgeIterator());
    for (std::uint32_t n = r_.below(8); n > 0; --n) {
      std::string name = "a" + std::to_string(r_.below(12));
      switch (r_.below(12)) {
      case 0: setRandom<bool>(ds, name, values); break;
      case 1: setRandom<int>(ds, name, values); break;
      case 2: setRandom<unsigned int>(ds, name, values); break;
      case 3: setRandom<long>(ds, name, values); break;
      case 4: setRandom<double>(ds, name, values); break;
      case 5: setRandom<float>(ds, name, values); break;
      case 6: setRandom<std::string>(ds, name, values); break;
      case 7: ds.set(name, handle(nodes)); break;
      case 8: ds.set(name, handle(edges)); break;
      case 9: ds.set(name, handles(nodes)); break;
      case 10: ds.set(name, handles(edges)); break;
      default:
        if (depth < 3) {
          kvr::DataSet nested;
          fillAttributes(nested, values, depth + 1);
          ds.set(name, nested);
        }
      }
    }
  }

  template <typename T> void setRandom(kvr::DataSet &ds, const std::string &name, ValueMaker &values) {
    T v{};
    values.make(v);
    ds.set(name, v);
  }

  /// An element of the root. The exporter writes a handle it cannot number
  /// as 0, so the invalid handle only comes back as itself when the root
  /// has no element of its kind.
  template <typename H> H handle(const std::vector<H> &all) { return all.empty() ? H() : r_.pick(all); }
  template <typename H> std::vector<H> handles(const std::vector<H> &all) {
    std::vector<H> v(r_.below(4));
    for (H &h : v)
      h = handle(all);
    return v;
  }

  Random r_;
  RandomGraphOptions options_;
  std::unique_ptr<kvr::Graph> root_;
};

} // namespace detail

/// A new random hierarchy, the same for the same seed and options.
inline std::unique_ptr<kvr::Graph> randomGraph(std::uint32_t seed,
                                               const RandomGraphOptions &options = RandomGraphOptions()) {
  return detail::RandomGraphBuilder(seed, options).build();
}

} // namespace kvrbtest

#endif // KVRB_TESTS_COMMON_RANDOMGRAPH_H
