//===- ElementSet.h - the nodes or the edges of one graph -------*- C++ -*-===//
//
// Private to the host library. An ElementSet holds the ids of one graph's
// nodes (or edges) in the order they were added, and answers membership in
// constant time. Its memory follows its members, not the highest id, so that
// a subgraph of a few elements with large ids stays small.
//
// Every id the set has an entry for is "listed"; a listed id is either live
// (a member) or dead (removed, its entry not swept yet). Which ids are listed
// and live is kept in one of two stores, switched by density as the index
// container (MutableContainer) switches its own:
//
//   DENSE   two bits per id (live, listed) over a window of 64-id words that
//           covers every listed id: 16 bytes per 64 ids;
//   SPARSE  an open-addressing hash table of the listed ids, with a live bit
//           per table slot: 4 bytes and a bit per slot, the table between
//           3/8 and 3/4 full, so about 5.5 to 11 bytes per listed id.
//
// With n listed ids whose window would take w words, the set leaves DENSE
// when n < w (below one id in 64) and leaves SPARSE when n > 4w (above one in
// 16); between the two it keeps its store, so it does not flip back and
// forth. A window of at most 16 words (256 bytes) is always DENSE. So either
// store costs at most 16 bytes per listed id, or 256 bytes in all.
// Example: ids 10 and 1,000,000 need a window of 15,625 words; n = 2 < 15,625,
// so the set is SPARSE and holds a table of 8 slots (33 bytes) instead of
// 250 KB of words.
//
// A set has two forms:
//
//   RUNS      while its members, in insertion order, are ascending runs of
//             consecutive ids, each starting past the end of the one before,
//             and the runs are few beside the members, it keeps the runs
//             alone: 8 bytes a run, no order and no marks. Membership is a
//             binary search over the runs. A subgraph that took its subtree's
//             ids in document order (a nested GraphML graph) is one run
//             however many members it has.
//   EXPLICIT  the insertion order and the marks described above.
//
// A set starts in RUNS (in EXPLICIT without the shortcuts, FastPaths.h,
// read when the set is made) and moves to EXPLICIT, never back, as soon as an
// operation would break the form: an id below the end of the last run that
// is not a member, a removal, or more than MAX_SHORT_RUNS runs averaging
// fewer than MIN_RUN_LENGTH ids. Example: ids 0..999 then 5000..5999 stay two
// runs (16 bytes); ids 0, 2, 4, ... move to EXPLICIT at the 17th id, where 17
// runs of one id each would cost more than the explicit form and slow every
// lookup.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_HOST_ELEMENTSET_H
#define KVR_HOST_ELEMENTSET_H

#include "FastPaths.h"
#include "Graph.h"
#include "Iterator.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvr {

/// Room for `more` elements past the end of `v`, growing it at least twofold
/// so that many small batches stay linear.
template <typename T> void reserveMore(std::vector<T> &v, std::size_t more) {
  if (v.capacity() - v.size() < more)
    v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}

