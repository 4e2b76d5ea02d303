//===- Properties.h - the host's typed properties ---------------*- C++ -*-===//
//
// TypedProperty<NodeType, EdgeType> stores one value per node and per edge,
// typed by two value types of Types.h. Each concrete property names its type
// with `propertyTypename`, the text getPropertyTypeName() returns.
//
// Values are kept in id order, so walking the non-default values reads
// memory in order.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PROPERTIES_H
#define KVR_PROPERTIES_H

#include "FastPaths.h"
#include "PropertyInterface.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvr {

/// An allocator that default-initialises where std::allocator
/// value-initialises, so that resize() leaves trivially constructible values
/// as the fresh pages hold them (the kernel's zeros) instead of writing
/// every slot once more before the real values come.
template <typename T> struct DefaultInitAllocator : std::allocator<T> {
  template <typename U> struct rebind {
    typedef DefaultInitAllocator<U> other;
  };
  DefaultInitAllocator() = default;
  template <typename U> DefaultInitAllocator(const DefaultInitAllocator<U> &) noexcept {}
  template <typename U> void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

/// Per-id values, in one of three forms chosen by density, so that what a
/// store holds follows its values, not the highest id among them:
///   dense   a bit per id marks the non-default ones; values_[id] is the
///           value of id;
///   sparse  the same bits; values_[k] is the value of the k-th marked id in
///           id order, and ranks_[w] counts the marks in the words below
///           word w;
///   hash    hashed_ maps each id with a value to it; no bits.
/// A store starts sparse and stays so while it is filled in ascending id
/// order with fewer than 3 values per 8 ids up to the highest; it turns
/// dense beyond that. A store below its highest id or an erase of a marked
/// id turns a sparse store dense where the values are that dense (or the ids
/// below 64), else hash. Marks that would take more than MARK_WORDS words
/// and more than 2 words (128 ids) per value take the hash form instead (a
/// value on the last of a million nodes). A dense store grows its slots only
/// while the values stay 3 in 8 ids; beyond, it turns hash. A hash store
/// turns dense once its values are 3 in 4 ids, and sparse once its values,
/// all stored in ascending order, are 1 in 64 ids or need no more than
/// MARK_WORDS words: twice what sends a store the other way, so that no
/// store turns back and forth value by value. So every form holds at most a
/// few tens of bytes per value besides the values themselves (dense at most
/// 8/3 slots a value, sparse at most 2 words of marks, hash one table
/// entry), or MARK_WORDS words in all.
/// Without the shortcuts (FastPaths.h, read when the store is made) the
/// sparse form is never taken: a store is dense but where its marks would be
/// too few for it, and there hash.
/// Examples: ids 0, 8, 16, ... up to 10M take 1.25M slots sparse instead of
/// 10M dense; ids 0, 1, 2, ... turn dense at id 63; one value at id 999,999
/// takes one hash entry instead of 16 KB of marks.
/// Invariants: count_ is the number of ids with a value. Dense and sparse:
/// hashed_ is empty and every marked id is below bits_.size() * 64; dense:
/// every marked id is below values_.size(), ranks_ is empty, and an unmarked
/// id reads as the default whatever its slot holds; sparse: values_.size()
/// == count_, ranks_.size() == bits_.size(), ranks_[w] is right for every
/// word up to last_'s, and no id above last_ is marked. Hash: bits_, ranks_
/// and values_ are empty, hashed_ holds count_ values, none above last_,
/// and ordered_ says that each came above the ones before.
template <typename T> class ValueStore {
  struct Slot; // below

public:
  /// The values of a row of ids, read in place: run[k] is the value of
  /// the k-th id. Borrowed from the store, valid until it changes.
  class Run {
  public:
    Run() = default;
    const T &operator[](std::size_t k) const { return slots_[k].v; }

  private:
    friend class ValueStore;
    explicit Run(const Slot *slots) : slots_(slots) {}
    const Slot *slots_ = nullptr;
  };

  enum class Form : std::uint8_t { Dense, Sparse, Hash };

  /// Marks up to this many words (8,192 ids, 1.5 KB with their ranks) are
  /// kept however few the values.
  static constexpr std::size_t MARK_WORDS = 128;

  explicit ValueStore(T def)
      : def_(std::move(def)), fast_(fastPaths()), form_(fast_ ? Form::Sparse : Form::Dense) {}
  /// A reference owned by the store, valid until the store changes.
  const T &get(unsigned int id) const;
  /// Stores `v` for `id`; the default unmarks `id` instead.
  void set(unsigned int id, const T &v) { put(id, v); }
  /// The same, taking the value over.
  void set(unsigned int id, T &&v) { put(id, std::move(v)); }
  /// Stores T(args...) for `id`, made in its slot when that is a new one at
  /// the end of the dense slots (as in a fill in ascending order).
  template <typename... A> void emplace(unsigned int id, A &&...args);
  /// About to store `count` values with ids up to `highest` in ascending
  /// order: a store without values or room takes the form for that density, and
  /// room is made so that those stores grow nothing.
  void prepare(std::size_t count, unsigned int highest);
  /// About to store up to `count` values in ascending order, their ids not
  /// known: the sparse and hash forms make room for them (the dense form
  /// cannot without the ids).
  void reserve(std::size_t count);
  void erase(unsigned int id);
  /// Unmarks every id and releases the storage.
  void clear();
  const T &defaultValue() const { return def_; }
  void setDefault(const T &v) { def_ = v; }
  unsigned int count() const { return count_; }
  bool isSet(unsigned int id) const;
  /// out[k] = get(ids[k].id) for `n` handles whose ids are all marked.
  template <typename H> void getMarked(const H *ids, std::size_t n, T *out) const;
  /// Whether the `n` ids first, first + 1, ... all hold a value in
  /// consecutive slots, which they do in the dense and sparse forms; `run`
  /// then reads their values. In the hash form only a row of one id does.
  bool getRun(unsigned int first, std::size_t n, Run &run) const;
  Form form() const { return form_; }
  bool isSparse() const { return form_ == Form::Sparse; }
  /// Dense and sparse: the marks, bit id % 64 of word id / 64 set for every
  /// id with a value; walking the words in order visits the ids in
  /// ascending order. Empty in the hash form.
  const std::vector<std::uint64_t> &marks() const { return bits_; }
  /// The ids with a value, ascending, in any form.
  std::vector<unsigned int> markedIds() const;
  /// Checks the invariants below (assertions: a debug build's tests call it
  /// after every step).
  void assertInvariants() const;

private:
  // Inline, so that the bulk reads compiled into the host library inline
  // it rather than call it through the PLT for every value.
  template <typename V> inline void put(unsigned int id, V &&v);
  /// put's other cases: a new slot, the sparse and hash forms.
  template <typename V> void putElsewhere(unsigned int id, V &&v);
  template <typename V> void append(unsigned int id, V &&v);
  template <typename V> void hashPut(unsigned int id, V &&v);
  const T &hashGet(unsigned int id) const;
  /// Room for the ids below `ids` in the dense form; their slots are made
  /// when stored.
  void reserveDense(std::size_t ids);
  void toDense();
  /// From the dense or sparse form; `ordered` as the values came so far.
  void toHash(bool ordered);
  void hashToSparse();
  /// Where the value of marked id `id` is in values_.
  std::size_t slotOf(unsigned int id) const;
  /// True when `n` values up to `id` are too many for the sparse form.
  static bool denseEnough(std::uint64_t n, unsigned int id) {
    // 3 values per 8 ids: the sparse slots then cost 3/8 of the dense ones.
    return std::uint64_t(id) + 1 >= 64 && n * 8 > (std::uint64_t(id) + 1) * 3;
  }
  /// True when `n` values up to `id` are too few for marks: more than
  /// MARK_WORDS words, and more than 2 a value.
  static bool tooFewForMarks(std::uint64_t n, unsigned int id) {
    const std::uint64_t words = std::uint64_t(id) / 64 + 1;
    return words > MARK_WORDS && words > 2 * n;
  }
  /// True when a hash store of `n` values up to `id` may turn sparse: half
  /// the marks a value that would send it back, so that a store does not
  /// turn back and forth.
  static bool fewMarksEnough(std::uint64_t n, unsigned int id) {
    const std::uint64_t words = std::uint64_t(id) / 64 + 1;
    return words <= MARK_WORDS || words <= n;
  }
  /// True when the dense form may hold slots up to `id` for `n` values: 3 in
  /// 8 ids with the shortcuts (else the sparse or hash form holds less),
  /// marks that are not too few without (the dense form stands in for the
  /// sparse one there).
  bool growsDense(std::uint64_t n, unsigned int id) const {
    return fast_ ? id < 64 || denseEnough(n, id) : !tooFewForMarks(n, id);
  }
  /// True when a hash store of `n` values up to `id` turns dense: twice the
  /// density that growsDense needs, so that a store does not turn back and
  /// forth.
  bool backToDense(std::uint64_t n, unsigned int id) const {
    return fast_ ? id < 64 || (std::uint64_t(id) + 1 >= 64 && n * 4 > (std::uint64_t(id) + 1) * 3)
                 : fewMarksEnough(n, id);
  }

  // A wrapper, so that bool values get their own bytes instead of
  // std::vector<bool>'s packed bits, to which no reference can be returned.
  // Made from the value's own arguments where it lies, so that a string
  // read from the file is not moved twice on its way in.
  struct Slot {
    T v;
    Slot() = default;
    template <typename... A> explicit Slot(std::in_place_t, A &&...a) : v(std::forward<A>(a)...) {}
  };

  T def_;
  std::vector<Slot, DefaultInitAllocator<Slot>> values_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> ranks_;
  std::unordered_map<unsigned int, Slot> hashed_;
  unsigned int count_ = 0;
  unsigned int last_ = 0; // sparse and hash: the highest marked id, when count_ != 0
  bool fast_;             // the sparse form may be taken
  Form form_;             // sparse only when fast_
  bool ordered_ = true;   // hash: every value came above the ones before
};

template <typename NodeType, typename EdgeType = NodeType>
class TypedProperty : public PropertyInterface {
public:
  typedef NodeType NodeForm;
  typedef EdgeType EdgeForm;
  typedef typename NodeType::RealType NodeValue;
  typedef typename EdgeType::RealType EdgeValue;

  // Typed access for the host's own users. Inline (declared so before the
  // instantiations below are declared extern, which would otherwise keep
  // every caller outside the host library calling them one by one).
  inline const NodeValue &getNodeValue(node n) const;
  inline const EdgeValue &getEdgeValue(edge e) const;
  /// out[k] = getNodeValue(nodes[k]) for every k < n, with one call for a
  /// whole batch.
  void getNodeValues(const node *nodes, std::size_t n, NodeValue *out) const;
  void getEdgeValues(const edge *edges, std::size_t n, EdgeValue *out) const;
  /// The same for elements that each hold a value of their own, such as a
  /// batch of getNonDefaultValuatedNodes(): their values are read straight
  /// from the slots, without the test for the default.
  void getNonDefaultNodeValues(const node *nodes, std::size_t n, NodeValue *out) const;
  void getNonDefaultEdgeValues(const edge *edges, std::size_t n, EdgeValue *out) const;
  typedef typename ValueStore<NodeValue>::Run NodeValueRun;
  typedef typename ValueStore<EdgeValue>::Run EdgeValueRun;
  /// Whether the `n` nodes with ids first.id, first.id + 1, ... each hold a
  /// value of their own; `run` then reads them in place, with no copy.
  inline bool getNodeValueRun(node first, std::size_t n, NodeValueRun &run) const;
  inline bool getEdgeValueRun(edge first, std::size_t n, EdgeValueRun &run) const;
  /// Checks the invariants of both value stores (assertions: a debug
  /// build's tests call it after every step).
  void assertInvariants() const {
    nodeValues_.assertInvariants();
    edgeValues_.assertInvariants();
  }
  /// Precondition: the element belongs to the property's graph (otherwise
  /// std::invalid_argument is thrown).
  void setNodeValue(node n, const NodeValue &v);
  void setEdgeValue(edge e, const EdgeValue &v);
  const NodeValue &getNodeDefaultValue() const;
  const EdgeValue &getEdgeDefaultValue() const;
  /// New default; every node value is dropped.
  void setAllNodeValue(const NodeValue &v);
  void setAllEdgeValue(const EdgeValue &v);

  // PropertyInterface
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string &s) override;
  bool setAllEdgeStringValue(const std::string &s) override;
  void writeNodeDefaultValue(std::ostream &os) const override;
  void writeEdgeDefaultValue(std::ostream &os) const override;
  void readNodeDefaultValue(ByteReader &in) override;
  void readEdgeDefaultValue(ByteReader &in) override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  unsigned int nodeValueSize() const override { return NodeType::valueSize(); }
  unsigned int edgeValueSize() const override { return EdgeType::valueSize(); }
  void writeNodeValue(std::ostream &os, node n) const override;
  void writeEdgeValue(std::ostream &os, edge e) const override;
  void readNodeValue(ByteReader &in, node n) override;
  void readEdgeValue(ByteReader &in, edge e) override;
  void readNodeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) override;
  void readEdgeValues(ByteReader &in, std::uint32_t count, unsigned int highest = INVALID_ID) override;
  void reserveNodeValues(std::uint32_t count, unsigned int highest = INVALID_ID) override;
  void reserveEdgeValues(std::uint32_t count, unsigned int highest = INVALID_ID) override;
  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string &s) override;
  bool setEdgeStringValue(edge e, const std::string &s) override;
  void erase(node n) override;
  void erase(edge e) override;

