//===- ElementSet.cpp - the nodes or the edges of one graph ---------------===//
#include "ElementSet.h"

#include <algorithm>

namespace kvr {

namespace {

/// The bits [from, to) of a 64-bit word, 0 <= from < to <= 64.
std::uint64_t bitsBetween(unsigned int from, unsigned int to) {
  // The full word is split off because shifting a 64-bit value by 64 is undefined. Bits [3, 6)
  // give 0b111111 with the low three bits cleared, 0b111000.
  const std::uint64_t upTo = to == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << to) - 1;
  return upTo & ~((std::uint64_t(1) << from) - 1);
}

} // namespace

// ==== IdMarks ==============================================================

bool IdMarks::listed(unsigned int id) const {
  if (dense_) {
    // An id below the window wraps to a huge index, so the one comparison below rejects both
    // sides. Each word has a pair: live bits at 2 * at, listed bits right after.
    const std::size_t at = (std::size_t(id) >> 6) - base_;
    return at < words_.size() / 2 && ((words_[2 * at + 1] >> (id & 63)) & 1u) != 0;
  }
  return keys_[slotOf(id)] == id;
}

bool IdMarks::sparseLive(unsigned int id) const {
  const std::size_t s = slotOf(id);
  // The key alone does not make an id live: a killed id keeps its slot, and just its live bit is
  // cleared.
  return keys_[s] == id && ((liveSlots_[s >> 6] >> (s & 63)) & 1u) != 0;
}

std::size_t IdMarks::slotOf(unsigned int id) const {
  const std::size_t mask = keys_.size() - 1;
  std::size_t s = hashOf(id) & mask;
  // Linear probing. The loop ends because the table is at most three quarters full, so a free slot
  // exists. Keys are not taken out one by one, which would cut the probe path to ids placed
  // further on.
  while (keys_[s] != id && keys_[s] != EMPTY)
    s = (s + 1) & mask;
  return s;
}

std::size_t IdMarks::capacityFor(std::size_t n) {
  // At most three quarters full: 6 ids need 8 slots, 7 need 16.
  std::size_t capacity = 8;
  // Dividing first is exact, as the capacity is a multiple of 8. For n = 13, 16 slots take 12 ids,
  // so the result is 32.
  while (capacity / 4 * 3 < n)
    capacity *= 2;
  return capacity;
}

// Neither grows the table nor touches count_: the caller has made room, and counts the id itself
// where it is new.
void IdMarks::insertKey(unsigned int id, bool live) {
  const std::size_t s = slotOf(id);
  assert(keys_[s] == EMPTY && "the id is listed already");
  keys_[s] = id;
  // A dead id needs no write, since the bit of a free slot is already 0.
  if (live)
    liveSlots_[s >> 6] |= std::uint64_t(1) << (s & 63);
}

void IdMarks::rehash(std::size_t capacity) {
  // These two are built as the new, empty table; the swaps below put them in place and leave the
  // old contents under the names used here.
  std::vector<unsigned int> oldKeys(capacity, EMPTY);
  std::vector<std::uint64_t> oldLive((capacity + 63) / 64, 0);
  oldKeys.swap(keys_);
  oldLive.swap(liveSlots_);
  // A slot depends on the table size, so each key is placed anew. Dead ids move along with their
  // cleared bit, which keeps count_ right.
  for (std::size_t s = 0; s < oldKeys.size(); ++s)
    if (oldKeys[s] != EMPTY)
      insertKey(oldKeys[s], ((oldLive[s >> 6] >> (s & 63)) & 1u) != 0);
}

// The id must lie inside the window. A false `live` does not clear a live bit, it just leaves it
// unset.
void IdMarks::setDense(unsigned int id, bool live) {
  const std::size_t at = (std::size_t(id) >> 6) - base_;
  const std::uint64_t bit = std::uint64_t(1) << (id & 63);
  if (live)
    words_[2 * at] |= bit;
  words_[2 * at + 1] |= bit;
}

