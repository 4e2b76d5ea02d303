//===- FileIndexes.h - host ids to file indexes, stored only when needed -*- C++ -*-===//
//
// The file names the k-th node (or edge) of the root's iteration by k.
// FileIndexes keeps that numbering in the cheapest form that the ids
// yielded so far allow, and answers every lookup exactly as the index
// container would had every element been stored in it as it came (set(id,
// k) for the k-th element): the numbered ids give their index, any other id
// the container's default, 0.
//
//   IDENTITY   the ids ran 0, 1, 2, ... (a root that was only added to):
//              nothing is stored, an id below the count is its own index.
//   ASCENDING  the ids rose, with gaps (elements deleted): one bit per id
//              up to the highest, and per 64 ids the number of ids numbered
//              before them, so an id's index is that number plus the bits
//              below it in its word: 1.5 bits per id instead of the
//              container's 32, small enough to stay in the cache.
//   GENERAL    any other order: the index container itself.
//
// The form only moves down the list, and starts at GENERAL when the
// shortcuts are off (FastPaths.h). Moving to GENERAL makes the stores
// that the earlier form skipped, set(id, k) for every element numbered so
// far in the order they came, so the container ends in exactly the state
// that storing every element would have left.
//
// Example: ids 0 1 2 5 6 3 store nothing for 0 1 2; 5 turns the form
// ASCENDING (bits 0 1 2 5), 6 adds bit 6; 3 is lower than 6, so the
// container gets set(0, 0), set(1, 1), set(2, 2), set(5, 3), set(6, 4) and
// then set(3, 5).
//
//===----------------------------------------------------------------------===//
#ifndef KVRBEXPORT_FILEINDEXES_H
#define KVRBEXPORT_FILEINDEXES_H

#include "MutableContainer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvr {

/// Whether the `n` handles of `batch` have the consecutive ids batch[0].id,
/// batch[0].id + 1, ...: in 32 bits and without an early exit, so that the
/// compiler vectorises it.
template <typename H> bool isRun(const H *batch, std::size_t n) {
  if (n == 0)
    return false;
  unsigned int differ = 0;
  for (std::size_t k = 0; k < n; ++k)
    differ |= batch[k].id ^ (batch[0].id + static_cast<unsigned int>(k));
  return differ == 0;
}

template <typename H> class FileIndexes {
public:
  enum Form { IDENTITY, ASCENDING, GENERAL };

  /// An empty numbering; without `shortcuts` it stores every element in
  /// the index container from the first.
  explicit FileIndexes(bool shortcuts) : form_(shortcuts ? IDENTITY : GENERAL) {}

  /// Gives `h` the next file index: 0 for the first element numbered, then
  /// 1, 2, ... Each element of the root is numbered once, in its iteration
  /// order.
  void add(H h) {
    assert(h.isValid() && "the invalid handle is no element");
    switch (form_) {
    case IDENTITY:
      if (h.id == count_) {
        ++count_;
        return;
      }
      if (h.id > count_) {
        toAscending();
        mark(h.id);
        return;
      }
      // An id below the count was numbered already: only a host that
      // yields an element twice gets here.
      toGeneral();
      break;
    case ASCENDING:
      if (h.id > last_) {
        mark(h.id);
        return;
      }
      toGeneral();
      break;
    case GENERAL:
      break;
    }
    index_.set(h.id, H(count_++));
  }

  /// add() of each of the `n` handles of `batch`, in order.
  void addAll(const H *batch, std::size_t n) {
    if (form_ == IDENTITY) {
      // Most batches of a root that was only added to run on from the
      // count; one compare per handle, with no store, tells.
      if (n != 0 && batch[0].id == count_ && isRun(batch, n)) {
        count_ += static_cast<unsigned int>(n);
        return;
      }
    }
    for (std::size_t k = 0; k < n; ++k)
      add(batch[k]);
  }

  /// The file index of `h`: the handle whose id is that index, 0 for an id
  /// that was not numbered.
  H get(H h) const { return H(indexOf(h.id)); }

  /// Replaces each of the `n` ids in `ids` by its file index, as get does.
  void getIds(unsigned int *ids, std::size_t n) const {
    switch (form_) {
    case IDENTITY: {
      // The root's own elements are all below the count, so this mostly
      // rewrites each id by itself; a plain loop the compiler vectorises.
      const unsigned int count = count_;
      for (std::size_t k = 0; k < n; ++k)
        ids[k] = ids[k] < count ? ids[k] : 0;
      return;
    }
    case ASCENDING:
      for (std::size_t k = 0; k < n; ++k)
        ids[k] = ascendingIndex(ids[k]);
      return;
    case GENERAL:
      index_.getIds(ids, ids, n);
      return;
    }
  }

  /// Whether getIds() would give every id of the `n` pairs at `pairs`
  /// back unchanged: in the IDENTITY form when they are all below the
  /// count. One pass that the compiler vectorises.
  bool keepsPairs(const std::pair<H, H> *pairs, std::size_t n) const {
    if (form_ != IDENTITY)
      return false;
    unsigned int top = 0;
    for (std::size_t k = 0; k < n; ++k)
      top = std::max(top, std::max(pairs[k].first.id, pairs[k].second.id));
    return n == 0 || top < count_;
  }

  Form form() const { return form_; }

  /// Checks the invariants beside the fields (assertions: a debug build's
  /// tests call it after every step).
  void assertInvariants() const {
    assert((form_ == ASCENDING || (bits_.empty() && before_.empty())) && "bits in the ASCENDING form only");
    if (form_ != ASCENDING)
      return;
    assert(bits_.size() == before_.size() && "a count per word");
    unsigned int numbered = 0;
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      assert(before_[w] == numbered && "each word counts the ids numbered below it");
      numbered += bitCount(bits_[w]);
    }
    assert(numbered == count_ && "one bit per id numbered");
    assert(!bits_.empty() && (bits_.back() >> (last_ & 63)) == 1 && last_ >> 6 == bits_.size() - 1 &&
           "last_ is the highest bit");
    (void)numbered;
  }

  /// Whether the ids [first, first + count) have the file indexes first,
  /// first + 1, ...: so in the IDENTITY form for ids below the count.
  bool isIdentity(unsigned int first, std::size_t count) const {
    return form_ == IDENTITY && std::uint64_t(first) + count <= count_;
  }