protected:
  TypedProperty(Graph *g, std::string name);

  ValueStore<NodeValue> nodeValues_;
  ValueStore<EdgeValue> edgeValues_;
};

// The instantiations that the concrete properties below use are compiled once,
// in Properties.cpp.
extern template class TypedProperty<BooleanType>;
extern template class TypedProperty<IntegerType>;
extern template class TypedProperty<LongType>;
extern template class TypedProperty<DoubleType>;
extern template class TypedProperty<StringType>;
extern template class TypedProperty<ColorType>;
extern template class TypedProperty<PointType, LineType>;
extern template class TypedProperty<SizeType>;
extern template class TypedProperty<DoubleVectorType>;
extern template class TypedProperty<StringVectorType>;
extern template class TypedProperty<GraphType, EdgeSetType>;

class BooleanProperty final : public TypedProperty<BooleanType> {
public:
  static const std::string propertyTypename; // "bool"
  BooleanProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class IntegerProperty final : public TypedProperty<IntegerType> {
public:
  static const std::string propertyTypename; // "int"
  IntegerProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class LongProperty final : public TypedProperty<LongType> {
public:
  static const std::string propertyTypename; // "long"
  LongProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class DoubleProperty final : public TypedProperty<DoubleType> {
public:
  static const std::string propertyTypename; // "double"
  DoubleProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class StringProperty final : public TypedProperty<StringType> {
public:
  static const std::string propertyTypename; // "string"
  StringProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class ColorProperty final : public TypedProperty<ColorType> {
public:
  static const std::string propertyTypename; // "color"
  ColorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// Node positions; an edge's value is the list of its bends.
class LayoutProperty final : public TypedProperty<PointType, LineType> {
public:
  static const std::string propertyTypename; // "layout"
  LayoutProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class SizeProperty final : public TypedProperty<SizeType> {
public:
  static const std::string propertyTypename; // "size"
  SizeProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class DoubleVectorProperty final : public TypedProperty<DoubleVectorType> {
public:
  static const std::string propertyTypename; // "vector<double>"
  DoubleVectorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

class StringVectorProperty final : public TypedProperty<StringVectorType> {
public:
  static const std::string propertyTypename; // "vector<string>"
  StringVectorProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// A node's value is a graph of the same hierarchy (a meta-node's content);
/// an edge's value is a set of edges. A value that names a graph is reset to
/// null when that graph is deleted.
class GraphProperty final : public TypedProperty<GraphType, EdgeSetType> {
public:
  static const std::string propertyTypename; // "graph"
  GraphProperty(Graph *g, std::string name);
  std::string getPropertyTypeName() const override { return propertyTypename; }
};

/// Makes a property of the type named `typeName` (one of the names above);
/// null for an unknown name. Used by Graph::addLocalProperty.
std::unique_ptr<PropertyInterface> makeProperty(const std::string &typeName, Graph *g,
                                                const std::string &name);
/// The type names that makeProperty knows, in a fixed order.
const std::vector<std::string> &propertyTypeNames();

} // namespace kvr

#include "cxx/Properties.cxx"

#endif // KVR_PROPERTIES_H
