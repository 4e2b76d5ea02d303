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

#include "Elements.h"
#include "Graph.h"
#include "HugePages.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace kvr {

// ==== ValueStore ===========================================================

template <typename T> inline std::size_t ValueStore<T>::slotOf(unsigned int id) const {
  if (form_ == Form::Dense)
    return id;
  // The marks below id in its own word, after those of the words before.
  const std::uint64_t below = bits_[id / 64] & ((std::uint64_t(1) << (id % 64)) - 1);
  return ranks_[id / 64] + static_cast<std::size_t>(__builtin_popcountll(below));
}

template <typename T> inline const T &ValueStore<T>::get(unsigned int id) const {
  // The hash form has no marks, so its lookups are off the marks' path.
  if (id / 64 < bits_.size())
    return ((bits_[id / 64] >> (id % 64)) & 1) != 0 ? values_[slotOf(id)].v : def_;
  return form_ == Form::Hash ? hashGet(id) : def_;
}

template <typename T> const T &ValueStore<T>::hashGet(unsigned int id) const {
  const auto found = hashed_.find(id);
  return found != hashed_.end() ? found->second.v : def_;
}

template <typename T> template <typename V> inline void ValueStore<T>::put(unsigned int id, V &&v) {
  assert(id != INVALID_ID && "the invalid id holds no value");
  // A dense slot that is there already takes the value in place, as erase
  // and putElsewhere would; kept this small so that a bulk read inlines it.
  if (form_ == Form::Dense && id < values_.size() && id / 64 < bits_.size()) {
    std::uint64_t &word = bits_[id / 64];
    const std::uint64_t mark = std::uint64_t(1) << (id % 64);
    if (sameValue(v, def_)) {
      if ((word & mark) != 0) {
        word &= ~mark;
        --count_;
        values_[id].v = T();
      }
      return;
    }
    values_[id].v = std::forward<V>(v);
    if ((word & mark) == 0) {
      word |= mark;
      ++count_;
    }
    return;
  }
  putElsewhere(id, std::forward<V>(v));
}

template <typename T> template <typename V> void ValueStore<T>::putElsewhere(unsigned int id, V &&v) {
  if (sameValue(v, def_)) {
    erase(id);
    return;
  }
  if (form_ == Form::Hash) {
    hashPut(id, std::forward<V>(v));
    return;
  }
  if (isSet(id)) {
    values_[slotOf(id)].v = std::forward<V>(v);
    return;
  }
  if (form_ == Form::Sparse) {
    const bool above = count_ == 0 || id > last_;
    const unsigned int highest = above ? id : last_;
    if (above && !denseEnough(std::uint64_t(count_) + 1, id)) {
      if (!tooFewForMarks(std::uint64_t(count_) + 1, id)) {
        append(id, std::forward<V>(v));
        return;
      }
      toHash(true);
      hashPut(id, std::forward<V>(v));
      return;
    }
    if (!growsDense(std::uint64_t(count_) + 1, highest)) {
      toHash(false);
      hashPut(id, std::forward<V>(v));
      return;
    }
    toDense();
  } else if (id >= values_.capacity() && !growsDense(std::uint64_t(count_) + 1, id)) {
    // Slots up to id would be more than the values are worth.
    toHash(false);
    hashPut(id, std::forward<V>(v));
    return;
  }
  if (id >= values_.size() && (id >= values_.capacity() || id / 64 >= bits_.size()))
    reserveDense(std::size_t(id) + 1);
  if (id < values_.size()) {
    values_[id].v = std::forward<V>(v);
  } else {
    // The skipped slots are made empty and id's from the value.
    values_.resize(id);
    values_.emplace_back(std::in_place, std::forward<V>(v));
  }
  bits_[id / 64] |= std::uint64_t(1) << (id % 64);
  ++count_;
}

template <typename T> template <typename V> void ValueStore<T>::hashPut(unsigned int id, V &&v) {
  auto placed = hashed_.try_emplace(id);
  placed.first->second.v = std::forward<V>(v);
  if (!placed.second)
    return;
  ordered_ = ordered_ && (count_ == 0 || id > last_);
  last_ = count_ == 0 ? id : std::max(last_, id);
  ++count_;
  if (backToDense(count_, last_))
    toDense();
  else if (fast_ && ordered_ && fewMarksEnough(count_, last_))
    hashToSparse();
}