/// Which ids are listed and which of those are live.
class IdMarks {
public:
  bool live(unsigned int id) const {
    if (dense_) {
      const std::size_t at = (std::size_t(id) >> 6) - base_; // wraps below the window
      return at < words_.size() / 2 && ((words_[2 * at] >> (id & 63)) & 1u) != 0;
    }
    return sparseLive(id);
  }
  bool listed(unsigned int id) const;
  /// Starts fetching what a lookup of `id` reads, for a walk over many ids
  /// that would otherwise wait for each in turn.
  void prefetch(unsigned int id) const {
    if (dense_) {
      const std::size_t at = (std::size_t(id) >> 6) - base_;
      if (at < words_.size() / 2)
        __builtin_prefetch(&words_[2 * at]);
    } else {
      __builtin_prefetch(&keys_[hashOf(id) & (keys_.size() - 1)]);
    }
  }
  /// Marks `id`, which must not be listed, listed and live.
  void list(unsigned int id);
  /// Marks `id` listed and live unless it is listed already; true when it
  /// was not. Precondition: no id is dead, so listed ids are live ones.
  bool listIfAbsent(unsigned int id);
  /// Marks the ids [first, first + count), none of them listed, listed and
  /// live.
  void listRun(unsigned int first, std::size_t count);
  /// Marks the `n` distinct ids of `ids`, none of them listed, listed and
  /// live.
  void listEach(const unsigned int *ids, std::size_t n);
  /// Makes room for `added` more ids, all within [lo, hi], choosing the
  /// store for all of them at once; listPrepared then lists them.
  void prepareFor(unsigned int lo, unsigned int hi, std::size_t added) { prepare(lo, hi, added); }
  /// listIfAbsent for an id that a prepareFor covers, which the store has
  /// room for.
  bool listPrepared(unsigned int id) {
    if (dense_) {
      const std::size_t at = (std::size_t(id) >> 6) - base_;
      assert(at < words_.size() / 2 && "an id that prepareFor did not cover");
      const std::uint64_t bit = std::uint64_t(1) << (id & 63);
      if ((words_[2 * at + 1] & bit) != 0)
        return false;
      words_[2 * at] |= bit;
      words_[2 * at + 1] |= bit;
    } else {
      const std::size_t s = slotOf(id);
      if (keys_[s] == id)
        return false;
      keys_[s] = id;
      liveSlots_[s >> 6] |= std::uint64_t(1) << (s & 63);
    }
    ++count_;
    return true;
  }
  /// Clears the live mark of a listed id; it stays listed.
  void kill(unsigned int id);
  /// Forgets every id and releases the store.
  void clear();
  /// The live ids among [first, first + count).
  std::size_t countLive(unsigned int first, std::size_t count) const;
  /// Bytes held by the store.
  std::size_t memoryUsage() const;
  bool isDense() const { return dense_; }
  std::size_t count() const { return count_; }
  /// Checks the invariants beside the fields (assertions).
  void assertInvariants() const;

private:
  static constexpr unsigned int EMPTY = 4294967295u; // a free table slot; never an id
  static constexpr std::size_t SMALL_WINDOW = 16;    // words; always DENSE

  /// Switches stores, widens the window or grows the table so that `added`
  /// more ids, all within [lo, hi], can be listed.
  void prepare(unsigned int lo, unsigned int hi, std::size_t added);
  void widen(std::size_t loWord, std::size_t hiWord);
  void toDense(std::size_t loWord, std::size_t hiWord);
  void toSparse(std::size_t capacity);
  void setDense(unsigned int id, bool live);

  /// Fibonacci hashing: the top bits of id * 2^64 / golden ratio spread
  /// runs of consecutive ids over the whole table.
  static std::size_t hashOf(unsigned int id) {
    return static_cast<std::size_t>((std::uint64_t(id) * 0x9E3779B97F4A7C15u) >> 32);
  }
  bool sparseLive(unsigned int id) const;
  /// The slot holding `id`, or the free slot where it would go.
  std::size_t slotOf(unsigned int id) const;
  void insertKey(unsigned int id, bool live);
  void rehash(std::size_t capacity);
  static std::size_t capacityFor(std::size_t n);

  // Invariants: every listed id lies in [min_, max_] (the bounds only widen
  // until clear()); count_ ids are listed. DENSE: keys_ and liveSlots_ are
  // empty, and words_ holds the pairs (live bits, listed bits) of the words
  // base_, base_ + 1, ..., which cover [min_, max_]. SPARSE: words_ is empty;
  // keys_ has a power-of-two size of at least 8 and is at most three quarters
  // full, EMPTY marking a free slot; bit s of liveSlots_ is set when slot s
  // holds a live id.
  bool dense_ = true;
  std::size_t count_ = 0;
  unsigned int min_ = EMPTY, max_ = 0;
  std::size_t base_ = 0;
  std::vector<std::uint64_t> words_;
  std::vector<unsigned int> keys_;
  std::vector<std::uint64_t> liveSlots_;
};