private:
  unsigned int indexOf(unsigned int id) const {
    switch (form_) {
    case IDENTITY:
      return id < count_ ? id : 0;
    case ASCENDING:
      return ascendingIndex(id);
    case GENERAL:
      break;
    }
    return index_.get(id).id;
  }

  unsigned int ascendingIndex(unsigned int id) const {
    const std::size_t w = id >> 6;
    if (w >= bits_.size())
      return 0;
    const std::uint64_t bit = std::uint64_t(1) << (id & 63);
    const std::uint64_t word = bits_[w];
    return (word & bit) == 0 ? 0 : before_[w] + bitCount(word & (bit - 1));
  }

  /// The set bits of `v`, by halves, nibbles and a multiply, without
  /// relying on a population count instruction that not every x86-64 has.
  static unsigned int bitCount(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned int>((v * 0x0101010101010101u) >> 56);
  }

  /// Numbers `id`, higher than every id numbered so far, in the bits.
  void mark(unsigned int id) {
    const std::size_t w = id >> 6;
    // Every id numbered so far lies in an earlier word or this one's lower
    // bits, so a new word starts after all of them.
    while (bits_.size() <= w) {
      bits_.push_back(0);
      before_.push_back(count_);
    }
    bits_[w] |= std::uint64_t(1) << (id & 63);
    last_ = id;
    ++count_;
  }

  /// The ids 0 to count_ - 1 as bits; the caller marks the next id.
  void toAscending() {
    const std::size_t full = count_ >> 6;
    bits_.assign(full, ~std::uint64_t(0));
    before_.resize(full);
    for (std::size_t w = 0; w < full; ++w)
      before_[w] = static_cast<unsigned int>(w << 6);
    if ((count_ & 63) != 0) {
      bits_.push_back((std::uint64_t(1) << (count_ & 63)) - 1);
      before_.push_back(static_cast<unsigned int>(full << 6));
    }
    form_ = ASCENDING;
  }

  /// Makes the stores that the earlier form skipped, in their order: the
  /// numbered ids ascending, each with its index.
  void toGeneral() {
    if (form_ == IDENTITY) {
      for (unsigned int j = 0; j < count_; ++j)
        index_.set(j, H(j));
    } else {
      unsigned int k = 0;
      for (std::size_t w = 0; w < bits_.size(); ++w)
        for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1)
          index_.set(static_cast<unsigned int>(w << 6) + static_cast<unsigned int>(__builtin_ctzll(word)), H(k++));
      std::vector<std::uint64_t>().swap(bits_);
      std::vector<unsigned int>().swap(before_);
    }
    form_ = GENERAL;
  }

  Form form_;
  unsigned int count_ = 0; // elements numbered so far: the next file index
  unsigned int last_ = 0;  // ASCENDING: the highest id numbered
  // ASCENDING only: bit id % 64 of bits_[id / 64] marks a numbered id;
  // before_[w] counts the numbered ids below 64 * w.
  std::vector<std::uint64_t> bits_;
  std::vector<unsigned int> before_;
  MutableContainer<H> index_; // GENERAL only; empty before
};

} // namespace kvr

#endif // KVRBEXPORT_FILEINDEXES_H