template <typename T> template <typename... A> void ValueStore<T>::emplace(unsigned int id, A &&...args) {
  if (form_ != Form::Dense || id < values_.size() || id >= values_.capacity() || id / 64 >= bits_.size()) {
    put(id, T(std::forward<A>(args)...));
    return;
  }
  // The skipped slots are made empty; id's is dropped again when it holds
  // the default.
  values_.resize(id);
  values_.emplace_back(std::in_place, std::forward<A>(args)...);
  if (sameValue(values_.back().v, def_)) {
    values_.pop_back();
    return;
  }
  bits_[id / 64] |= std::uint64_t(1) << (id % 64);
  ++count_;
}

template <typename T> template <typename V> void ValueStore<T>::append(unsigned int id, V &&v) {
  const std::size_t word = id / 64;
  if (word >= bits_.size()) {
    reserveOnHugePages(bits_, word + 1);
    bits_.resize(word + 1);
    ranks_.resize(word + 1);
  }
  // The words from the one after last_'s up to id's have no marks below id.
  for (std::size_t w = count_ == 0 ? 0 : last_ / 64 + 1; w <= word; ++w)
    ranks_[w] = count_;
  reserveOnHugePages(values_, values_.size() + 1);
  values_.emplace_back(std::in_place, std::forward<V>(v));
  bits_[word] |= std::uint64_t(1) << (id % 64);
  ++count_;
  last_ = id;
}

template <typename T> void ValueStore<T>::prepare(std::size_t count, unsigned int highest) {
  if (count == 0 || highest == INVALID_ID)
    return;
  // Only a store without values or room picks its form again: one that
  // has room from an earlier call keeps it.
  if (count_ == 0 && values_.capacity() == 0 && hashed_.empty()) {
    clear();
    form_ = tooFewForMarks(count, highest) ? Form::Hash
            : !fast_ || denseEnough(count, highest) ? Form::Dense
                                                    : Form::Sparse;
  }
  const std::uint64_t values = std::uint64_t(count_) + count;
  switch (form_) {
  case Form::Dense:
    // Room up to the highest only where the values fill it as densely as
    // the form needs; else the stores themselves decide.
    if (growsDense(values, highest))
      reserveDense(std::size_t(highest) + 1);
    return;
  case Form::Sparse:
    if (tooFewForMarks(values, highest))
      return;
    reserveOnHugePages(values_, values_.size() + count);
    if (highest / 64 >= bits_.size()) {
      reserveOnHugePages(bits_, highest / 64 + 1);
      ranks_.reserve(highest / 64 + 1);
    }
    return;
  case Form::Hash:
    hashed_.reserve(static_cast<std::size_t>(values));
    return;
  }
}

template <typename T> void ValueStore<T>::reserve(std::size_t count) {
  if (form_ == Form::Sparse)
    reserveOnHugePages(values_, values_.size() + count);
  else if (form_ == Form::Hash)
    hashed_.reserve(hashed_.size() + count);
}

template <typename T> void ValueStore<T>::reserveDense(std::size_t ids) {
  assert(form_ == Form::Dense && "the dense form only");
  reserveOnHugePages(values_, ids);
  // Slots that take no writes to make (numbers) are made at once; the others
  // as the values come (put), so that a store filled in ascending order
  // writes each slot once, while its page is fresh in the cache.
  if (std::is_trivially_default_constructible<Slot>::value && ids > values_.size())
    values_.resize(ids);
  if ((ids + 63) / 64 > bits_.size())
    bits_.resize((ids + 63) / 64);
}

template <typename T> void ValueStore<T>::toDense() {
  assert(form_ != Form::Dense && "from the sparse or hash form");
  // Built aside and swapped in, so that a failed allocation leaves the
  // store as it was.
  decltype(values_) dense;
  std::vector<std::uint64_t> bits;
  if (count_ != 0) {
    reserveOnHugePages(dense, std::size_t(last_) + 1);
    dense.resize(std::size_t(last_) + 1);
  }
  if (form_ == Form::Hash) {
    bits.resize(count_ != 0 ? std::size_t(last_) / 64 + 1 : 0);
    for (auto &entry : hashed_) {
      dense[entry.first].v = std::move(entry.second.v);
      bits[entry.first / 64] |= std::uint64_t(1) << (entry.first % 64);
    }
    bits_.swap(bits);
    decltype(hashed_)().swap(hashed_);
  } else {
    std::size_t k = 0;
    for (std::size_t w = 0; w < bits_.size(); ++w)
      for (std::uint64_t m = bits_[w]; m != 0; m &= m - 1)
        dense[w * 64 + static_cast<std::size_t>(__builtin_ctzll(m))].v = std::move(values_[k++].v);
  }
  values_.swap(dense);
  std::vector<std::uint32_t>().swap(ranks_);
  form_ = Form::Dense;
}

