//===- MutableContainer.h - id-indexed values, dense or sparse --*- C++ -*-===//
//
// MutableContainer<TYPE> maps an unsigned 32-bit index to a value; every index
// that holds nothing reads as one shared default. It keeps its values in one
// of two stores and switches by itself as the density of non-default values
// changes:
//
//   VECT  a std::deque with one slot per index from minIndex to maxIndex,
//         gaps holding the default;
//   HASH  an unordered_map holding only the non-default indexes.
//
// Before each non-default store, compress() looks at the range r = max - min
// + 1 that the store will cover and the count n of non-default values before
// it: VECT turns HASH when n < r / 4, HASH turns VECT when n > 1.5 * r / 4
// (three eighths of r). Between the two it keeps its state, so a container
// does not flip back and forth. Ranges of fewer than 11 indexes never switch.
// Example: values at 100 and then at 200 give r = 101, r / 4 = 25.25, and
// n = 1 < 25.25, so the container turns HASH before storing 200.
//
// 4294967295 in minIndex and maxIndex marks "nothing stored"; it is not a
// usable index.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_MUTABLECONTAINER_H
#define KVR_MUTABLECONTAINER_H

#include "Error.h"
#include "StoredType.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>

namespace kvr {

template <typename TYPE> class MutableContainer {
  friend class MutableContainerTestPeer;

public:
  MutableContainer();
  ~MutableContainer();

  /// Gives index `i` the value `value`; the default removes what `i` held.
  /// Precondition: i != 4294967295.
  void set(unsigned int i, const TYPE &value);
  /// The value of index `i`; the default for an index that holds nothing.
  typename StoredType<TYPE>::ReturnedConstValue get(unsigned int i) const;
  /// out[k] = get(ids[k]).id for every k < n: what n calls of get() give,
  /// with the store's state and bounds read once. `ids` and `out` may be
  /// the same array.
  void getIds(const unsigned int *ids, unsigned int *out, std::size_t n) const;

private:
  MutableContainer(const MutableContainer &);
  MutableContainer &operator=(const MutableContainer &);

  typedef typename StoredType<TYPE>::Value Value;
  // The fixed underlying type makes every value the field can hold a valid
  // State, so the checks for a value that is neither VECT nor HASH test a
  // defined value instead of being optimised away.
  enum State : int { VECT = 0, HASH = 1 };

  // minIndex and maxIndex of a container that holds nothing.
  static constexpr unsigned int EMPTY_MARK = 4294967295u;

  /// get() past the dense store's fast path: a container holding nothing,
  /// an index outside the dense range, the sparse store, a damaged state.
  typename StoredType<TYPE>::ReturnedConstValue getOutsideDense(unsigned int i) const;
  void vectset(unsigned int i, Value value);
  void compress(unsigned int min, unsigned int max, unsigned int nbElements);
  void vecttohash();
  void hashtovect();
  /// Writes the diagnostic line for a state that is neither VECT nor HASH:
  /// `signature` (the operation as the line names it), its template
  /// arguments, then the message.
  static void reportUnexpectedState(const char *signature,
                                    bool namesReturnedType);

  // Invariants:
  // - VECT: vData non-null, hData null. With minIndex at the empty mark,
  //   maxIndex is too and vData is empty; otherwise vData has exactly
  //   maxIndex - minIndex + 1 slots, any of which may hold the default.
  // - HASH: hData non-null, vData null, no entry holds the default, every key
  //   lies in [minIndex, maxIndex]; the bounds only widen until the next
  //   conversion recomputes them. Built from a dense store without any
  //   non-default slot, it has no entries and the bounds 4294967295 and 0.
  // - elementInserted is the number of indexes holding a non-default value.
  std::unique_ptr<std::deque<Value>> vData;                       // VECT only
  std::unique_ptr<std::unordered_map<unsigned int, Value>> hData; // HASH only
  unsigned int minIndex;
  unsigned int maxIndex;
  Value defaultValue;
  State state;
  unsigned int elementInserted;
  double ratio;     // density threshold of compress(), 0.25
  bool compressing; // true only while set() is inside its call of compress()
};

} // namespace kvr

#include "cxx/MutableContainer.cxx"

#endif // KVR_MUTABLECONTAINER_H