/// The members of one graph in insertion order. In the RUNS form, the ids
/// of `runs_`, run after run. In the EXPLICIT form, the ids [0, leading)
/// first, then those of `order`. A set that takes fresh ids from 0 on in
/// bulk (the root, as a file is read) stores no entry for them until a sweep
/// needs the entries, a shortcut too. A removal only kills the id and leaves a dead entry;
/// dead entries are swept out when they outnumber the live ones, and before
/// an id comes back, so that an id has at most one entry and a re-added
/// element goes to the end.
class ElementSet {
public:
  ElementSet() : fast_(fastPaths()), explicit_(!fast_) {}
  bool contains(unsigned int id) const { return explicit_ ? marks_.live(id) : runsContain(id); }
  unsigned int size() const { return live_; }
  /// False when `id` was already there.
  bool add(unsigned int id);
  /// Adds `count` ids from `first` on, none of them listed (just made, or
  /// never in the set), in one pass.
  void addFresh(unsigned int first, std::size_t count);
  /// Adds those of the ids [first, first + count) that are not there, in
  /// ascending order; returns how many it added.
  std::size_t addRun(unsigned int first, std::size_t count);
  /// Adds those of the ids of `runs[0, n)` that are not there, run after
  /// run; returns how many it added. The store is chosen and sized once for
  /// the whole batch.
  std::size_t addRuns(const IdRun *runs, std::size_t n);
  /// False when `id` was not there.
  bool remove(unsigned int id);
  /// The members among [first, first + count).
  std::size_t countIn(unsigned int first, std::size_t count) const {
    if (!explicit_)
      return runs_.size() == 1 ? overlap(runs_[0], first, std::uint64_t(first) + count)
                               : runsCount(first, std::uint64_t(first) + count);
    return explicitCountIn(first, count);
  }
  /// The members among the ids of `runs[0, n)`, an id counted once for each
  /// run that names it.
  std::size_t countIn(const IdRun *runs, std::size_t n) const {
    std::size_t held = 0;
    if (!explicit_) {
      for (std::size_t r = 0; r < n; ++r)
        held += countIn(runs[r].first, runs[r].count);
      return held;
    }
    if (order_.empty() && !hasDead()) {
      for (std::size_t r = 0; r < n; ++r) {
        const std::size_t to = std::min<std::size_t>(std::size_t(runs[r].first) + runs[r].count, leading_);
        held += runs[r].first < to ? to - runs[r].first : 0;
      }
      return held;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r + PREFETCH_AHEAD < n)
        marks_.prefetch(runs[r + PREFETCH_AHEAD].first);
      held += explicitCountIn(runs[r].first, runs[r].count);
    }
    return held;
  }
  /// Whether every id of [first, first + count) is a member, in time
  /// independent of `count` in the RUNS form; false for an EXPLICIT set,
  /// whose members a caller then checks one by one.
  bool holdsRun(unsigned int first, std::size_t count) const {
    return !explicit_ && runsCount(first, std::uint64_t(first) + count) == count;
  }
  /// Starts fetching what adding or looking up `id` reads.
  void prefetch(unsigned int id) const {
    if (explicit_)
      marks_.prefetch(id);
  }
  /// How many runs ahead a walk over runs fetches: enough lookups in flight
  /// to cover a miss to memory.
  static constexpr std::size_t PREFETCH_AHEAD = 16;
  /// Bytes held for the members, the order included.
  std::size_t memoryUsage() const;
  bool isRunForm() const { return !explicit_; }
  /// Checks the invariants beside the fields and the marks' own
  /// (assertions: a debug build's tests call it after every step).
  void assertInvariants() const;
  /// What an empty set given `runs[0, n)` by addRuns() holds: the number of
  /// runs when it stays in the RUNS form, else the members.
  static std::size_t costOf(const IdRun *runs, std::size_t n);
  /// A new iterator over the members in insertion order. Borrows the set,
  /// which must not change while it lives.
  template <typename Handle> Iterator<Handle> *iterate() const;
  /// In the RUNS form, a new iterator over the runs, which are the maximal
  /// runs of consecutive ids in the order iterate() yields the members;
  /// null in the EXPLICIT form. Borrows the set, as iterate() does.
  Iterator<IdRun> *iterateRuns() const;

