//===- Iterator.h - the host's iterator interface ---------------*- C++ -*-===//
//
// Every host operation that returns an Iterator hands over a new one: the
// caller walks it with hasNext() and next() and deletes it afterwards
// (normally by holding it in a std::unique_ptr). An iterator borrows the
// container it walks; the container must not change while it is alive.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_ITERATOR_H
#define KVR_ITERATOR_H

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace kvr {

template <typename T> class Iterator {
public:
  virtual ~Iterator() = default;
  virtual bool hasNext() = 0;
  /// Precondition: hasNext() is true.
  virtual T next() = 0;
};

/// An iterator that owns a copy of its elements; for small lists.
template <typename T> class VectorIterator final : public Iterator<T> {
public:
  explicit VectorIterator(std::vector<T> items) : items_(std::move(items)) {}
  bool hasNext() override { return pos_ < items_.size(); }
  T next() override {
    assert(pos_ < items_.size() && "next() past the end");
    return items_[pos_++];
  }

private:
  std::vector<T> items_;
  std::size_t pos_ = 0;
};

} // namespace kvr

#endif // KVR_ITERATOR_H