void IdMarks::widen(std::size_t loWord, std::size_t hiWord) {
  const std::size_t have = words_.size() / 2;
  // With no words there is no window to extend, and base_ may be stale, so the window starts
  // afresh at loWord.
  if (have == 0) {
    base_ = loWord;
    words_.assign(2 * (hiWord - loWord + 1), 0);
    return;
  }
  if (loWord < base_) {
    // Two words go in front for each new window word, so that window word w still lies at 2 * (w -
    // base_). With base_ 10 and loWord 7, six zeros go in front.
    words_.insert(words_.begin(), 2 * (base_ - loWord), 0);
    base_ = loWord;
  }
  // The size is read again here, since the insertion above may have changed both it and base_.
  if (hiWord >= base_ + words_.size() / 2)
    words_.resize(2 * (hiWord - base_ + 1), 0);
}

void IdMarks::toDense(std::size_t loWord, std::size_t hiWord) {
  std::vector<unsigned int> keys;
  std::vector<std::uint64_t> live;
  keys.swap(keys_);
  live.swap(liveSlots_);
  dense_ = true;
  // Empty words make widen() set base_ from loWord. The range passed in must cover the ids already
  // in the table, or setDense() would write outside the window.
  words_.clear();
  widen(loWord, hiWord);
  for (std::size_t s = 0; s < keys.size(); ++s)
    if (keys[s] != EMPTY)
      setDense(keys[s], ((live[s >> 6] >> (s & 63)) & 1u) != 0);
}

void IdMarks::toSparse(std::size_t capacity) {
  std::vector<std::uint64_t> words;
  words.swap(words_);
  dense_ = false;
  keys_.assign(capacity, EMPTY);
  liveSlots_.assign((capacity + 63) / 64, 0);
  // Goes by the listed bits, not the live ones, so that dead ids survive the switch. `listed &=
  // listed - 1` drops the lowest set bit, so each turn handles one id.
  for (std::size_t w = 0; w < words.size() / 2; ++w)
    for (std::uint64_t listed = words[2 * w + 1]; listed != 0; listed &= listed - 1) {
      const unsigned int bit = static_cast<unsigned int>(__builtin_ctzll(listed));
      // With base_ 2, w 1 and bit 5 the id is (2 + 1) * 64 + 5 = 197.
      insertKey(static_cast<unsigned int>((base_ + w) * 64 + bit), ((words[2 * w] >> bit) & 1u) != 0);
    }
  // Reset last, because the loop above still needs the old base to rebuild the ids.
  base_ = 0;
}

// Must run before any of the new ids is marked, and may flip dense_, so callers test the form
// after it. It leaves count_ to them.
void IdMarks::prepare(unsigned int lo, unsigned int hi, std::size_t added) {
  // On an empty store min_ is EMPTY and max_ is 0, so the given range is taken as it stands.
  const unsigned int newMin = std::min(min_, lo), newMax = std::max(max_, hi);
  const std::size_t loWord = newMin >> 6, hiWord = newMax >> 6;
  const std::size_t window = hiWord - loWord + 1;
  const std::size_t n = count_ + added;
  const bool small = window <= SMALL_WINDOW;
  // For a window of 100 words, DENSE is left when n falls below 100 and SPARSE when n reaches 404,
  // because n / 4 rounds down. Between those the store stays as it is.
  if (dense_ && !small && n < window)
    toSparse(capacityFor(n));
  else if (!dense_ && (small || n / 4 > window))
    toDense(loWord, hiWord);
  if (dense_)
    widen(loWord, hiWord);
  else if (n > keys_.size() / 4 * 3)
    rehash(capacityFor(n));
  min_ = newMin;
  max_ = newMax;
}

void IdMarks::list(unsigned int id) {
  assert(id != EMPTY && "the invalid id is never listed");
  prepare(id, id, 1);
  if (dense_)
    setDense(id, true);
  else
    insertKey(id, true);
  ++count_;
}