template <typename T> void ValueStore<T>::toHash(bool ordered) {
  assert(form_ != Form::Hash && "from the dense or sparse form");
  decltype(hashed_) hashed;
  hashed.reserve(std::size_t(count_) + 1);
  unsigned int highest = 0;
  std::size_t k = 0;
  for (std::size_t w = 0; w < bits_.size(); ++w)
    for (std::uint64_t m = bits_[w]; m != 0; m &= m - 1) {
      const unsigned int id = static_cast<unsigned int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(m)));
      hashed[id].v = std::move(values_[form_ == Form::Dense ? id : k++].v);
      highest = id;
    }
  hashed_.swap(hashed);
  decltype(values_)().swap(values_);
  std::vector<std::uint64_t>().swap(bits_);
  std::vector<std::uint32_t>().swap(ranks_);
  last_ = highest;
  ordered_ = ordered;
  form_ = Form::Hash;
}

template <typename T> void ValueStore<T>::hashToSparse() {
  assert(form_ == Form::Hash && "from the hash form");
  const std::vector<unsigned int> ids = markedIds();
  decltype(values_) values;
  reserveOnHugePages(values, ids.size());
  std::vector<std::uint64_t> bits(ids.empty() ? 0 : std::size_t(ids.back()) / 64 + 1);
  std::vector<std::uint32_t> ranks(bits.size());
  std::size_t word = 0;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const unsigned int id = ids[k];
    for (; word <= id / 64; ++word)
      ranks[word] = static_cast<std::uint32_t>(k);
    bits[id / 64] |= std::uint64_t(1) << (id % 64);
    values.emplace_back(std::in_place, std::move(hashed_.find(id)->second.v));
  }
  values_.swap(values);
  bits_.swap(bits);
  ranks_.swap(ranks);
  decltype(hashed_)().swap(hashed_);
  // An erase may have taken the highest id.
  last_ = ids.empty() ? 0 : ids.back();
  form_ = Form::Sparse;
}

template <typename T> void ValueStore<T>::erase(unsigned int id) {
  if (!isSet(id))
    return;
  if (form_ == Form::Sparse) {
    if (growsDense(count_, last_))
      toDense();
    else
      toHash(true);
  }
  --count_;
  if (form_ == Form::Hash) {
    hashed_.erase(id);
    return;
  }
  bits_[id / 64] &= ~(std::uint64_t(1) << (id % 64));
  // Frees what a string or vector value holds.
  values_[id].v = T();
}

template <typename T> void ValueStore<T>::clear() {
  decltype(values_)().swap(values_);
  std::vector<std::uint64_t>().swap(bits_);
  std::vector<std::uint32_t>().swap(ranks_);
  decltype(hashed_)().swap(hashed_);
  count_ = 0;
  last_ = 0;
  form_ = fast_ ? Form::Sparse : Form::Dense;
  ordered_ = true;
}

template <typename T> void ValueStore<T>::assertInvariants() const {
  assert((fast_ || form_ != Form::Sparse) && "the sparse form is a shortcut");
  if (form_ == Form::Hash) {
    assert(bits_.empty() && ranks_.empty() && values_.empty() && "no marks or slots in the hash form");
    assert(hashed_.size() == count_ && "count_ counts the hashed values");
    assert(std::all_of(hashed_.begin(), hashed_.end(), [this](const auto &entry) { return entry.first <= last_; }) &&
           "no id above last_");
    return;
  }
  assert(hashed_.empty() && "no table in the dense and sparse forms");
  std::size_t marked = 0;
  for (std::uint64_t w : bits_)
    marked += static_cast<std::size_t>(__builtin_popcountll(w));
  assert(marked == count_ && "count_ counts the marks");
  if (form_ == Form::Dense) {
    assert(ranks_.empty() && "ranks in the sparse form only");
    for (std::size_t w = 0; w < bits_.size(); ++w)
      assert((bits_[w] == 0 || w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits_[w])) < values_.size()) &&
             "a dense marked id has its slot");
    return;
  }
  assert(values_.size() == count_ && "one sparse slot per mark");
  assert(ranks_.size() == bits_.size() && "a rank per word");
  if (count_ == 0)
    return;
  const std::size_t lastWord = last_ / 64;
  std::size_t below = 0;
  for (std::size_t w = 0; w <= lastWord && w < bits_.size(); ++w) {
    assert(ranks_[w] == below && "a word's rank counts the marks below it");
    below += static_cast<std::size_t>(__builtin_popcountll(bits_[w]));
  }
  assert(lastWord < bits_.size() && (bits_[lastWord] >> (last_ % 64)) == 1 && below == count_ &&
         "last_ is the highest mark");
  (void)marked;
  (void)below;
}

