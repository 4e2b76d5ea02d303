//===- Properties.cxx - template bodies of ValueStore and TypedProperty -*- C++ -*-===//
//
// Included at the end of Properties.h. The non-default values are found by
// scanning the bit words of a ValueStore from low ids to high ones, so every
// walk yields ascending ids and reads the value slots in memory order.
// ValueStore's get and isSet are declared inline so that the value writers
// compiled into the host library inline them rather than call them through
// the PLT.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PROPERTIES_CXX
#define KVR_PROPERTIES_CXX

#include "Graph.h"
#include "HugePages.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <type_traits>

namespace kvr {

// ==== ValueStore ===========================================================

template <typename T> inline const T &ValueStore<T>::get(unsigned int id) const {
  return isSet(id) ? values_[id].v : def_;
}

template <typename T> template <typename V> void ValueStore<T>::put(unsigned int id, V &&v) {
  assert(id != INVALID_ID && "the invalid id holds no value");
  if (sameValue(v, def_)) {
    erase(id);
    return;
  }
  if (id >= values_.size())
    reserve(std::size_t(id) + 1);
  values_[id].v = std::forward<V>(v);
  if (!isSet(id)) {
    bits_[id / 64] |= std::uint64_t(1) << (id % 64);
    ++count_;
  }
}

template <typename T> void ValueStore<T>::reserve(std::size_t ids) {
  if (ids > values_.size()) {
    reserveOnHugePages(values_, ids);
    values_.resize(ids);
  }
  if ((ids + 63) / 64 > bits_.size())
    bits_.resize((ids + 63) / 64);
}

template <typename T> void ValueStore<T>::erase(unsigned int id) {
  if (!isSet(id))
    return;
  bits_[id / 64] &= ~(std::uint64_t(1) << (id % 64));
  --count_;
  // Frees what a string or vector value holds.
  values_[id].v = T();
}

template <typename T> void ValueStore<T>::clear() {
  std::vector<Slot>().swap(values_);
  std::vector<std::uint64_t>().swap(bits_);
  count_ = 0;
}

template <typename T> inline bool ValueStore<T>::isSet(unsigned int id) const {
  return id / 64 < bits_.size() && ((bits_[id / 64] >> (id % 64)) & 1) != 0;
}

namespace detail {

// ==== Reading values in a property's context ===============================

/// Most forms stand alone; a graph value is an id that only means something
/// within the property's hierarchy, hence the specialization.
template <typename VT> struct PropertyValueIO {
  typedef typename VT::RealType Value;
  static Value readb(ByteReader &in, Graph *) { return VT::readb(in); }
  static bool fromString(Value &v, const std::string &s, Graph *) { return VT::fromString(v, s); }
  static bool belongs(const Value &, const Graph *) { return true; }
};

template <> struct PropertyValueIO<GraphType> {
  static Graph *readb(ByteReader &in, Graph *g) { return GraphType::readb(in, g); }
  static bool fromString(Graph *&v, const std::string &s, Graph *g) { return GraphType::fromString(v, s, g); }
  static bool belongs(const Graph *v, const Graph *g) { return GraphType::inHierarchy(v, g); }
};

/// The value of form VT in the `size` bytes at p, file offset `offset`, as
/// readb reads it; the two commonest forms are decoded in place.
template <typename VT>
typename VT::RealType decodeFixed(const unsigned char *p, std::size_t size, std::uint64_t offset, Graph *g) {
  if constexpr (std::is_same<VT, IntegerType>::value) {
    return static_cast<int>(loadLE32(p));
  } else if constexpr (std::is_same<VT, DoubleType>::value) {
    return doubleFromBits(loadLE64(p));
  } else {
    ByteReader in(p, size, offset);
    return PropertyValueIO<VT>::readb(in, g);
  }
}

/// The non-default elements of a store in ascending id order, optionally
/// only those of graph `g`. Walks the store's mark words in memory order,
/// keeping the marks of the current word that are still to come. Borrows
/// the store and `g`; the store must not change while the iterator lives.
template <typename H, typename T> class NonDefaultIterator final : public Iterator<H> {
public:
  NonDefaultIterator(const ValueStore<T> &store, const Graph *g)
      : word_(store.marks().data()), end_(store.marks().data() + store.marks().size()), g_(g) {
    if (word_ != end_)
      pending_ = *word_;
    advance();
  }
  bool hasNext() override { return next_ != INVALID_ID; }
  H next() override {
    assert(hasNext() && "next() past the end");
    H h(next_);
    advance();
    return h;
  }
  std::size_t nextBatch(H *out, std::size_t max) override {
    std::size_t n = 0;
    if (g_ != nullptr) {
      for (; n < max && next_ != INVALID_ID; advance())
        out[n++] = H(next_);
      return n;
    }
    if (max == 0 || next_ == INVALID_ID)
      return 0;
    // The id found last, then the rest straight from the words: a word
    // whose 64 marks are all still to come gives its 64 ids in a row.
    out[n++] = H(next_);
    while (n < max) {
      if (pending_ == ~std::uint64_t(0) && max - n >= 64) {
        for (unsigned int b = 0; b < 64; ++b)
          out[n + b] = H(base_ + b);
        n += 64;
        pending_ = 0;
      } else if (pending_ != 0) {
        out[n++] = H(base_ + static_cast<unsigned int>(__builtin_ctzll(pending_)));
        pending_ &= pending_ - 1;
      } else if (word_ == end_ || ++word_ == end_) {
        next_ = INVALID_ID;
        return n;
      } else {
        pending_ = *word_;
        base_ += 64;
      }
    }
    advance();
    return n;
  }

private:
  /// Moves next_ to the next marked id (of g_, when there is one), or to
  /// INVALID_ID past the last.
  void advance() {
    for (;;) {
      while (pending_ == 0) {
        if (word_ == end_ || ++word_ == end_) {
          next_ = INVALID_ID;
          return;
        }
        pending_ = *word_;
        base_ += 64;
      }
      const unsigned int id = base_ + static_cast<unsigned int>(__builtin_ctzll(pending_));
      // Clears the lowest set bit, the mark just taken.
      pending_ &= pending_ - 1;
      if (g_ == nullptr || g_->isElement(H(id))) {
        next_ = id;
        return;
      }
    }
  }

  const std::uint64_t *word_; // the word being walked
  const std::uint64_t *end_;
  std::uint64_t pending_ = 0; // its marks not yet yielded
  unsigned int base_ = 0;     // the id of its bit 0
  const Graph *g_;
  unsigned int next_ = INVALID_ID;
};

template <typename H, typename T> unsigned int countIn(const ValueStore<T> &store, const Graph *g) {
  if (g == nullptr)
    return store.count();
  unsigned int n = 0;
  NonDefaultIterator<H, T> it(store, g);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

inline std::size_t countMembers(const Graph *g, node, const IdRun *runs, std::size_t n) { return g->countNodes(runs, n); }
inline std::size_t countMembers(const Graph *g, edge, const IdRun *runs, std::size_t n) { return g->countEdges(runs, n); }

inline const char *kindOf(node) { return "node"; }
inline const char *kindOf(edge) { return "edge"; }

template <typename H> std::string notInGraph(H h, const Graph *g) {
  return std::string(kindOf(h)) + " " + std::to_string(h.id) + " is not an element of graph " +
         std::to_string(g->getId());
}

/// What the node side and the edge side of a property share: a store of
/// values of type VT for elements H, checked against the property's graph
/// `g` (borrowed).
template <typename VT, typename H> struct Side {
  typedef typename VT::RealType Value;
  typedef PropertyValueIO<VT> IO;

  static void check(const Value &v, const Graph *g) {
    if (!IO::belongs(v, g))
      throw std::invalid_argument(std::string(kindOf(H())) + " value is not of the property's hierarchy");
  }
  static void set(ValueStore<Value> &store, Graph *g, H h, const Value &v) {
    if (!g->isElement(h))
      throw std::invalid_argument(notInGraph(h, g));
    check(v, g);
    store.set(h.id, v);
  }
  static void setAll(ValueStore<Value> &store, const Graph *g, const Value &v) {
    check(v, g);
    store.clear();
    store.setDefault(v);
  }
  static void read(ByteReader &in, ValueStore<Value> &store, Graph *g, H h) {
    if (!g->isElement(h))
      in.fail(notInGraph(h, g));
    store.set(h.id, IO::readb(in, g));
  }
  /// `count` records of a 4-byte id and a value, `highest` their highest id
  /// if known. Values of a fixed size go by blocks: the block's ids are
  /// checked by one count, the store grows once for the block's highest id,
  /// and then the values are stored.
  static void readAll(ByteReader &in, ValueStore<Value> &store, Graph *g, std::uint32_t count, unsigned int highest) {
    // An id of the graph bounds the store by what the graph holds.
    if (highest != INVALID_ID && g->isElement(H(highest)))
      store.reserve(std::size_t(highest) + 1);
    const std::size_t size = VT::valueSize();
    if (size == 0) {
      for (std::uint32_t i = 0; i < count; ++i)
        read(in, store, g, H(in.u32("element id")));
      return;
    }
    // 1024 runs are 8 KB of stack.
    constexpr std::uint32_t BLOCK = 1024;
    IdRun ids[BLOCK];
    const std::size_t stride = 4 + size;
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(BLOCK, count - done);
      const std::uint64_t base = in.offset();
      const unsigned char *p = in.bytes(n * stride, "value records");
      unsigned int top = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        ids[i] = IdRun{loadLE32(p + i * stride), 1};
        top = std::max(top, ids[i].first);
      }
      if (countMembers(g, H(), ids, n) != n)
        for (std::uint32_t i = 0; i < n; ++i)
          if (!g->isElement(H(ids[i].first)))
            throw FormatError(base + i * stride, notInGraph(H(ids[i].first), g));
      store.reserve(std::size_t(top) + 1);
      for (std::uint32_t i = 0; i < n; ++i)
        store.set(ids[i].first, decodeFixed<VT>(p + i * stride + 4, size, base + i * stride + 4, g));
      done += n;
    }
  }
  /// Parses `s` and hands the value to `use`; false, and no call, when `s`
  /// does not parse.
  template <typename Use> static bool parse(const std::string &s, Graph *g, Use use) {
    Value v = VT::defaultValue();
    if (!IO::fromString(v, s, g))
      return false;
    use(v);
    return true;
  }
};

} // namespace detail