bool IdMarks::listIfAbsent(unsigned int id) {
  if (dense_) {
    const std::size_t at = (std::size_t(id) >> 6) - base_;
    // An id outside the window cannot be listed, so no bit needs testing, but the window or the
    // store may have to change.
    if (at >= words_.size() / 2) {
      list(id);
      return true;
    }
    // Inside the window: marking it changes neither the window nor the
    // store that the density asks for.
    const std::uint64_t bit = std::uint64_t(1) << (id & 63);
    if ((words_[2 * at + 1] & bit) != 0)
      return false;
    words_[2 * at] |= bit;
    words_[2 * at + 1] |= bit;
    ++count_;
    // The window is made of whole words and can reach past the bounds, so an id inside it may
    // still widen them.
    min_ = std::min(min_, id);
    max_ = std::max(max_, id);
    return true;
  }
  const std::size_t s = slotOf(id);
  if (keys_[s] == id)
    return false;
  // The free slot found is the one to fill unless the table must grow or
  // the store change: an id within the bounds, a table with room, and a
  // density still below one in 64 ids.
  const std::size_t window = (std::size_t(max_) >> 6) - (min_ >> 6) + 1;
  // These tests mirror prepare() for one more id. If one holds, the slot found may no longer be
  // right, and list() looks again after preparing.
  if (id < min_ || id > max_ || count_ + 1 > keys_.size() / 4 * 3 || (count_ + 1) / 4 > window) {
    list(id);
    return true;
  }
  keys_[s] = id;
  liveSlots_[s >> 6] |= std::uint64_t(1) << (s & 63);
  ++count_;
  return true;
}

void IdMarks::listRun(unsigned int first, std::size_t count) {
  if (count == 0)
    return;
  // The last id is inclusive, so that the assertion can catch a run that wraps past the id range.
  const unsigned int last = static_cast<unsigned int>(first + (count - 1));
  assert(last >= first && last != EMPTY && "a run past the last id");
  prepare(first, last, count);
  count_ += count;
  if (!dense_) {
    for (std::size_t k = 0; k < count; ++k)
      insertKey(first + static_cast<unsigned int>(k), true);
    return;
  }
  // Whole words at a time where the run covers them.
  const std::size_t to = std::size_t(last) + 1;
  // For ids 60 to 69 the first turn sets bits [60, 64) of word 0 and the second bits [0, 6) of
  // word 1.
  for (std::size_t from = first; from < to;) {
    const std::size_t word = from >> 6;
    const std::size_t end = std::min(to, (word + 1) * 64);
    const std::uint64_t bits = bitsBetween(static_cast<unsigned int>(from & 63), static_cast<unsigned int>(end - word * 64));
    words_[2 * (word - base_)] |= bits;
    words_[2 * (word - base_) + 1] |= bits;
    from = end;
  }
}

void IdMarks::listEach(const unsigned int *ids, std::size_t n) {
  if (n == 0)
    return;
  const auto bounds = std::minmax_element(ids, ids + n);
  prepare(*bounds.first, *bounds.second, n);
  // Counted without testing the marks, so the ids must be distinct and unlisted, or count_ would
  // exceed the listed ids.
  count_ += n;
  for (std::size_t k = 0; k < n; ++k)
    if (dense_)
      setDense(ids[k], true);
    else
      insertKey(ids[k], true);
}

// The id stays listed, so count_ and the bounds do not change, and ElementSet can still tell that
// an entry for it exists.
void IdMarks::kill(unsigned int id) {
  assert(listed(id) && "only a listed id is killed");
  if (dense_) {
    words_[2 * ((std::size_t(id) >> 6) - base_)] &= ~(std::uint64_t(1) << (id & 63));
    return;
  }
  const std::size_t s = slotOf(id);
  liveSlots_[s >> 6] &= ~(std::uint64_t(1) << (s & 63));
}

// Also restores the crossed bounds, min_ = EMPTY and max_ = 0, so the next ids set them anew. This
// is how bounds shrink after removals.
void IdMarks::clear() { *this = IdMarks(); }

