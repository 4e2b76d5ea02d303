//===- container_test.cpp - MutableContainer: stores, switches, faults ----===//
//
// Every test compares the container with a std::map model of its non-default
// values: the live store must hold exactly the model, and get() must agree
// with it for every index of the range. The transition table pins the
// thresholds one value either side; the fault tests pin the diagnostic lines
// word for word for both instances the plugin uses.
//
//===----------------------------------------------------------------------===//
#include "Error.h"
#include "MutableContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kvr {

// The container has no public accessor for its state; this friend reads it
// and can damage it on purpose.
class MutableContainerTestPeer {
public:
  template <typename T> static std::string state(const MutableContainer<T> &c) {
    switch (c.state) {
    case MutableContainer<T>::VECT:
      return "VECT";
    case MutableContainer<T>::HASH:
      return "HASH";
    default:
      return "state " + std::to_string(static_cast<int>(c.state));
    }
  }
  template <typename T> static unsigned int minIndex(const MutableContainer<T> &c) {
    return c.minIndex;
  }
  template <typename T> static unsigned int maxIndex(const MutableContainer<T> &c) {
    return c.maxIndex;
  }
  template <typename T>
  static unsigned int elementInserted(const MutableContainer<T> &c) {
    return c.elementInserted;
  }
  template <typename T> static bool vDataNull(const MutableContainer<T> &c) {
    return !c.vData;
  }
  template <typename T> static bool hDataNull(const MutableContainer<T> &c) {
    return !c.hData;
  }
  /// Slots of the dense store, 0 while it is null.
  template <typename T> static std::size_t slots(const MutableContainer<T> &c) {
    return c.vData ? c.vData->size() : 0;
  }
  /// The non-default slots of the dense store, index -> id.
  template <typename T>
  static std::map<unsigned int, unsigned int> denseValues(const MutableContainer<T> &c) {
    std::map<unsigned int, unsigned int> values;
    if (!c.vData)
      return values;
    for (std::size_t k = 0; k < c.vData->size(); ++k)
      if ((*c.vData)[k].id != c.defaultValue.id)
        values[c.minIndex + static_cast<unsigned int>(k)] = (*c.vData)[k].id;
    return values;
  }
  /// Every entry of the sparse store, index -> id, defaults included.
  template <typename T>
  static std::map<unsigned int, unsigned int> entries(const MutableContainer<T> &c) {
    std::map<unsigned int, unsigned int> values;
    if (c.hData)
      for (const auto &entry : *c.hData)
        values[entry.first] = entry.second.id;
    return values;
  }
  template <typename T> static void forceState(MutableContainer<T> &c, int value) {
    c.state = static_cast<typename MutableContainer<T>::State>(value);
  }
  template <typename T>
  static void compress(MutableContainer<T> &c, unsigned int min, unsigned int max,
                       unsigned int nbElements) {
    c.compress(min, max, nbElements);
  }
};

} // namespace kvr

