//===- Hierarchy.cpp - a read .kvrb hierarchy as Python sees it -----------===//
#include "Hierarchy.h"

#include "Typed.h"
#include "Values.h"

#include "Elements.h"
#include "FastPaths.h"
#include "PreOrder.h"

#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kvrbpy {

namespace {

typedef std::pair<kvr::node, kvr::node> Ends;
// The view hands numpy the host's own pairs as two uint32 each.
static_assert(sizeof(Ends) == 2 * sizeof(std::uint32_t) && std::is_standard_layout<Ends>::value &&
                  sizeof(kvr::node) == sizeof(std::uint32_t),
              "an edge's ends lie as two 32-bit ids");

template <typename T> std::unique_ptr<kvr::Iterator<T>> owned(kvr::Iterator<T> *it) {
  return std::unique_ptr<kvr::Iterator<T>>(it);
}

template <typename H> py::array_t<std::uint32_t> indexes(kvr::Iterator<H> *raw, std::size_t count) {
  std::unique_ptr<kvr::Iterator<H>> it = owned(raw);
  py::array_t<std::uint32_t> a(static_cast<py::ssize_t>(count));
  std::uint32_t *out = a.mutable_data();
  std::size_t n = 0;
  while (it->hasNext()) {
    assert(n < count && "the iterator yields as many elements as counted");
    out[n++] = it->next().id;
  }
  return a;
}

/// The members of `g` on side H as runs: those a graph holding runs keeps
/// (in time per run), else made from its members one by one.
template <typename H> py::array_t<std::uint32_t> runsOf(const kvr::Graph &g) {
  std::vector<kvr::IdRun> runs;
  std::unique_ptr<kvr::Iterator<kvr::IdRun>> held =
      owned(kvr::fastPaths() ? kvr::Elements<H>::iterateRuns(g) : nullptr);
  if (held) {
    while (held->hasNext())
      runs.push_back(held->next());
  } else {
    std::unique_ptr<kvr::Iterator<H>> it = owned(kvr::Elements<H>::iterate(g));
    H batch[1024];
    for (std::size_t n; (n = it->nextBatch(batch, 1024)) != 0;)
      for (std::size_t i = 0; i < n; ++i)
        kvr::addToRuns(runs, 0, batch[i].id);
  }
  py::array_t<std::uint32_t> a(std::vector<py::ssize_t>{static_cast<py::ssize_t>(runs.size()), 2});
  static_assert(sizeof(kvr::IdRun) == 2 * sizeof(std::uint32_t), "a run lies as two 32-bit numbers");
  if (!runs.empty())
    std::memcpy(a.mutable_data(), runs.data(), runs.size() * sizeof(kvr::IdRun));
  return a;
}

/// Python objects that cannot change may stand for every default slot of a
/// dense list; a mutable value (an array, a list) gets a copy per slot.
template <typename T> constexpr bool sharedDefault() {
  return std::is_same<T, std::string>::value || std::is_same<T, kvr::Graph *>::value;
}

/// A column of `n` values: a numpy array for the numeric types, a list
/// otherwise. `fill(put)` calls put(slot, value) for the slots it sets;
/// every other slot gets `def`.
template <typename T, typename Fill> py::object column(std::size_t n, const T *def, Fill fill) {
  if constexpr (Numeric<T>::value) {
    typedef typename Numeric<T>::Element E;
    constexpr int parts = Numeric<T>::parts;
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(n)};
    if (parts > 1)
      shape.push_back(parts);
    py::array_t<E> a(shape);
    E *out = a.mutable_data();
    if (def != nullptr)
      for (std::size_t i = 0; i < n; ++i)
        std::memcpy(out + i * parts, def, sizeof(T));
    fill([out](std::size_t slot, const T &v) { std::memcpy(out + slot * parts, &v, sizeof(T)); });
    return std::move(a);
  } else {
    py::list l(n);
    if (def != nullptr) {
      py::object shared = sharedDefault<T>() ? Convert<T>::toPython(*def) : py::object();
      for (std::size_t i = 0; i < n; ++i)
        l[i] = sharedDefault<T>() ? shared : Convert<T>::toPython(*def);
    }
    fill([&l](std::size_t slot, const T &v) { l[slot] = Convert<T>::toPython(v); });
    return std::move(l);
  }
}