std::size_t IdMarks::countLive(unsigned int first, std::size_t count) const {
  if (count == 0 || count_ == 0)
    return 0;
  const std::size_t to = std::size_t(first) + count; // past the last id
  if (!dense_) {
    std::size_t n = 0;
    // Takes the shorter walk: with 64 slots, a run of 10 ids is looked up id by id, while a run of
    // 1,000 scans the slots.
    if (count <= keys_.size()) {
      for (std::size_t id = first; id < to; ++id)
        n += sparseLive(static_cast<unsigned int>(id)) ? 1 : 0;
      return n;
    }
    for (std::size_t s = 0; s < keys_.size(); ++s)
      if (keys_[s] != EMPTY && keys_[s] >= first && keys_[s] < to && ((liveSlots_[s >> 6] >> (s & 63)) & 1u) != 0)
        ++n;
    return n;
  }
  // The run clipped to the window.
  const std::size_t lo = std::max<std::size_t>(first, base_ * 64);
  // A run wholly outside the window leaves hi at or below lo, so the loop does not run and the
  // count is 0.
  const std::size_t hi = std::min(to, (base_ + words_.size() / 2) * 64);
  std::size_t n = 0;
  for (std::size_t from = lo; from < hi;) {
    const std::size_t word = from >> 6;
    const std::size_t end = std::min(hi, (word + 1) * 64);
    const std::uint64_t bits = bitsBetween(static_cast<unsigned int>(from & 63), static_cast<unsigned int>(end - word * 64));
    n += static_cast<std::size_t>(__builtin_popcountll(words_[2 * (word - base_)] & bits));
    from = end;
  }
  return n;
}

std::size_t IdMarks::memoryUsage() const {
  // Capacity, not size, since reserved room is held too.
  return words_.capacity() * sizeof(std::uint64_t) + keys_.capacity() * sizeof(unsigned int) +
         liveSlots_.capacity() * sizeof(std::uint64_t);
}

void IdMarks::assertInvariants() const {
  assert((count_ == 0 || (min_ <= max_ && max_ != EMPTY)) && "listed ids lie within the bounds");
  if (dense_) {
    assert(keys_.empty() && liveSlots_.empty() && "no table in the DENSE form");
    assert(words_.size() % 2 == 0 && "words in pairs");
    assert((count_ == 0 || (base_ <= (min_ >> 6) && (max_ >> 6) < base_ + words_.size() / 2)) &&
           "the window covers the bounds");
    std::size_t listed = 0;
    for (std::size_t w = 0; w < words_.size() / 2; ++w) {
      // Holds for dead ids too: they have the listed bit without the live one.
      assert((words_[2 * w] & ~words_[2 * w + 1]) == 0 && "a live id is listed");
      listed += static_cast<std::size_t>(__builtin_popcountll(words_[2 * w + 1]));
    }
    assert(listed == count_ && "count_ counts the listed ids");
    (void)listed;
    return;
  }
  assert(words_.empty() && "no words in the SPARSE form");
  assert(keys_.size() >= 8 && (keys_.size() & (keys_.size() - 1)) == 0 && "a power-of-two table");
  assert(count_ <= keys_.size() / 4 * 3 && "at most three quarters full");
  assert(liveSlots_.size() == (keys_.size() + 63) / 64 && "a live bit per slot");
  std::size_t listed = 0;
  for (std::size_t s = 0; s < keys_.size(); ++s) {
    const bool live = ((liveSlots_[s >> 6] >> (s & 63)) & 1u) != 0;
    assert((keys_[s] != EMPTY || !live) && "a free slot is not live");
    // Looking each key up again also finds duplicates and broken probe paths: in both cases
    // slotOf() would stop at another slot.
    assert((keys_[s] == EMPTY || (keys_[s] >= min_ && keys_[s] <= max_ && slotOf(keys_[s]) == s)) &&
           "a listed id within the bounds, found where it lies");
    listed += keys_[s] != EMPTY ? 1 : 0;
    (void)live;
  }
  assert(listed == count_ && "count_ counts the listed ids");
  (void)listed;
}

// ==== ElementSet: RUNS form ===============================================