template <typename T> inline bool ValueStore<T>::isSet(unsigned int id) const {
  if (id / 64 < bits_.size())
    return ((bits_[id / 64] >> (id % 64)) & 1) != 0;
  return form_ == Form::Hash && hashed_.count(id) != 0;
}

template <typename T> std::vector<unsigned int> ValueStore<T>::markedIds() const {
  std::vector<unsigned int> ids;
  ids.reserve(count_);
  if (form_ == Form::Hash) {
    for (const auto &entry : hashed_)
      ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  for (std::size_t w = 0; w < bits_.size(); ++w)
    for (std::uint64_t m = bits_[w]; m != 0; m &= m - 1)
      ids.push_back(static_cast<unsigned int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(m))));
  return ids;
}

template <typename T>
template <typename H>
inline void ValueStore<T>::getMarked(const H *ids, std::size_t n, T *out) const {
  if (form_ == Form::Hash) {
    for (std::size_t k = 0; k < n; ++k) {
      assert(isSet(ids[k].id) && "a marked id");
      out[k] = hashed_.find(ids[k].id)->second.v;
    }
    return;
  }
  if (form_ == Form::Sparse) {
    for (std::size_t k = 0; k < n; ++k) {
      assert(isSet(ids[k].id) && "a marked id");
      out[k] = values_[slotOf(ids[k].id)].v;
    }
    return;
  }
  // Dense: a marked id's slot is its id, below values_.size().
  const Slot *slots = values_.data();
  for (std::size_t k = 0; k < n; ++k) {
    assert(isSet(ids[k].id) && "a marked id");
    out[k] = slots[ids[k].id].v;
  }
}

template <typename T> bool ValueStore<T>::getRun(unsigned int first, std::size_t n, Run &run) const {
  if (form_ == Form::Hash) {
    const auto found = n == 1 ? hashed_.find(first) : hashed_.end();
    if (found == hashed_.end())
      return false;
    run = Run(&found->second);
    return true;
  }
  const std::uint64_t end = std::uint64_t(first) + n;
  if (n == 0 || end > std::uint64_t(bits_.size()) * 64)
    return false;
  // Word by word: the bits of the row's ids in each word must all be set.
  for (std::uint64_t id = first; id < end;) {
    const unsigned int bit = static_cast<unsigned int>(id % 64);
    const std::uint64_t take = std::min<std::uint64_t>(64 - bit, end - id);
    const std::uint64_t mask = (take == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << take) - 1) << bit;
    if ((bits_[id / 64] & mask) != mask)
      return false;
    id += take;
  }
  // Marked ids in a row have consecutive slots: their ids when dense, their
  // ranks when sparse.
  run = Run(values_.data() + slotOf(first));
  return true;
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

/// The elements with a value of a store in the hash form, ascending,
/// optionally only those of graph `g` (borrowed); the ids are copied, so
/// the store may change while the iterator lives.
template <typename H> class ListedIterator final : public Iterator<H> {
public:
  ListedIterator(std::vector<unsigned int> ids, const Graph *g) : ids_(std::move(ids)), g_(g) { skip(); }
  bool hasNext() override { return at_ < ids_.size(); }
  H next() override {
    assert(hasNext() && "next() past the end");
    H h(ids_[at_++]);
    skip();
    return h;
  }
  std::size_t nextBatch(H *out, std::size_t max) override {
    std::size_t n = 0;
    for (; n < max && at_ < ids_.size(); ++n) {
      out[n] = H(ids_[at_++]);
      skip();
    }
    return n;
  }

private:
  void skip() {
    while (g_ != nullptr && at_ < ids_.size() && !g_->isElement(H(ids_[at_])))
      ++at_;
  }

  std::vector<unsigned int> ids_;
  std::size_t at_ = 0;
  const Graph *g_;
};

/// A new iterator over the elements with a value of `store`, ascending,
/// optionally only those of `g`.
template <typename H, typename T> Iterator<H> *iterateValued(const ValueStore<T> &store, const Graph *g) {
  if (store.form() == ValueStore<T>::Form::Hash)
    return new ListedIterator<H>(store.markedIds(), g);
  return new NonDefaultIterator<H, T>(store, g);
}