private:
  template <typename Handle, bool CHECKED> friend class ElementIterator;
  template <typename Handle> friend class RunMemberIterator;
  bool hasDead() const { return explicit_ && live_ != leading_ + order_.size(); }
  void compact();
  /// countIn() of an EXPLICIT set.
  std::size_t explicitCountIn(unsigned int first, std::size_t count) const {
    // A set of leading ids alone without dead ones (a root as read) holds
    // exactly [0, leading).
    if (order_.empty() && !hasDead()) {
      const std::size_t to = std::min<std::size_t>(std::size_t(first) + count, leading_);
      return first < to ? to - first : 0;
    }
    if (count == 1)
      return marks_.live(first) ? 1 : 0;
    return marks_.countLive(first, count);
  }

  // ---- RUNS form ----
  /// A RUNS set keeps at most this many runs whatever their length ...
  static constexpr std::size_t MAX_SHORT_RUNS = 16;
  /// ... and beyond that only while they average this many ids: a run costs
  /// 8 bytes, an explicit member 4 bytes of order and a few bits to 11
  /// bytes of marks, so runs of 16 ids take a quarter of the order alone.
  static constexpr std::size_t MIN_RUN_LENGTH = 16;
  static bool runsFit(std::size_t runs, std::size_t members) {
    return runs <= MAX_SHORT_RUNS || runs * MIN_RUN_LENGTH <= members;
  }
  /// Past the last id of the last run; 0 for no run.
  std::uint64_t runsEnd() const {
    return runs_.empty() ? 0 : std::uint64_t(runs_.back().first) + runs_.back().count;
  }
  /// The ids of `r` among [from, to).
  static std::size_t overlap(const IdRun &r, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t lo = std::max<std::uint64_t>(from, r.first), hi = std::min<std::uint64_t>(to, std::uint64_t(r.first) + r.count);
    return lo < hi ? static_cast<std::size_t>(hi - lo) : 0;
  }
  bool runsContain(unsigned int id) const {
    if (runs_.size() == 1)
      return id - runs_[0].first < runs_[0].count;
    return searchRuns(id);
  }
  /// runsContain() by a binary search over the runs.
  bool searchRuns(unsigned int id) const;
  /// The members among the ids [from, to).
  std::size_t runsCount(std::uint64_t from, std::uint64_t to) const;
  /// The RUNS form of addRun: false, having changed nothing, when the run
  /// needs the EXPLICIT form; else adds what the set lacks of it to `added`.
  bool runsAdd(unsigned int first, std::size_t count, std::size_t &added);
  /// Moves to the EXPLICIT form, keeping members and order.
  void materialise();

  // Invariants: explicit_ is false in the RUNS form, which only a set with
  // fast_ takes. RUNS: the runs are ascending and apart (each starts past
  // the end of the one before, so no two could be one), and live_ is the
  // sum of their counts; leading_, order_ and marks_ are empty. EXPLICIT:
  // runs_ is empty; leading_ is 0 without fast_; every entry is listed,
  // once; live_ of them are live.
  bool fast_; // the shortcuts may be taken
  bool explicit_;
  std::vector<IdRun> runs_;
  unsigned int leading_ = 0;
  std::vector<unsigned int> order_;
  IdMarks marks_;
  unsigned int live_ = 0; // live ids; in EXPLICIT, leading_ + order_.size() - live_ entries are dead
};