namespace {

/// The runs of a RUNS set, borrowed.
class StoredRunIterator final : public Iterator<IdRun> {
public:
  explicit StoredRunIterator(const std::vector<IdRun> &runs) : cur_(runs.data()), end_(runs.data() + runs.size()) {}
  bool hasNext() override { return cur_ != end_; }
  IdRun next() override {
    assert(hasNext() && "next() past the end");
    return *cur_++;
  }
  std::size_t nextBatch(IdRun *out, std::size_t max) override {
    // Returns less than `max` when the runs give out, and 0 at the end.
    const std::size_t n = std::min<std::size_t>(max, static_cast<std::size_t>(end_ - cur_));
    std::copy(cur_, cur_ + n, out);
    cur_ += n;
    return n;
  }

private:
  const IdRun *cur_;
  const IdRun *end_;
};

} // namespace

bool ElementSet::searchRuns(unsigned int id) const {
  // The first run starting past `id`; the one before it may hold `id`.
  auto after = std::upper_bound(runs_.begin(), runs_.end(), id,
                                [](unsigned int x, const IdRun &r) { return x < r.first; });
  // The subtraction cannot wrap, as the run before `after` starts at or below `id`. With runs [10,
  // 15) and [100, 103), id 14 gives 4 < 5, a member; id 15 gives 5, not one.
  return after != runs_.begin() && id - (after - 1)->first < (after - 1)->count;
}

std::size_t ElementSet::runsCount(std::uint64_t from, std::uint64_t to) const {
  // The first run that ends past `from`.
  auto r = std::partition_point(runs_.begin(), runs_.end(),
                                [from](const IdRun &x) { return std::uint64_t(x.first) + x.count <= from; });
  std::size_t n = 0;
  // Just the runs that meet the range are visited. Runs [0, 10) and [20, 30) against [5, 25) give
  // 5 + 5 = 10.
  for (; r != runs_.end() && r->first < to; ++r)
    n += overlap(*r, from, to);
  return n;
}

bool ElementSet::runsAdd(unsigned int first, std::size_t count, std::size_t &added) {
  if (count == 0)
    return true;
  // In 64 bits, so that a run ending at the top of the id range does not wrap.
  const std::uint64_t end = runsEnd(), to = std::uint64_t(first) + count;
  // The part below the end must be there already; the rest goes on as a run.
  if (first < end && runsCount(first, std::min(end, to)) != std::min(end, to) - first)
    return false;
  if (to <= end)
    return true;
  // With a last run [0, 10), adding [5, 15) finds its 5 lower ids present, so from = 10 and more =
  // 5, and the run becomes [0, 15).
  const unsigned int from = static_cast<unsigned int>(std::max<std::uint64_t>(first, end));
  const unsigned int more = static_cast<unsigned int>(to - from);
  // A run that touches the last one must extend it, since the runs are kept apart. That cannot
  // break runsFit(): the members grow and the runs do not. An empty set also has end 0 but no run
  // to extend.
  if (from == end && !runs_.empty()) {
    runs_.back().count += more;
  } else {
    // Refuses before anything is changed, which lets the caller materialise and add the same run
    // again.
    if (!runsFit(runs_.size() + 1, std::size_t(live_) + more))
      return false;
    reserveMore(runs_, 1);
    runs_.push_back(IdRun{from, more});
  }
  live_ += more;
  added += more;
  return true;
}

std::size_t ElementSet::costOf(const IdRun *runs, std::size_t n) {
  std::size_t members = 0;
  bool ascending = true;
  std::uint64_t end = 0;
  for (std::size_t r = 0; r < n; ++r) {
    members += runs[r].count;
    // A run may start right at the end of the one before, as runsAdd() would then extend that one.
    ascending = ascending && (r == 0 || runs[r].first >= end);
    end = std::uint64_t(runs[r].first) + runs[r].count;
  }
  // As addRuns() on an empty set: the batch must fit before any run goes in.
  return fastPaths() && ascending && runsFit(n, members) ? std::min(n, members) : members;
}

