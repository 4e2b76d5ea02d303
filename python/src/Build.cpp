//===- Build.cpp - a host hierarchy from Python's description -------------===//
#include "Build.h"

#include "Typed.h"
#include "Values.h"

#include "Errors.h"
#include "OutputFile.h"
#include "kvrb/PluginHost.h"

#include "Elements.h"
#include "FastPaths.h"
#include "HugePages.h"
#include "kvrb/ViewPaths.h"

#include <cstring>
#include <iterator>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvrbpy {

namespace {

// The element type of the vector that buildHierarchy moves into addEdges: column 0 of a row first,
// then column 1.
typedef std::pair<kvr::node, kvr::node> Ends;

/// The rows of an (E, 2) uint32 array as edge ends, for a vector's assign.
struct EndsOf {
  using iterator_category = std::forward_iterator_tag;
  using value_type = Ends;
  using difference_type = std::ptrdiff_t;
  using pointer = const Ends *;
  using reference = Ends;

  // Nothing here keeps the array alive, so it must outlive every EndsOf made from it.
  const std::uint32_t *at; // borrowed: the array's row

  Ends operator*() const { return Ends(kvr::node(at[0]), kvr::node(at[1])); }
  // One step is one row, two numbers, so the rows must lie contiguous in memory; buildHierarchy
  // asks for a C-style array for this reason.
  EndsOf &operator++() {
    at += 2;
    return *this;
  }
  EndsOf operator++(int) {
    EndsOf was = *this;
    at += 2;
    return was;
  }
  // Compares positions and not the ends stored there, so both iterators must come from the same
  // array.
  bool operator==(const EndsOf &o) const { return at == o.at; }
  bool operator!=(const EndsOf &o) const { return at != o.at; }
};

/// A one-dimensional sequence of indexes as uint32, each below `limit`.
std::vector<std::uint32_t> indexList(py::handle h, std::size_t limit, const std::string &what) {
  std::vector<std::uint32_t> v;
  // Builds the exception and leaves the throw to the caller, so that both paths below word it
  // alike.
  auto bad = [&](const std::string &index) {
    return py::value_error(what + ": index " + index + " is not below " + std::to_string(limit));
  };
  // Matches only arrays that already hold uint32; a list or an int64 array takes the slower loop
  // below, where a negative or too large value is still seen as it was given.
  if (py::isinstance<py::array_t<std::uint32_t>>(h)) {
    auto a = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>::ensure(h);
    if (a.ndim() != 1)
      throw py::value_error(what + ": expected a one-dimensional array of indexes");
    // Copied before the check, so the indexes returned are the very ones that were checked,
    // whatever becomes of the array later.
    v.assign(a.data(), a.data() + a.size());
    for (std::uint32_t i : v)
      if (i >= limit)
        throw bad(std::to_string(i));
    return v;
  }
  // Python ints, or an array of another integer type: checked one by one.
  if (!py::isinstance<py::iterable>(h))
    refuse(what, "a sequence of indexes", h);
  for (py::handle item : py::reinterpret_borrow<py::iterable>(h)) {
    const std::int64_t i = Convert<std::int64_t>::fromPython(item, what);
    // Negative indexes are refused and not counted from the end as Python would. With a limit of
    // 5, 0 to 4 pass, and -1 and 5 raise ValueError.
    if (i < 0 || static_cast<std::uint64_t>(i) >= limit)
      throw bad(std::to_string(i));
    v.push_back(static_cast<std::uint32_t>(i));
  }
  return v;
}

// Converts one Python value to the host type T. Most types need only the value; a graph value is
// looked up through g, and a set of edges is checked against the edge count of g's root, so g may
// be any graph of the hierarchy.
template <typename T> T valueFrom(py::handle h, kvr::Graph &g, const std::string &what) {
  if constexpr (std::is_same<T, kvr::Graph *>::value) {
    return Convert<kvr::Graph *>::fromPython(h, g, what);
  } else if constexpr (std::is_same<T, std::set<kvr::edge>>::value) {
    // The plugin would write an edge it cannot number as edge 0.
    T v = Convert<T>::fromPython(h, what);
    const unsigned int edges = g.getRootGraph()->edgeCount();
    // Looking at the last edge alone is enough because the set is ordered: in a graph of 5 edges,
    // a set ending in edge 4 passes and one ending in edge 5 is refused. An empty set has no last
    // edge and is tested first.
    if (!v.empty() && v.rbegin()->id >= edges)
      throw py::value_error(what + ": edge " + std::to_string(v.rbegin()->id) + " is not in the graph, which has " +
                            std::to_string(edges));
    return v;
  } else {
    return Convert<T>::fromPython(h, what);
  }
}

/// Gives each element of `ids` its value from `values`; with `ids` empty
/// and `dense`, every file index its value, where the element belongs to the
/// property's graph.
template <typename H, typename P>
void setValues(P &p, py::handle idx, py::handle values, const std::string &what) {
  typedef std::decay_t<decltype(kvr::Elements<H>::defaultValue(p))> T;
  kvr::Graph &g = *p.getGraph();
  // Indexes count the root's elements even when the property belongs to a subgraph; membership in
  // that subgraph is tested separately in put.
  const std::size_t total = kvr::Elements<H>::count(*g.getRootGraph());
  const bool dense = idx.is_none();
  const std::vector<std::uint32_t> ids =
      dense ? std::vector<std::uint32_t>() : indexList(idx, total, what + " " + kvr::Elements<H>::name + " indexes");
  // The number of values required. For a property of a subgraph holding nodes 1 and 3 of a root
  // with 5 nodes, None for the indexes takes 5 values and uses the second and fourth, while the
  // indexes [1, 3] take just 2.
  const std::size_t n = dense ? total : ids.size();
  auto put = [&](std::size_t k, const T &v) {
    const H h(dense ? static_cast<std::uint32_t>(k) : ids[k]);
    // A dense list covers the whole root, so an element outside the property's graph is expected
    // and passed over. An element named by index was asked for, so there it is an error.
    if (dense && !g.isElement(h))
      return;
    if (!g.isElement(h))
      throw py::value_error(what + ": " + kvr::Elements<H>::name + " " + std::to_string(h.id) +
                            " is not in the property's graph");
    kvr::Elements<H>::setValue(p, h, v);
  };
  const std::string valueWhat = what + " " + kvr::Elements<H>::name + " value";
  if constexpr (Numeric<T>::value) {
    typedef typename Numeric<T>::Element E;
    constexpr int parts = Numeric<T>::parts;
    // An array of the exact element type is read in place, a shortcut
    // (FastPaths.h); anything else goes value by value, each checked.
    if (kvr::fastPaths() && py::isinstance<py::array_t<E>>(values)) {
      auto a = py::array_t<E, py::array::c_style | py::array::forcecast>::ensure(values);
      // A type with one part needs shape (n,), one with 3 parts needs (n, 3). The test of ndim
      // comes before shape(1), which a one-dimensional array does not have.
      const bool shaped = parts == 1 ? a.ndim() == 1 : a.ndim() == 2 && a.shape(1) == parts;
      if (!shaped || static_cast<std::size_t>(a.shape(0)) != n)
        throw py::value_error(valueWhat + "s: expected " + std::to_string(n) + " values" +
                              (parts > 1 ? " of " + std::to_string(parts) + " components" : std::string()));
      const E *in = a.data();
      for (std::size_t k = 0; k < n; ++k) {
        // Filled from the bytes of row k: with 3 parts, k = 2 reads components 6, 7 and 8. This
        // needs T to be laid out as exactly its parts, one after another, without padding.
        T v;
        if constexpr (std::is_same<T, bool>::value)
          v = reinterpret_cast<const unsigned char *>(in)[k] != 0; // any byte a view may hold
        else
          std::memcpy(static_cast<void *>(&v), in + k * parts, sizeof(T));
        put(k, v);
      }
      return;
    }
  }
  // The borrow checks nothing, so the isinstance test must stay ahead of seq.size() in the
  // condition that follows.
  py::sequence seq = py::reinterpret_borrow<py::sequence>(values);
  if (!py::isinstance<py::sequence>(values) || seq.size() != n)
    throw py::value_error(valueWhat + "s: expected a sequence of " + std::to_string(n) + " values");
  for (std::size_t k = 0; k < n; ++k)
    put(k, valueFrom<T>(seq[k], g, valueWhat));
}

// Adds one property from its 9 fields, in the order Build.h gives. Its graph is found by id, so
// the subgraphs must already exist.
void addProperty(kvr::Graph &root, py::handle record) {
  py::tuple t = py::reinterpret_borrow<py::tuple>(record);
  if (!py::isinstance<py::tuple>(record) || t.size() != 9)
    throw py::value_error("a property is described by 9 fields");
  const std::string name = fromStr(t[0], "a property name");
  const std::string what = "property '" + name + "'";
  kvr::Graph *g = Convert<kvr::Graph *>::fromPython(t[1], root, what + " graph");
  if (g == nullptr)
    throw py::value_error(what + ": no graph given");
  const std::string type = fromStr(t[2], what + " type");
  kvr::PropertyInterface *p = g->addLocalProperty(name, type);
  // Runs the lambda with the property as its concrete class, from which the node and edge value
  // types are deduced. The defaults are set first because setting them for all elements afterwards
  // would wipe out the single values.
  withTyped(*p, [&](auto, auto &typed) {
    typedef std::decay_t<decltype(typed)> P;
    typedef std::decay_t<decltype(typed.getNodeDefaultValue())> NodeValue;
    typedef std::decay_t<decltype(typed.getEdgeDefaultValue())> EdgeValue;
    kvr::Elements<kvr::node>::setAllValue(typed, valueFrom<NodeValue>(t[3], root, what + " node default"));
    kvr::Elements<kvr::edge>::setAllValue(typed, valueFrom<EdgeValue>(t[4], root, what + " edge default"));
    setValues<kvr::node, P>(typed, t[5], t[6], what);
    setValues<kvr::edge, P>(typed, t[7], t[8], what);
  });
}

/// A subgraph's members: a sequence of indexes (indexList), or a (k, 2)
/// uint32 array of runs, first index and count, each within `limit`.
std::vector<kvr::IdRun> memberRuns(py::handle h, std::size_t limit, const std::string &what) {
  std::vector<kvr::IdRun> runs;
  // Gives a null array, without throwing, for what cannot be converted, hence the test of a below.
  auto a = py::array_t<std::uint32_t, py::array::c_style>::ensure(h);
  // Only a genuine two-dimensional uint32 array counts as runs. A Python list of pairs goes on to
  // indexList, which expects plain integers.
  if (py::isinstance<py::array_t<std::uint32_t>>(h) && a && a.ndim() == 2) {
    if (a.shape(1) != 2)
      throw py::value_error(what + ": expected runs as a (k, 2) array of first index and count");
    for (py::ssize_t r = 0; r < a.shape(0); ++r) {
      const kvr::IdRun run{a.at(r, 0), a.at(r, 1)};
      // A run's end is one past its last member, so it may equal the limit: with 10 nodes, 8 + 2
      // passes and 8 + 3 is refused.
      if (kvr::runEnd(run) > limit)
        throw py::value_error(what + ": run " + std::to_string(run.first) + " + " + std::to_string(run.count) +
                              " is not below " + std::to_string(limit));
      runs.push_back(run);
    }
    return runs;
  }
  for (std::uint32_t i : indexList(h, limit, what))
    kvr::addToRuns(runs, 0, i);
  return runs;
}

// Adds one subgraph from its 5 fields. The parent is looked up among the graphs built so far,
// which is why each record must come after its parent's.
void addSubGraph(kvr::Graph &root, py::handle record) {
  py::tuple t = py::reinterpret_borrow<py::tuple>(record);
  if (!py::isinstance<py::tuple>(record) || t.size() != 5)
    throw py::value_error("a subgraph is described by 5 fields");
  // Read as 64 bits so that an id such as -1 or 4294967296 reaches the range check and the message
  // unchanged, where the cast to 32 bits would wrap it.
  const std::int64_t wide = Convert<std::int64_t>::fromPython(t[0], "a subgraph id");
  const std::string what = "subgraph " + std::to_string(wide);
  if (wide < 1 || wide >= kvr::INVALID_ID)
    throw py::value_error(what + ": a subgraph id is from 1 to 4294967294");
  const std::uint32_t id = static_cast<std::uint32_t>(wide);
  kvr::Graph *parent = Convert<kvr::Graph *>::fromPython(t[1], root, what + " parent");
  if (parent == nullptr)
    throw py::value_error(what + ": no parent given");
  // Searched from the root, so an id must be unique in the whole hierarchy and not just under one
  // parent.
  if (root.getDescendantGraph(id) != nullptr)
    throw py::value_error(what + ": the id is taken");
  kvr::Graph *sg = parent->addSubGraph(id);
  // As runs, in the order given: a deep hierarchy adds each run to a graph
  // and its ancestors at once, not each member to each.
  const std::vector<kvr::IdRun> nodes = memberRuns(t[2], root.nodeCount(), what + " nodes");
  sg->addNodeRuns(nodes.data(), nodes.size());
  const std::vector<kvr::IdRun> edges = memberRuns(t[3], root.edgeCount(), what + " edges");
  sg->addEdgeRuns(edges.data(), edges.size());
  sg->getAttributes() =
      attributesFromPython(t[4], what + " attributes", ElementCounts{root.nodeCount(), root.edgeCount()});
}

} // namespace

