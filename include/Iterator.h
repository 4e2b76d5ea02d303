//===- Iterator.h - the host's iterator interface ---------------*- C++ -*-===//
//
// Every host operation that returns an Iterator hands over a new one: the
// caller walks it with hasNext() and next(), or a batch at a time with
// nextBatch(), and deletes it afterwards (normally by holding it in a
// std::unique_ptr). An iterator borrows the container it walks; the
// container must not change while it is alive.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_ITERATOR_H
#define KVR_ITERATOR_H

#include <algorithm>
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
  /// Moves the next elements into `out`, as many hasNext() and next() calls
  /// would yield them, `max` of them or all that are left when fewer are:
  /// returns how many, 0 at the end. One virtual call per batch instead of
  /// two per element; the host's own iterators walk their storage in a
  /// tight loop. Example: 2500 elements come as 1000, 1000, 500, then 0.
  virtual std::size_t nextBatch(T *out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && hasNext())
      out[n++] = next();
    return n;
  }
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
  std::size_t nextBatch(T *out, std::size_t max) override {
    const std::size_t n = std::min(max, items_.size() - pos_);
    std::copy(items_.begin() + static_cast<std::ptrdiff_t>(pos_),
              items_.begin() + static_cast<std::ptrdiff_t>(pos_ + n), out);
    pos_ += n;
    return n;
  }

private:
  std::vector<T> items_;
  std::size_t pos_ = 0;
};

} // namespace kvr

#endif // KVR_ITERATOR_H