void ElementSet::materialise() {
  assert(!explicit_ && "the set is EXPLICIT already");
  std::vector<IdRun> runs;
  runs.swap(runs_);
  // Set before the runs are added back, or addFresh() would store them as runs again.
  explicit_ = true;
  const std::size_t total = live_; // the runs' members
  // addFresh() counts the members again, so the count starts from 0.
  live_ = 0;
  if (runs.empty())
    return;
  marks_.prepareFor(runs.front().first, runs.back().first + (runs.back().count - 1), total);
  // A first run from 0 becomes leading ids, the rest order entries: [0, 100) and [200, 210) give
  // leading_ = 100 and 10 entries.
  for (const IdRun &r : runs)
    addFresh(r.first, r.count);
}

void ElementSet::assertInvariants() const {
  marks_.assertInvariants();
  if (!explicit_) {
    assert(fast_ && "the RUNS form is a shortcut");
    assert(leading_ == 0 && order_.empty() && marks_.count() == 0 && "a RUNS set keeps runs alone");
    std::uint64_t end = 0, members = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      // Strictly greater, because touching runs should have been merged into one.
      assert(runs_[r].count != 0 && (r == 0 || runs_[r].first > end) && "ascending runs, apart");
      end = std::uint64_t(runs_[r].first) + runs_[r].count;
      members += runs_[r].count;
    }
    assert(members == live_ && "live_ counts the runs' members");
    (void)end;
    (void)members;
    return;
  }
  assert(runs_.empty() && "no runs in the EXPLICIT form");
  assert((fast_ || leading_ == 0) && "leading ids are a shortcut");
  assert(marks_.count() == std::size_t(leading_) + order_.size() && "an entry per listed id");
  std::size_t live = 0;
  for (unsigned int id = 0; id < leading_; ++id) {
    assert(marks_.listed(id) && "an entry is listed");
    live += marks_.live(id) ? 1 : 0;
  }
  for (unsigned int id : order_) {
    assert(marks_.listed(id) && "an entry is listed");
    live += marks_.live(id) ? 1 : 0;
  }
  assert(live == live_ && "live_ counts the live entries");
  (void)live;
}

Iterator<IdRun> *ElementSet::iterateRuns() const { return explicit_ ? nullptr : new StoredRunIterator(runs_); }

// ==== ElementSet ===========================================================

bool ElementSet::add(unsigned int id) {
  if (!explicit_) {
    std::size_t added = 0;
    if (runsAdd(id, 1, added))
      return added != 0;
    materialise();
  }
  if (!hasDead()) {
    // Listed and live are the same: one lookup decides and marks.
    if (!marks_.listIfAbsent(id))
      return false;
  } else {
    if (contains(id))
      return false;
    // A dead entry of this id still sits at its old place in the order. Sweeping it first avoids a
    // second entry and puts the id at the end.
    if (marks_.listed(id))
      compact();
    marks_.list(id);
  }
  order_.push_back(id);
  ++live_;
  return true;
}

void ElementSet::addFresh(unsigned int first, std::size_t count) {
  if (!explicit_) {
    std::size_t added = 0;
    if (runsAdd(first, count, added)) {
      assert(added == count && "fresh ids were members");
      return;
    }
    materialise();
  }
  marks_.listRun(first, count);
  // Leading ids come first in the walk, so they can grow just while order_ is empty. After an
  // entry such as 200 is stored, a run starting at leading_ goes to order_ too.
  if (fast_ && order_.empty() && first == leading_) {
    leading_ += static_cast<unsigned int>(count);
  } else {
    reserveMore(order_, count);
    for (std::size_t i = 0; i < count; ++i)
      order_.push_back(first + static_cast<unsigned int>(i));
  }
  live_ += static_cast<unsigned int>(count);
}