template <typename H> py::object defaultOf(kvr::PropertyInterface &p) {
  return withTyped(p, [](auto, auto &typed) -> py::object {
    typedef std::decay_t<decltype(kvr::Elements<H>::defaultValue(typed))> T;
    return Convert<T>::toPython(kvr::Elements<H>::defaultValue(typed));
  });
}

/// The values of the non-default elements, or with `dense` of every file
/// index.
template <typename H> py::object valuesOf(kvr::PropertyInterface &p, bool dense) {
  const std::size_t total = kvr::Elements<H>::count(*p.getGraph()->getRootGraph());
  return withTyped(p, [&](auto, auto &typed) -> py::object {
    typedef std::decay_t<decltype(kvr::Elements<H>::defaultValue(typed))> T;
    const std::size_t n = dense ? total : kvr::Elements<H>::nonDefaultCount(p);
    return column<T>(n, dense ? &kvr::Elements<H>::defaultValue(typed) : nullptr, [&](auto put) {
      std::unique_ptr<kvr::Iterator<H>> it = owned(kvr::Elements<H>::nonDefault(p));
      for (std::size_t k = 0; it->hasNext(); ++k) {
        H h = it->next();
        put(dense ? h.id : k, kvr::Elements<H>::value(typed, h));
      }
    });
  });
}

} // namespace

Hierarchy::Hierarchy(std::unique_ptr<kvr::Graph> root) : root_(std::move(root)) {
  assert(root_ && root_->isRoot() && "a hierarchy is held by its root");
  kvr::walkPreOrder(*root_, [this](kvr::Graph &g, std::size_t) { graphs_.push_back(&g); });
  for (kvr::Graph *g : graphs_) {
    std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it = owned(g->getLocalPropertyIterator());
    while (it->hasNext())
      properties_.push_back(it->next());
  }
}

py::array Hierarchy::edges(py::handle self) {
  const unsigned int count = root_->edgeCount();
  if (count == 0)
    return py::array_t<std::uint32_t>(std::vector<py::ssize_t>{0, 2});
  // A read root numbers its edges 0 .. count-1 and keeps their ends by id in
  // one vector; checked, as the view depends on it.
  const Ends *first = &root_->getEdgeEnds(kvr::edge(0));
  if (!root_->isElement(kvr::edge(count - 1)) || &root_->getEdgeEnds(kvr::edge(count - 1)) != first + (count - 1))
    throw std::logic_error("the edges of a read hierarchy are not stored in file order");
  py::array view(py::dtype::of<std::uint32_t>(), std::vector<py::ssize_t>{count, 2},
                 std::vector<py::ssize_t>{sizeof(Ends), sizeof(std::uint32_t)},
                 reinterpret_cast<const std::uint32_t *>(first), self);
  view.attr("flags").attr("writeable") = false;
  return view;
}

py::array_t<std::uint32_t> GraphView::nodes() const {
  return indexes(graph->getNodeIterator(), graph->nodeCount());
}

py::array_t<std::uint32_t> GraphView::edges() const {
  return indexes(graph->getEdgeIterator(), graph->edgeCount());
}

py::array_t<std::uint32_t> GraphView::nodeRuns() const { return runsOf<kvr::node>(*graph); }

py::array_t<std::uint32_t> GraphView::edgeRuns() const { return runsOf<kvr::edge>(*graph); }

py::dict GraphView::attributes() const { return attributesToPython(graph->getAttributes()); }

py::object PropertyView::nodeDefault() const { return defaultOf<kvr::node>(*property); }
py::object PropertyView::edgeDefault() const { return defaultOf<kvr::edge>(*property); }

py::array_t<std::uint32_t> PropertyView::nodeIndexes() const {
  return indexes(property->getNonDefaultValuatedNodes(), property->numberOfNonDefaultValuatedNodes());
}

py::array_t<std::uint32_t> PropertyView::edgeIndexes() const {
  return indexes(property->getNonDefaultValuatedEdges(), property->numberOfNonDefaultValuatedEdges());
}

py::object PropertyView::nodeValues() const { return valuesOf<kvr::node>(*property, false); }
py::object PropertyView::edgeValues() const { return valuesOf<kvr::edge>(*property, false); }
py::object PropertyView::denseNodeValues() const { return valuesOf<kvr::node>(*property, true); }
py::object PropertyView::denseEdgeValues() const { return valuesOf<kvr::edge>(*property, true); }

} // namespace kvrbpy