namespace {

using kvr::MutableContainer;
using Peer = kvr::MutableContainerTestPeer;
using Model = std::map<unsigned int, unsigned int>;

constexpr unsigned int EMPTY = 4294967295u;
constexpr int VECT = 0;
constexpr int IMPOSSIBLE_STATE = 2;

template <typename T> const char *typeLabel();
template <> const char *typeLabel<kvr::node>() { return "node"; }
template <> const char *typeLabel<kvr::edge>() { return "edge"; }

/// Stores `value` (an id, 0 being the default) in both the container and
/// the model.
template <typename T>
void apply(MutableContainer<T> &c, Model &model, unsigned int i, unsigned int value) {
  c.set(i, T(value));
  if (value == 0)
    model.erase(i);
  else
    model[i] = value;
}

/// The store as seen from outside get(): the store in use, its bounds, its
/// count and its dense slots.
struct Shape {
  std::string state;
  unsigned int minIndex;
  unsigned int maxIndex;
  unsigned int elementInserted;
  std::size_t slots;
};

bool operator==(const Shape &a, const Shape &b) {
  return a.state == b.state && a.minIndex == b.minIndex && a.maxIndex == b.maxIndex &&
         a.elementInserted == b.elementInserted && a.slots == b.slots;
}

std::ostream &operator<<(std::ostream &os, const Shape &s) {
  return os << "{" << s.state << ", min " << s.minIndex << ", max " << s.maxIndex
            << ", count " << s.elementInserted << ", slots " << s.slots << "}";
}

template <typename T> Shape shapeOf(const MutableContainer<T> &c) {
  return {Peer::state(c), Peer::minIndex(c), Peer::maxIndex(c), Peer::elementInserted(c),
          Peer::slots(c)};
}

/// The invariants of the live store, and get() against the model for every
/// index from 0 to one past the highest one covered, plus the largest ones.
template <typename T> void expectMatchesModel(const MutableContainer<T> &c, const Model &model) {
  const unsigned int minIndex = Peer::minIndex(c);
  const unsigned int maxIndex = Peer::maxIndex(c);
  EXPECT_EQ(model.size(), Peer::elementInserted(c));

  if (Peer::state(c) == "VECT") {
    EXPECT_FALSE(Peer::vDataNull(c));
    EXPECT_TRUE(Peer::hDataNull(c));
    if (minIndex == EMPTY) {
      EXPECT_EQ(EMPTY, maxIndex);
      EXPECT_EQ(0u, Peer::slots(c));
    } else {
      EXPECT_EQ(std::size_t(maxIndex - minIndex) + 1, Peer::slots(c));
    }
    EXPECT_EQ(model, Peer::denseValues(c));
  } else {
    ASSERT_EQ("HASH", Peer::state(c));
    EXPECT_TRUE(Peer::vDataNull(c));
    EXPECT_FALSE(Peer::hDataNull(c));
    EXPECT_EQ(model, Peer::entries(c)); // so no entry holds the default
    for (const auto &entry : model) {
      EXPECT_LE(minIndex, entry.first);
      EXPECT_GE(maxIndex, entry.first);
    }
  }

  unsigned int last = model.empty() ? 0 : model.rbegin()->first;
  if (maxIndex != EMPTY)
    last = std::max(last, maxIndex);
  for (unsigned int i = 0; i <= last + 1; ++i) {
    const auto it = model.find(i);
    ASSERT_EQ(it == model.end() ? 0u : it->second, c.get(i).id) << "index " << i;
  }
  EXPECT_EQ(0u, c.get(EMPTY - 1).id);
  EXPECT_EQ(0u, c.get(EMPTY).id);
}

//===----------------------------------------------------------------------===//
// Store transitions
//===----------------------------------------------------------------------===//

struct Step {
  unsigned int index;
  unsigned int value;
};
using Steps = std::vector<Step>;

/// Indexes first..last (either direction), each given its own number.
Steps ownNumbers(unsigned int first, unsigned int last) {
  Steps steps;
  for (unsigned int i = first;; i = first <= last ? i + 1 : i - 1) {
    steps.push_back({i, i});
    if (i == last)
      return steps;
  }
}

/// Indexes first..last given the default.
Steps removals(unsigned int first, unsigned int last) {
  Steps steps;
  for (unsigned int i = first; i <= last; ++i)
    steps.push_back({i, 0});
  return steps;
}

Steps concat(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct TransitionCase {
  const char *name;
  Steps steps;
  Shape expected;
};

// With r = max - min + 1 indexes and n values before a store: VECT turns
// HASH when n < r / 4, HASH turns VECT when n > 1.5 * r / 4.
const std::vector<TransitionCase> &transitionCases() {
  static const std::vector<TransitionCase> cases = {
      {"new container", {}, {"VECT", EMPTY, EMPTY, 0, 0}},
      {"default on a new container", {{7, 0}}, {"VECT", EMPTY, EMPTY, 0, 0}},
      // Index 0 gets the default and stores nothing.
      {"indexes 0..20 numbered in order", ownNumbers(0, 20), {"VECT", 1, 20, 20, 20}},
      // 15 down to 5 reaches 11 indexes holding 10 values: stays dense.
      {"descending stores grow the front", ownNumbers(15, 1), {"VECT", 1, 15, 15, 15}},
      {"one far value", {{100, 1}}, {"VECT", 100, 100, 1, 1}},
      // compress(100, 200, 1): 1 < 25.25.
      {"two far values", {{100, 1}, {200, 2}}, {"HASH", 100, 200, 2, 0}},
      // The store at 136 sees 37 values, not above 37.875.
      {"filling up to 136 stays sparse",
       concat({{{100, 1}, {200, 2}}, ownNumbers(101, 136)}),
       {"HASH", 100, 200, 38, 0}},
      // The store at 137 sees 38 > 37.875: 101 slots, then 137 is stored.
      {"the store at 137 returns to dense",
       concat({{{100, 1}, {200, 2}}, ownNumbers(101, 137)}),
       {"VECT", 100, 200, 39, 101}},
      {"5 then 14: ten indexes never switch", {{5, 1}, {14, 1}}, {"VECT", 5, 14, 2, 10}},
      // 11 indexes, limitValue 2.75, count 1.
      {"5 then 15: eleven indexes switch", {{5, 1}, {15, 1}}, {"HASH", 5, 15, 2, 0}},
      // 12 indexes, limitValue 3.0: 3 is not below it.
      {"count 3 at limitValue 3.0 stays dense",
       {{0, 1}, {1, 1}, {2, 1}, {11, 1}},
       {"VECT", 0, 11, 4, 12}},
      {"count 2 below limitValue 3.0 turns sparse",
       {{0, 1}, {1, 1}, {11, 1}},
       {"HASH", 0, 11, 3, 0}},
      // 16 indexes: limitValue 4.0, times 1.5 is 6.0.
      {"6 values at 6.0 stay sparse",
       {{0, 1}, {15, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       {"HASH", 0, 15, 7, 0}},
      {"7 values above 6.0 turn dense",
       {{0, 1}, {15, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
       {"VECT", 0, 15, 8, 16}},
      {"dense removal inside the bounds, twice",
       concat({ownNumbers(1, 20), {{5, 0}, {5, 0}}}),
       {"VECT", 1, 20, 19, 20}},
      {"dense removal outside the bounds",
       concat({ownNumbers(1, 20), {{0, 0}, {21, 0}, {1000, 0}}}),
       {"VECT", 1, 20, 20, 20}},
      {"dense overwrite keeps the count",
       concat({ownNumbers(1, 20), {{5, 99}}}),
       {"VECT", 1, 20, 20, 20}},
      // The edges 1..3 and 18..20 are cleared: the sparse store spans 4..17
      // before 200 widens it.
      {"turning sparse recomputes the bounds",
       concat({ownNumbers(1, 20), removals(1, 3), removals(18, 20), {{200, 7}}}),
       {"HASH", 4, 200, 15, 0}},
      {"sparse removal keeps the bounds",
       {{100, 1}, {200, 2}, {100, 0}, {100, 0}, {150, 0}},
       {"HASH", 100, 200, 1, 0}},
      {"sparse overwrite keeps the count",
       {{100, 1}, {200, 2}, {200, 7}},
       {"HASH", 100, 200, 2, 0}},
      {"sparse stores widen the bounds",
       {{100, 1}, {200, 2}, {50, 3}, {300, 4}},
       {"HASH", 50, 300, 4, 0}},
      {"emptied sparse store stays sparse",
       {{100, 1}, {200, 2}, {100, 0}, {200, 0}, {150, 3}},
       {"HASH", 100, 200, 1, 0}},
      // 0 is removed, so the sparse bounds stay 0..100 while the 38 values
      // at 50..86 and 100 are rebuilt into a dense store spanning 50..100.
      {"turning dense recomputes the bounds",
       concat({{{0, 1}, {100, 1}, {0, 0}}, ownNumbers(50, 87)}),
       {"VECT", 50, 100, 39, 51}},
  };
  return cases;
}

template <typename T> void runTransitionCases() {
  for (const TransitionCase &tc : transitionCases()) {
    SCOPED_TRACE(std::string(typeLabel<T>()) + ": " + tc.name);
    MutableContainer<T> c;
    Model model;
    for (const Step &step : tc.steps)
      apply(c, model, step.index, step.value);
    EXPECT_EQ(tc.expected, shapeOf(c));
    expectMatchesModel(c, model);
  }
}

TEST(MutableContainerTransitions, TableOfCases) {
  runTransitionCases<kvr::node>();
  runTransitionCases<kvr::edge>();
}

// A dense store of 11 indexes with every value removed: the next store sees
// count 0 < 2.75 and builds a sparse store with no entries and the bounds
// 4294967295 and 0, which the stored index then narrows to itself.
TEST(MutableContainerTransitions, EmptiedDenseStoreTurnsSparseThenStores) {
  MutableContainer<kvr::node> c;
  Model model;
  for (const Step &step : concat({ownNumbers(1, 11), removals(1, 11)}))
    apply(c, model, step.index, step.value);
  EXPECT_EQ((Shape{"VECT", 1, 11, 0, 11}), shapeOf(c));

  Peer::compress(c, 1, 11, 0);
  EXPECT_EQ((Shape{"HASH", EMPTY, 0, 0, 0}), shapeOf(c));
  expectMatchesModel(c, model);

  apply(c, model, 5, 9);
  EXPECT_EQ((Shape{"HASH", 5, 5, 1, 0}), shapeOf(c));
  expectMatchesModel(c, model);

  // The same through set() alone, as the program reaches it.
  MutableContainer<kvr::node> d;
  Model dModel;
  for (const Step &step : concat({ownNumbers(1, 11), removals(1, 11), {{5, 9}}}))
    apply(d, dModel, step.index, step.value);
  EXPECT_EQ((Shape{"HASH", 5, 5, 1, 0}), shapeOf(d));
  expectMatchesModel(d, dModel);
}

/// getIds over every index of the range, past both ends and far away,
/// also in place, gives what get gives one index at a time.
void expectBatchMatchesGet(const MutableContainer<kvr::node> &c) {
  std::vector<unsigned int> ids;
  for (unsigned int i = 0; i <= 402; ++i)
    ids.push_back(i);
  ids.insert(ids.end(), {100000u, 4294967294u, 4294967295u, 7u, 7u});
  std::vector<unsigned int> expected;
  for (unsigned int id : ids)
    expected.push_back(c.get(id).id);
  std::vector<unsigned int> out(ids.size());
  c.getIds(ids.data(), out.data(), ids.size());
  EXPECT_EQ(out, expected) << "state " << Peer::state(c);
  c.getIds(ids.data(), ids.data(), ids.size());
  EXPECT_EQ(ids, expected) << "in place, state " << Peer::state(c);
}

// Phases alternate between mostly stores and mostly removals over 400
// indexes, so the density crosses both thresholds many times.
TEST(MutableContainerRandom, MatchesMapModelAcrossBothStates) {
  std::mt19937 rng(0x4b565242u);
  MutableContainer<kvr::node> c;
  Model model;
  int toSparse = 0;
  int toDense = 0;
  std::string previous = Peer::state(c);

  for (int step = 0; step < 20000; ++step) {
    // Storing phases settle near 90% density, removing phases near 10%,
    // on either side of the thresholds at 25% and 37.5%.
    const bool storing = (step / 700) % 2 == 0;
    const unsigned int i = 1u + static_cast<unsigned int>(rng() % 400);
    const bool removal = rng() % 100 < (storing ? 10u : 90u);
    apply(c, model, i, removal ? 0u : 1u + static_cast<unsigned int>(rng() % 1000));

    const std::string now = Peer::state(c);
    if (now != previous) {
      (now == "HASH" ? toSparse : toDense) += 1;
      previous = now;
    }
    if (step % 50 == 0) {
      SCOPED_TRACE("step " + std::to_string(step));
      expectMatchesModel(c, model);
      expectBatchMatchesGet(c);
      if (::testing::Test::HasFailure())
        return;
    }
  }
  expectMatchesModel(c, model);
  EXPECT_GE(toSparse, 10);
  EXPECT_GE(toDense, 10);
}

//===----------------------------------------------------------------------===//
// Impossible state
//===----------------------------------------------------------------------===//

template <typename T> struct Signatures;

template <> struct Signatures<kvr::node> {
  static constexpr const char *get =
      "typename kvr::StoredType<TYPE>::ReturnedConstValue "
      "kvr::MutableContainer<TYPE>::get(unsigned int) const [with TYPE = kvr::node, "
      "typename kvr::StoredType<TYPE>::ReturnedConstValue = kvr::node]";
  static constexpr const char *set =
      "void kvr::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = kvr::node]";
  static constexpr const char *compress = "void kvr::MutableContainer<TYPE>::compress(unsigned "
                                          "int, unsigned int, unsigned int) [with TYPE = kvr::node]";
  static constexpr const char *destructor =
      "kvr::MutableContainer<TYPE>::~MutableContainer() [with TYPE = kvr::node]";
};

template <> struct Signatures<kvr::edge> {
  static constexpr const char *get =
      "typename kvr::StoredType<TYPE>::ReturnedConstValue "
      "kvr::MutableContainer<TYPE>::get(unsigned int) const [with TYPE = kvr::edge, "
      "typename kvr::StoredType<TYPE>::ReturnedConstValue = kvr::edge]";
  static constexpr const char *set =
      "void kvr::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = kvr::edge]";
  static constexpr const char *compress = "void kvr::MutableContainer<TYPE>::compress(unsigned "
                                          "int, unsigned int, unsigned int) [with TYPE = kvr::edge]";
  static constexpr const char *destructor =
      "kvr::MutableContainer<TYPE>::~MutableContainer() [with TYPE = kvr::edge]";
};

std::string faultLine(const char *signature) {
  return std::string(signature) + "unexpected state value (serious bug)\n";
}

/// Sends kvr::error() to a string for its lifetime. A stream buffer that
/// counts pubsync() calls shows that each line is flushed.
class ErrorCapture {
public:
  ErrorCapture() : out_(&buf_), previous_(kvr::setErrorStream(&out_)) {}
  ~ErrorCapture() { kvr::setErrorStream(previous_); }
  std::string text() const { return buf_.str(); }
  int flushes() const { return buf_.syncs; }

private:
  struct SyncCountingBuf : std::stringbuf {
    int syncs = 0;
    int sync() override {
      ++syncs;
      return std::stringbuf::sync();
    }
  };
  SyncCountingBuf buf_;
  std::ostream out_;
  std::ostream *previous_;
};

template <typename T> class MutableContainerFault : public ::testing::Test {};
using HandleTypes = ::testing::Types<kvr::node, kvr::edge>;
TYPED_TEST_SUITE(MutableContainerFault, HandleTypes, );

TYPED_TEST(MutableContainerFault, GetWritesItsLineAndReturnsTheDefault) {
  using S = Signatures<TypeParam>;
  MutableContainer<TypeParam> c;
  c.set(3, TypeParam(7));
  Peer::forceState(c, IMPOSSIBLE_STATE);
  {
    ErrorCapture err;
    EXPECT_EQ(0u, c.get(3).id);
    EXPECT_EQ(faultLine(S::get), err.text());
    EXPECT_EQ(1, err.flushes());
  }
  Peer::forceState(c, VECT);
  EXPECT_EQ(7u, c.get(3).id);
}

// The empty mark is tested before the state, so an empty container answers
// without looking at it.
TYPED_TEST(MutableContainerFault, GetOnAnEmptyContainerWritesNothing) {
  MutableContainer<TypeParam> c;
  Peer::forceState(c, IMPOSSIBLE_STATE);
  {
    ErrorCapture err;
    EXPECT_EQ(0u, c.get(3).id);
    EXPECT_EQ("", err.text());
  }
  Peer::forceState(c, VECT);
}

// A range of 2 indexes keeps compress() quiet, so each set writes one line,
// a store and a removal alike, and neither changes anything.
TYPED_TEST(MutableContainerFault, SetWritesItsLineAndStoresNothing) {
  using S = Signatures<TypeParam>;
  MutableContainer<TypeParam> c;
  c.set(3, TypeParam(7));
  Peer::forceState(c, IMPOSSIBLE_STATE);
  {
    ErrorCapture err;
    c.set(4, TypeParam(9));
    c.set(3, TypeParam(0));
    EXPECT_EQ(faultLine(S::set) + faultLine(S::set), err.text());
    EXPECT_EQ(2, err.flushes());
  }
  Peer::forceState(c, VECT);
  EXPECT_EQ((Shape{"VECT", 3, 3, 1, 1}), shapeOf(c));
  expectMatchesModel(c, Model{{3, 7}});
}

// compress(3, 50, 1) covers 48 indexes and reaches the state test: its line
// comes first, then set's own.
TYPED_TEST(MutableContainerFault, CompressWritesItsLineAndChangesNothing) {
  using S = Signatures<TypeParam>;
  MutableContainer<TypeParam> c;
  c.set(3, TypeParam(7));
  Peer::forceState(c, IMPOSSIBLE_STATE);
  {
    ErrorCapture err;
    c.set(50, TypeParam(9));
    EXPECT_EQ(faultLine(S::compress) + faultLine(S::set), err.text());
  }
  Peer::forceState(c, VECT);
  EXPECT_EQ((Shape{"VECT", 3, 3, 1, 1}), shapeOf(c));
  expectMatchesModel(c, Model{{3, 7}});
}

// The destructor releases nothing itself; the owning members still free
// whichever store is held (a sanitizer build would report a leak otherwise).
TYPED_TEST(MutableContainerFault, DestructorWritesItsLine) {
  using S = Signatures<TypeParam>;
  const std::vector<Steps> fillings = {{{3, 7}}, {{100, 1}, {200, 2}}};
  for (const Steps &filling : fillings) {
    auto c = std::make_unique<MutableContainer<TypeParam>>();
    for (const Step &step : filling)
      c->set(step.index, TypeParam(step.value));
    SCOPED_TRACE("damaged " + Peer::state(*c) + " container");
    Peer::forceState(*c, IMPOSSIBLE_STATE);
    ErrorCapture err;
    c.reset();
    EXPECT_EQ(faultLine(S::destructor), err.text());
  }
}

} // namespace