std::size_t ElementSet::addRun(unsigned int first, std::size_t count) {
  if (!explicit_) {
    std::size_t added = 0;
    if (runsAdd(first, count, added))
      return added;
    materialise();
  }
  if (count == 1)
    return add(first) ? 1 : 0;
  // Without dead entries the listed ids are the live ones, so a run with no
  // member has none listed.
  if (!hasDead() && countIn(first, count) == 0) {
    addFresh(first, count);
    return count;
  }
  // Some ids may be members or dead, so add() decides for each and sweeps where needed.
  std::size_t added = 0;
  for (std::size_t k = 0; k < count; ++k)
    added += add(first + static_cast<unsigned int>(k)) ? 1 : 0;
  return added;
}

std::size_t ElementSet::addRuns(const IdRun *runs, std::size_t n) {
  std::size_t total = 0;
  unsigned int lo = INVALID_ID, hi = 0;
  for (std::size_t r = 0; r < n; ++r)
    if (runs[r].count != 0) {
      total += runs[r].count;
      lo = std::min(lo, runs[r].first);
      hi = std::max(hi, runs[r].first + (runs[r].count - 1));
    }
  std::size_t added = 0;
  if (!explicit_) {
    // A batch of many short runs would only build runs to give them up.
    if (!runsFit(runs_.size() + n, std::size_t(live_) + total)) {
      materialise();
    } else {
      std::size_t r = 0;
      // A refused run changes nothing, so r is the first run still to add and `added` covers those
      // before it. The recursive call below finds the set EXPLICIT and does not come back here.
      for (; r < n && runsAdd(runs[r].first, runs[r].count, added); ++r) {
      }
      if (r == n)
        return added;
      materialise();
      return added + addRuns(runs + r, n - r);
    }
  }
  // Dead entries need the sweeps of add(); a batch of one gains nothing.
  if (hasDead() || n == 1) {
    for (std::size_t r = 0; r < n; ++r)
      added += addRun(runs[r].first, runs[r].count);
    return added;
  }
  // Without members lo and hi are still crossed and must not reach prepareFor().
  if (total == 0)
    return 0;
  // Without dead entries listed and live are the same; the store is
  // prepared as if every id were new.
  marks_.prepareFor(lo, hi, total);
  reserveMore(order_, total);
  for (std::size_t r = 0; r < n; ++r) {
    if (r + PREFETCH_AHEAD < n)
      marks_.prefetch(runs[r + PREFETCH_AHEAD].first);
    for (unsigned int k = 0; k < runs[r].count; ++k)
      if (marks_.listPrepared(runs[r].first + k)) {
        order_.push_back(runs[r].first + k);
        ++added;
      }
  }
  // Until this line live_ lags behind order_, so hasDead() would give a wrong answer inside the
  // loop.
  live_ += static_cast<unsigned int>(added);
  return added;
}

bool ElementSet::remove(unsigned int id) {
  if (!contains(id))
    return false;
  // Runs have no way to hold a dead entry, so even removing the last id of a run changes the form.
  if (!explicit_)
    materialise();
  marks_.kill(id);
  --live_;
  // Sweeps once the dead outnumber the live. Of 10 entries, the fifth removal leaves 5 against 5
  // and the sixth 6 against 4, which sweeps. Waiting this long spreads the cost of a sweep over
  // many removals.
  if (leading_ + order_.size() - live_ > live_)
    compact();
  return true;
}

void ElementSet::compact() {
  std::vector<unsigned int> kept;
  kept.reserve(live_);
  // Leading ids go first, then the order, so the survivors keep their insertion order.
  for (unsigned int id = 0; id < leading_; ++id)
    if (contains(id))
      kept.push_back(id);
  for (unsigned int id : order_)
    if (contains(id))
      kept.push_back(id);
  // The marks may go only now, as contains() reads them in both loops above.
  marks_.clear();
  marks_.listEach(kept.data(), kept.size());
  // Moved after listEach() has read it. The surviving leading ids now have entries here, so
  // leading_ must drop to 0 or they would be walked twice.
  order_ = std::move(kept);
  leading_ = 0;
}

std::size_t ElementSet::memoryUsage() const {
  return runs_.capacity() * sizeof(IdRun) + order_.capacity() * sizeof(unsigned int) + marks_.memoryUsage();
}

} // namespace kvr