// ==== TypedProperty: typed access ==========================================

template <typename NT, typename ET>
TypedProperty<NT, ET>::TypedProperty(Graph *g, std::string name)
    : PropertyInterface(g, std::move(name)), nodeValues_(NT::defaultValue()),
      edgeValues_(ET::defaultValue()) {
  assert(g != nullptr && "a property is defined on a graph");
}

template <typename NT, typename ET>
inline const typename TypedProperty<NT, ET>::NodeValue &TypedProperty<NT, ET>::getNodeValue(node n) const {
  return nodeValues_.get(n.id);
}

template <typename NT, typename ET>
inline const typename TypedProperty<NT, ET>::EdgeValue &TypedProperty<NT, ET>::getEdgeValue(edge e) const {
  return edgeValues_.get(e.id);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::getNodeValues(const node *nodes, std::size_t n, NodeValue *out) const {
  for (std::size_t k = 0; k < n; ++k)
    out[k] = nodeValues_.get(nodes[k].id);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::getEdgeValues(const edge *edges, std::size_t n, EdgeValue *out) const {
  for (std::size_t k = 0; k < n; ++k)
    out[k] = edgeValues_.get(edges[k].id);
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::setNodeValue(node n, const NodeValue &v) {
  detail::Side<NT, node>::set(nodeValues_, getGraph(), n, v);
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::setEdgeValue(edge e, const EdgeValue &v) {
  detail::Side<ET, edge>::set(edgeValues_, getGraph(), e, v);
}

template <typename NT, typename ET>
const typename TypedProperty<NT, ET>::NodeValue &TypedProperty<NT, ET>::getNodeDefaultValue() const {
  return nodeValues_.defaultValue();
}

template <typename NT, typename ET>
const typename TypedProperty<NT, ET>::EdgeValue &TypedProperty<NT, ET>::getEdgeDefaultValue() const {
  return edgeValues_.defaultValue();
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::setAllNodeValue(const NodeValue &v) {
  detail::Side<NT, node>::setAll(nodeValues_, getGraph(), v);
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::setAllEdgeValue(const EdgeValue &v) {
  detail::Side<ET, edge>::setAll(edgeValues_, getGraph(), v);
}

// ==== TypedProperty: defaults ==============================================

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getNodeDefaultStringValue() const {
  return NT::toString(nodeValues_.defaultValue());
}

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getEdgeDefaultStringValue() const {
  return ET::toString(edgeValues_.defaultValue());
}

template <typename NT, typename ET> bool TypedProperty<NT, ET>::setAllNodeStringValue(const std::string &s) {
  return detail::Side<NT, node>::parse(s, getGraph(), [this](const NodeValue &v) { setAllNodeValue(v); });
}

template <typename NT, typename ET> bool TypedProperty<NT, ET>::setAllEdgeStringValue(const std::string &s) {
  return detail::Side<ET, edge>::parse(s, getGraph(), [this](const EdgeValue &v) { setAllEdgeValue(v); });
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::writeNodeDefaultValue(std::ostream &os) const {
  NT::writeb(os, nodeValues_.defaultValue());
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::writeEdgeDefaultValue(std::ostream &os) const {
  ET::writeb(os, edgeValues_.defaultValue());
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::readNodeDefaultValue(ByteReader &in) {
  setAllNodeValue(detail::PropertyValueIO<NT>::readb(in, getGraph()));
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::readEdgeDefaultValue(ByteReader &in) {
  setAllEdgeValue(detail::PropertyValueIO<ET>::readb(in, getGraph()));
}

// ==== TypedProperty: non-default values ====================================

template <typename NT, typename ET>
unsigned int TypedProperty<NT, ET>::numberOfNonDefaultValuatedNodes(const Graph *g) const {
  return detail::countIn<node>(nodeValues_, g);
}

template <typename NT, typename ET>
unsigned int TypedProperty<NT, ET>::numberOfNonDefaultValuatedEdges(const Graph *g) const {
  return detail::countIn<edge>(edgeValues_, g);
}

template <typename NT, typename ET>
Iterator<node> *TypedProperty<NT, ET>::getNonDefaultValuatedNodes(const Graph *g) const {
  return new detail::NonDefaultIterator<node, NodeValue>(nodeValues_, g);
}

template <typename NT, typename ET>
Iterator<edge> *TypedProperty<NT, ET>::getNonDefaultValuatedEdges(const Graph *g) const {
  return new detail::NonDefaultIterator<edge, EdgeValue>(edgeValues_, g);
}

// ==== TypedProperty: element values ========================================

template <typename NT, typename ET> void TypedProperty<NT, ET>::writeNodeValue(std::ostream &os, node n) const {
  NT::writeb(os, nodeValues_.get(n.id));
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::writeEdgeValue(std::ostream &os, edge e) const {
  ET::writeb(os, edgeValues_.get(e.id));
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::readNodeValue(ByteReader &in, node n) {
  detail::Side<NT, node>::read(in, nodeValues_, getGraph(), n);
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::readEdgeValue(ByteReader &in, edge e) {
  detail::Side<ET, edge>::read(in, edgeValues_, getGraph(), e);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::readNodeValues(ByteReader &in, std::uint32_t count, unsigned int highest) {
  detail::Side<NT, node>::readAll(in, nodeValues_, getGraph(), count, highest);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::readEdgeValues(ByteReader &in, std::uint32_t count, unsigned int highest) {
  detail::Side<ET, edge>::readAll(in, edgeValues_, getGraph(), count, highest);
}

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getNodeStringValue(node n) const {
  return NT::toString(nodeValues_.get(n.id));
}

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getEdgeStringValue(edge e) const {
  return ET::toString(edgeValues_.get(e.id));
}

template <typename NT, typename ET>
bool TypedProperty<NT, ET>::setNodeStringValue(node n, const std::string &s) {
  return detail::Side<NT, node>::parse(s, getGraph(), [this, n](const NodeValue &v) { setNodeValue(n, v); });
}

template <typename NT, typename ET>
bool TypedProperty<NT, ET>::setEdgeStringValue(edge e, const std::string &s) {
  return detail::Side<ET, edge>::parse(s, getGraph(), [this, e](const EdgeValue &v) { setEdgeValue(e, v); });
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::erase(node n) { nodeValues_.erase(n.id); }

template <typename NT, typename ET> void TypedProperty<NT, ET>::erase(edge e) { edgeValues_.erase(e.id); }

} // namespace kvr

#endif // KVR_PROPERTIES_CXX