// The order matters: nodes, edges, subgraphs, properties, attributes, each step referring to what
// the ones before it made. Whatever throws on the way, the unique_ptr frees the partly built
// hierarchy.
std::unique_ptr<kvr::Graph> buildHierarchy(unsigned int nodes, py::handle edges, py::handle subgraphs,
                                           py::handle properties, py::handle attributes) {
  // Without forcecast, an array that does not convert safely to uint32, such as one of int64,
  // gives null and is refused below. The array must live to the end of the edge scan, since p
  // points into it.
  auto a = py::array_t<std::uint32_t, py::array::c_style>::ensure(edges);
  if (!a || a.ndim() != 2 || a.shape(1) != 2)
    throw py::value_error("edges: expected an (E, 2) array of uint32 node indexes");
  if (static_cast<std::uint64_t>(a.shape(0)) >= kvr::INVALID_ID)
    throw py::value_error("edges: more than 4294967294 edges");
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  root->addNodes(nodes);
  const std::uint32_t *p = a.data();
  const std::size_t count = static_cast<std::size_t>(a.shape(0));
  std::vector<Ends> ends;
  kvr::reserveOnHugePages(ends, count);
  // Each edge is two numbers, so 3 edges end at p + 6; with no edges both iterators are equal and
  // the vector stays empty.
  ends.assign(EndsOf{p}, EndsOf{p + 2 * count});
  try {
    // Checks every end, then takes the vector over.
    root->addEdges(std::move(ends));
  } catch (const std::invalid_argument &) {
    // Runs only after a failure, to name the first bad end, and reads the array because the vector
    // has been moved from. With 5 nodes and the ends 0, 1, 2, 7, it stops at k = 3 and reports
    // edge 1 and node 7. If all ends are in range, the original exception goes on.
    for (std::size_t k = 0; k < 2 * count; ++k)
      if (p[k] >= nodes)
        throw py::value_error("edges: edge " + std::to_string(k / 2) + " names node " + std::to_string(p[k]) +
                              ", but there are " + std::to_string(nodes) + " nodes");
    throw;
  }
  for (py::handle sg : py::reinterpret_borrow<py::iterable>(subgraphs))
    addSubGraph(*root, sg);
  for (py::handle p : py::reinterpret_borrow<py::iterable>(properties))
    addProperty(*root, p);
  root->getAttributes() =
      attributesFromPython(attributes, "the root's attributes", ElementCounts{root->nodeCount(), root->edgeCount()});
  return root;
}

// Reading the host's own directory takes the mutex that exports hold, so this can wait for a
// running export.
std::string bitmapDirOf(const std::optional<std::string> &given) {
  return given ? kvrb::bitmapDirectory(*given) : kvrb::hostBitmapDir();
}

void exportHierarchy(kvr::Graph &g, const std::string &path, const std::string &bitmapDir) {
  // Lets other Python threads run during the export, which may also wait its turn behind another
  // one. Nothing below may touch a Python object; the lock is taken again on leaving, by return or
  // by exception.
  py::gil_scoped_release unlocked;
  kvrbtool::OutputFile out(path);
  // The plugin gives up when its stream fails; the cause is the stream's.
  if (!kvrb::exportWithPlugin(g, out.stream(), bitmapDir)) {
    // Asked first so that a failure of the file is reported as such; the general message is left
    // for when the stream has nothing to report.
    out.checkWritten();
    throw kvrbtool::Failure("the plugin could not write " + out.name());
  }
  // Reached only when the plugin reported success; each failure above leaves by an exception,
  // before the file is put in place.
  out.commit();
}

} // namespace kvrbpy
