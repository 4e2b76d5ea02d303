//===- MutableContainer.cxx - template bodies of MutableContainer -*- C++ -*-===//
//
// Included at the end of MutableContainer.h. Both stores and the conversions
// between them live here; the header explains when the container switches.
//
// set, get and their helpers on the way are declared inline: the export
// calls them once per element, and in a shared object a template function
// that is not inline may be interposed, so the compiler calls it through the
// PLT instead of inlining it.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_MUTABLECONTAINER_CXX
#define KVR_MUTABLECONTAINER_CXX

#include <algorithm>
#include <cassert>
#include <ostream>

namespace kvr {

template <typename TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vData(new std::deque<Value>()), minIndex(EMPTY_MARK),
      maxIndex(EMPTY_MARK), defaultValue(StoredType<TYPE>::defaultValue()),
      state(VECT), elementInserted(0), ratio(0.25), compressing(false) {}

template <typename TYPE> MutableContainer<TYPE>::~MutableContainer() {
  switch (state) {
  case VECT:
    vData.reset();
    break;
  case HASH:
    hData.reset();
    break;
  default:
    // Whatever store is still held goes with the members themselves, so even
    // a damaged container does not leak.
    reportUnexpectedState("kvr::MutableContainer<TYPE>::~MutableContainer()",
                          false);
    break;
  }
}

//===----------------------------------------------------------------------===//
// set and get
//===----------------------------------------------------------------------===//

template <typename TYPE>
inline void MutableContainer<TYPE>::set(unsigned int i, const TYPE &value) {
  assert(i != EMPTY_MARK && "4294967295 marks an empty container");
  const bool removal = StoredType<TYPE>::equal(defaultValue, value);

  // The renumbering's every store: the next index up of a dense store that
  // is dense enough to stay so. compress() would leave the store as it is
  // (the same test as its own), so it is not asked.
  if (state == VECT && !removal && maxIndex != EMPTY_MARK && i == maxIndex + 1 &&
      !(elementInserted < (static_cast<double>(i - minIndex) + 1.0) * ratio)) {
    vectset(i, value);
    return;
  }

  // compress() sees the count before this store and a range that already
  // includes i, and the value then goes into whichever store it left live.
  if (!compressing && !removal) {
    // Clears the flag on every way out, so a failed allocation inside a
    // conversion does not switch compress() off for good.
    struct CompressingScope {
      bool &flag;
      explicit CompressingScope(bool &f) : flag(f) { flag = true; }
      ~CompressingScope() { flag = false; }
    } scope(compressing);
    compress(std::min(i, minIndex), std::max(i, maxIndex), elementInserted);
  }

  switch (state) {
  case VECT:
    if (!removal) {
      vectset(i, value);
    } else if (maxIndex != EMPTY_MARK && minIndex <= i && i <= maxIndex) {
      // The dense store keeps its size: a removal only clears the slot.
      Value &slot = (*vData)[i - minIndex];
      if (!StoredType<TYPE>::equal(defaultValue, slot)) {
        slot = defaultValue;
        --elementInserted;
      }
    }
    break;
  case HASH:
    if (removal) {
      // The bounds stay where they are; only a conversion recomputes them.
      elementInserted -= static_cast<unsigned int>(hData->erase(i));
    } else {
      if (hData->insert_or_assign(i, value).second)
        ++elementInserted;
      maxIndex = std::max(maxIndex, i);
      minIndex = std::min(minIndex, i);
    }
    break;
  default:
    reportUnexpectedState(
        "void kvr::MutableContainer<TYPE>::set(unsigned int, const TYPE&)",
        false);
    break;
  }
}

template <typename TYPE>
inline typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::get(unsigned int i) const {
  // The dense store first: the export reads it for every element it writes.
  // With minIndex <= maxIndex, the unsigned i - minIndex is within the range
  // exactly when minIndex <= i <= maxIndex.
  if (state == VECT && maxIndex != EMPTY_MARK)
    return i - minIndex <= maxIndex - minIndex ? (*vData)[i - minIndex] : defaultValue;
  return getOutsideDense(i);
}

template <typename TYPE>
inline void MutableContainer<TYPE>::getIds(const unsigned int *ids, unsigned int *out,
                                           std::size_t n) const {
  if (state != VECT || maxIndex == EMPTY_MARK) {
    for (std::size_t k = 0; k < n; ++k)
      out[k] = getOutsideDense(ids[k]).id;
    return;
  }
  // Copies in locals: a store into `out` may alias the members, which the
  // compiler would otherwise read again for every index.
  const unsigned int first = minIndex;
  const unsigned int span = maxIndex - minIndex;
  const unsigned int fallback = defaultValue.id;
  const typename std::deque<Value>::const_iterator begin = vData->cbegin();
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned int offset = ids[k] - first;
    out[k] = offset <= span ? begin[offset].id : fallback;
  }
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::getOutsideDense(unsigned int i) const {
  if (maxIndex == EMPTY_MARK)
    return defaultValue;

  switch (state) {
  case VECT:
    return defaultValue;
  case HASH: {
    const auto it = hData->find(i);
    return it == hData->end() ? defaultValue : it->second;
  }
  default:
    reportUnexpectedState("typename kvr::StoredType<TYPE>::ReturnedConstValue "
                          "kvr::MutableContainer<TYPE>::get(unsigned int) const",
                          true);
    return defaultValue;
  }
}

//===----------------------------------------------------------------------===//
// Dense store
//===----------------------------------------------------------------------===//

template <typename TYPE>
inline void MutableContainer<TYPE>::vectset(unsigned int i, Value value) {
  if (minIndex == EMPTY_MARK) {
    minIndex = maxIndex = i;
    vData->push_back(value);
    ++elementInserted;
    return;
  }

  // The next index up, the renumbering's every store: the new slot takes
  // the value at once instead of the default that would be overwritten.
  if (i == maxIndex + 1) {
    vData->push_back(value);
    ++maxIndex;
    ++elementInserted;
    return;
  }

  // Grows one default slot at a time; each bound moves only after its slot
  // exists, so a failed allocation leaves the slot count matching the bounds.
  while (i > maxIndex) {
    vData->push_back(defaultValue);
    ++maxIndex;
  }
  while (i < minIndex) {
    vData->push_front(defaultValue);
    --minIndex;
  }

  Value &slot = (*vData)[i - minIndex];
  const Value val = slot;
  slot = value;
  if (StoredType<TYPE>::equal(defaultValue, val))
    ++elementInserted;
}

//===----------------------------------------------------------------------===//
// Choosing and converting the store
//===----------------------------------------------------------------------===//

template <typename TYPE>
inline void MutableContainer<TYPE>::compress(unsigned int min, unsigned int max,
                                      unsigned int nbElements) {
  if (max == EMPTY_MARK || max - min < 10)
    return;

  // Example: min 100, max 200 gives 101 indexes and limitValue 25.25; VECT
  // turns HASH below 25.25 values, HASH turns VECT above 37.875. Computed in
  // double so that a range of 2^32 - 1 indexes cannot wrap.
  const double limitValue =
      (static_cast<double>(max - min) + 1.0) * ratio;

  switch (state) {
  case VECT:
    if (nbElements < limitValue)
      vecttohash();
    break;
  case HASH:
    if (nbElements > limitValue * 1.5)
      hashtovect();
    break;
  default:
    reportUnexpectedState("void kvr::MutableContainer<TYPE>::compress(unsigned "
                          "int, unsigned int, unsigned int)",
                          false);
    break;
  }
}

template <typename TYPE> void MutableContainer<TYPE>::vecttohash() {
  // Built aside and swapped in at the end, so a failed allocation leaves the
  // dense store and the counts as they were.
  std::unique_ptr<std::unordered_map<unsigned int, Value>> sparse(
      new std::unordered_map<unsigned int, Value>(elementInserted));
  unsigned int newMaxIndex = 0;
  unsigned int newMinIndex = EMPTY_MARK;
  unsigned int count = 0;

  for (std::size_t k = 0; k < vData->size(); ++k) {
    const Value &slot = (*vData)[k];
    if (StoredType<TYPE>::equal(defaultValue, slot))
      continue;
    const unsigned int i = minIndex + static_cast<unsigned int>(k);
    sparse->emplace(i, slot);
    newMinIndex = std::min(newMinIndex, i);
    newMaxIndex = std::max(newMaxIndex, i);
    ++count;
  }

  hData = std::move(sparse);
  vData.reset();
  maxIndex = newMaxIndex;
  minIndex = newMinIndex;
  elementInserted = count;
  state = HASH;
}

template <typename TYPE> void MutableContainer<TYPE>::hashtovect() {
  // A new empty container grows the dense store through vectset, entry by
  // entry in the map's order (the result does not depend on it), and is
  // moved in only once complete: a failed allocation leaves this one intact.
  MutableContainer dense;
  for (const auto &entry : *hData)
    if (!StoredType<TYPE>::equal(defaultValue, entry.second))
      dense.vectset(entry.first, entry.second);

  vData = std::move(dense.vData);
  minIndex = dense.minIndex;
  maxIndex = dense.maxIndex;
  elementInserted = dense.elementInserted;
  state = VECT;
  hData.reset();
}

//===----------------------------------------------------------------------===//
// Diagnostics
//===----------------------------------------------------------------------===//

template <typename TYPE>
void MutableContainer<TYPE>::reportUnexpectedState(const char *signature,
                                                   bool namesReturnedType) {
  // The template arguments are spelled out from the type's name rather than
  // taken from the compiler's function name, so that every compiler writes
  // the same line. ReturnedConstValue is the handle type itself.
  const char *typeName = StoredType<TYPE>::typeName();
  std::ostream &os = error();
  os << signature << " [with TYPE = " << typeName;
  if (namesReturnedType)
    os << ", typename kvr::StoredType<TYPE>::ReturnedConstValue = " << typeName;
  os << "]unexpected state value (serious bug)" << std::endl;
}

} // namespace kvr

#endif // KVR_MUTABLECONTAINER_CXX