template <typename H, typename T> unsigned int countIn(const ValueStore<T> &store, const Graph *g) {
  if (g == nullptr)
    return store.count();
  unsigned int n = 0;
  std::unique_ptr<Iterator<H>> it(iterateValued<H>(store, g));
  while (it->hasNext()) {
    it->next();
    ++n;
  }
  return n;
}

template <typename H> std::string notInGraph(H h, const Graph *g) {
  return std::string(Elements<H>::name) + " " + std::to_string(h.id) + " is not an element of graph " +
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
      throw std::invalid_argument(std::string(Elements<H>::name) + " value is not of the property's hierarchy");
  }
  template <typename V> static void set(ValueStore<Value> &store, Graph *g, H h, V &&v) {
    if (!g->isElement(h))
      throw std::invalid_argument(notInGraph(h, g));
    check(v, g);
    store.set(h.id, std::forward<V>(v));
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
  static void reserve(ValueStore<Value> &store, const Graph *g, std::uint32_t count, unsigned int highest) {
    if (highest != INVALID_ID && g->isElement(H(highest)))
      store.prepare(count, highest);
    else
      store.reserve(count);
  }
  /// `count` records of a 4-byte id and a value, `highest` their highest id
  /// if known. Values of a fixed size, and strings, go by blocks: the
  /// block's ids are checked by one count, the store makes room once for
  /// the block's highest id, and then the values are stored. Other values go
  /// record by record, as do the strings from a record that does not fit in
  /// the bytes left, so that its read names the fault.
  static void readAll(ByteReader &in, ValueStore<Value> &store, Graph *g, std::uint32_t count, unsigned int highest) {
    constexpr bool strings = std::is_same<VT, StringType>::value;
    const std::size_t size = VT::valueSize();
    // The fewest bytes a record takes bound how many the bytes left hold,
    // and an id of the graph bounds the store by what the graph holds.
    const std::size_t least = 4 + (strings ? 4 : size);
    if (highest != INVALID_ID && g->isElement(H(highest)))
      store.prepare(std::min<std::size_t>(count, in.remaining() / least), highest);
    std::uint32_t done = 0;
    if constexpr (strings)
      done = readStrings(in, store, g, count);
    else if (size != 0)
      done = readFixed(in, store, g, count);
    for (; done < count; ++done)
      read(in, store, g, H(in.u32("element id")));
  }

  // 1024 records a block: their runs are 8 KB of stack.
  static constexpr std::uint32_t BLOCK = 1024;

  /// Fails at the first of `n` records that names an element not in `g`,
  /// if any: id(i) is record i's id, offset(i) where its fault is named.
  template <typename Id, typename Offset>
  static void checkMembers(const Graph *g, const IdRun *runs, std::uint32_t nRuns, std::uint32_t n, Id id,
                           Offset offset) {
    if (Elements<H>::countIn(*g, runs, nRuns) == n)
      return;
    for (std::uint32_t i = 0; i < n; ++i)
      if (!g->isElement(H(id(i))))
        throw FormatError(offset(i), notInGraph(H(id(i)), g));
  }

  static std::uint32_t readFixed(ByteReader &in, ValueStore<Value> &store, Graph *g, std::uint32_t count) {
    IdRun runs[BLOCK];
    const std::size_t size = VT::valueSize();
    const std::size_t stride = 4 + size;
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(BLOCK, count - done);
      const std::uint64_t base = in.offset();
      const unsigned char *p = in.bytes(n * stride, "value records");
      auto id = [&](std::uint32_t i) { return loadLE32(p + i * stride); };
      std::uint32_t nRuns = 0;
      unsigned int top = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        nRuns = addToRuns(runs, nRuns, id(i));
        top = std::max(top, id(i));
      }
      checkMembers(g, runs, nRuns, n, id, [&](std::uint32_t i) { return base + i * stride; });
      store.prepare(n, top);
      for (std::uint32_t i = 0; i < n; ++i)
        store.set(id(i), decodeFixed<VT>(p + i * stride + 4, size, base + i * stride + 4, g));
      done += n;
    }
    return count;
  }

  /// Reads the string records up to the first that does not fit in the
  /// bytes left; returns how many it read.
  static std::uint32_t readStrings(ByteReader &in, ValueStore<Value> &store, Graph *g, std::uint32_t count) {
    IdRun runs[BLOCK];
    // Where each record of a block starts, from the block's first byte.
    std::size_t from[BLOCK];
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t most = std::min(BLOCK, count - done);
      // Stepped over in a copy first; `in` then takes the whole records.
      ByteReader rest(in);
      const std::uint64_t base = rest.offset();
      const std::size_t left = rest.remaining();
      const unsigned char *p = rest.bytes(left);
      std::size_t at = 0;
      std::uint32_t n = 0, nRuns = 0;
      unsigned int top = 0;
      while (n < most && left - at >= 8 && left - at - 8 >= loadLE32(p + at + 4)) {
        const unsigned int id = loadLE32(p + at);
        nRuns = addToRuns(runs, nRuns, id);
        top = std::max(top, id);
        from[n++] = at;
        at += 8 + loadLE32(p + at + 4);
      }
      in.bytes(at);
      // A record's id is named at its string, as the record by record read
      // names it.
      checkMembers(
          g, runs, nRuns, n, [&](std::uint32_t i) { return loadLE32(p + from[i]); },
          [&](std::uint32_t i) { return base + from[i] + 4; });
      store.prepare(n, top);
      for (std::uint32_t i = 0; i < n; ++i)
        store.emplace(loadLE32(p + from[i]), reinterpret_cast<const char *>(p + from[i] + 8),
                      std::size_t(loadLE32(p + from[i] + 4)));
      done += n;
      if (n < most)
        return done;
    }
    return count;
  }

  /// Parses `s` and hands the value over to `use`; false, and no call, when
  /// `s` does not parse.
  template <typename Use> static bool parse(const std::string &s, Graph *g, Use use) {
    Value v = VT::defaultValue();
    if (!IO::fromString(v, s, g))
      return false;
    use(std::move(v));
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

template <typename NT, typename ET>
void TypedProperty<NT, ET>::getNonDefaultNodeValues(const node *nodes, std::size_t n, NodeValue *out) const {
  nodeValues_.getMarked(nodes, n, out);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::getNonDefaultEdgeValues(const edge *edges, std::size_t n, EdgeValue *out) const {
  edgeValues_.getMarked(edges, n, out);
}

template <typename NT, typename ET>
inline bool TypedProperty<NT, ET>::getNodeValueRun(node first, std::size_t n, NodeValueRun &run) const {
  return nodeValues_.getRun(first.id, n, run);
}

template <typename NT, typename ET>
inline bool TypedProperty<NT, ET>::getEdgeValueRun(edge first, std::size_t n, EdgeValueRun &run) const {
  return edgeValues_.getRun(first.id, n, run);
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
  return detail::iterateValued<node>(nodeValues_, g);
}

template <typename NT, typename ET>
Iterator<edge> *TypedProperty<NT, ET>::getNonDefaultValuatedEdges(const Graph *g) const {
  return detail::iterateValued<edge>(edgeValues_, g);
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

template <typename NT, typename ET>
void TypedProperty<NT, ET>::reserveNodeValues(std::uint32_t count, unsigned int highest) {
  detail::Side<NT, node>::reserve(nodeValues_, getGraph(), count, highest);
}

template <typename NT, typename ET>
void TypedProperty<NT, ET>::reserveEdgeValues(std::uint32_t count, unsigned int highest) {
  detail::Side<ET, edge>::reserve(edgeValues_, getGraph(), count, highest);
}

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getNodeStringValue(node n) const {
  return NT::toString(nodeValues_.get(n.id));
}

template <typename NT, typename ET> std::string TypedProperty<NT, ET>::getEdgeStringValue(edge e) const {
  return ET::toString(edgeValues_.get(e.id));
}

template <typename NT, typename ET>
bool TypedProperty<NT, ET>::setNodeStringValue(node n, const std::string &s) {
  return detail::Side<NT, node>::parse(s, getGraph(), [this, n](NodeValue &&v) {
    detail::Side<NT, node>::set(nodeValues_, getGraph(), n, std::move(v));
  });
}

template <typename NT, typename ET>
bool TypedProperty<NT, ET>::setEdgeStringValue(edge e, const std::string &s) {
  return detail::Side<ET, edge>::parse(s, getGraph(), [this, e](EdgeValue &&v) {
    detail::Side<ET, edge>::set(edgeValues_, getGraph(), e, std::move(v));
  });
}

template <typename NT, typename ET> void TypedProperty<NT, ET>::erase(node n) { nodeValues_.erase(n.id); }

template <typename NT, typename ET> void TypedProperty<NT, ET>::erase(edge e) { edgeValues_.erase(e.id); }

} // namespace kvr

#endif // KVR_PROPERTIES_CXX