/// Walks an ElementSet's entries, the ids [0, leading) and then the order.
/// CHECKED skips dead entries; without it the set must have none, and the
/// walk reads the entries alone.
template <typename Handle, bool CHECKED> class ElementIterator final : public Iterator<Handle> {
public:
  explicit ElementIterator(const ElementSet &set)
      : set_(set), leading_(set.leading_), cur_(set.order_.data()), end_(set.order_.data() + set.order_.size()) {
    assert((CHECKED || !set.hasDead()) && "an unchecked walk over dead entries");
    skipDead();
  }

  // Each part rests on a live entry or at its end, so each entry is tested
  // once.
  bool hasNext() override { return at_ < leading_ || cur_ != end_; }

  Handle next() override {
    assert(hasNext() && "next() past the end");
    const Handle h(at_ < leading_ ? at_++ : *cur_++);
    skipDead();
    return h;
  }

  std::size_t nextBatch(Handle *out, std::size_t max) override {
    std::size_t n = 0;
    if (!CHECKED) {
      // Every entry is live: two plain copies the compiler vectorises.
      const std::size_t lead = std::min<std::size_t>(max, leading_ - at_);
      for (std::size_t k = 0; k < lead; ++k)
        out[k] = Handle(at_ + static_cast<unsigned int>(k));
      at_ += static_cast<unsigned int>(lead);
      const std::size_t rest = std::min<std::size_t>(max - lead, static_cast<std::size_t>(end_ - cur_));
      for (std::size_t k = 0; k < rest; ++k)
        out[lead + k] = Handle(cur_[k]);
      cur_ += rest;
      return lead + rest;
    }
    for (; n < max && at_ < leading_; ++at_)
      if (set_.contains(at_))
        out[n++] = Handle(at_);
    for (; n < max && cur_ != end_; ++cur_)
      if (set_.contains(*cur_))
        out[n++] = Handle(*cur_);
    // The loops stop on the entry after the last one taken, which may be
    // dead.
    skipDead();
    return n;
  }

private:
  void skipDead() {
    if (!CHECKED)
      return;
    while (at_ < leading_ && !set_.contains(at_))
      ++at_;
    if (at_ < leading_)
      return;
    while (cur_ != end_ && !set_.contains(*cur_))
      ++cur_;
  }

  const ElementSet &set_;
  unsigned int at_ = 0;
  const unsigned int leading_;
  const unsigned int *cur_;
  const unsigned int *end_;
};

/// Walks a RUNS set's ids, run after run.
template <typename Handle> class RunMemberIterator final : public Iterator<Handle> {
public:
  explicit RunMemberIterator(const ElementSet &set)
      : run_(set.runs_.data()), end_(set.runs_.data() + set.runs_.size()) {}

  bool hasNext() override { return run_ != end_; }

  Handle next() override {
    assert(hasNext() && "next() past the end");
    const Handle h(run_->first + at_);
    step(1);
    return h;
  }

  std::size_t nextBatch(Handle *out, std::size_t max) override {
    std::size_t n = 0;
    while (n < max && run_ != end_) {
      const std::size_t take = std::min<std::size_t>(max - n, run_->count - at_);
      for (std::size_t k = 0; k < take; ++k)
        out[n + k] = Handle(run_->first + at_ + static_cast<unsigned int>(k));
      n += take;
      step(static_cast<unsigned int>(take));
    }
    return n;
  }

private:
  void step(unsigned int by) {
    at_ += by;
    if (at_ == run_->count) {
      ++run_;
      at_ = 0;
    }
  }

  const IdRun *run_;
  const IdRun *end_;
  unsigned int at_ = 0; // position in *run_
};

template <typename Handle> Iterator<Handle> *ElementSet::iterate() const {
  if (!explicit_)
    return new RunMemberIterator<Handle>(*this);
  if (!hasDead())
    return new ElementIterator<Handle, false>(*this);
  return new ElementIterator<Handle, true>(*this);
}

} // namespace kvr

#endif // KVR_HOST_ELEMENTSET_H
