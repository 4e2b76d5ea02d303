//===- NodeTable.h - GraphML node ids to host nodes -------------*- C++ -*-===//
//
// Every edge end is looked up by its node id, so this lookup is the
// reader's hottest path: an open-addressing table whose slots hold short ids
// themselves, so finding one reads one cache line instead of chasing a
// bucket list to a heap node. Longer ids live in a side list. A large table
// asks for huge pages: edge ends hit it at random, and with 4 KiB pages
// nearly every lookup would also miss the TLB.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_NODETABLE_H
#define KVRB_GRAPHML_NODETABLE_H

#include "Handles.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kvrb {
namespace gml {

class NodeTable {
public:
  struct Entry {
    kvr::node n;
    std::uint32_t graph; // the graph declaring the node, by the reader's count
  };

  /// What find() and prefetch() search `id` by; worked out once for both.
  static std::uint64_t hash(std::string_view id) {
    std::uint64_t h = std::hash<std::string_view>()(id);
    return h == 0 ? 1 : h;
  }

  /// The entry of `id`, whose hash() is `h`; null when no node has it.
  const Entry *find(std::string_view id, std::uint64_t h) const {
    assert(h == hash(id) && "h is the hash of id");
    if (capacity_ == 0)
      return nullptr;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot &s = slots_[i];
      if (s.hash == 0)
        return nullptr;
      if (s.hash == h && key(s) == id)
        return &s.entry;
    }
  }
  const Entry *find(std::string_view id) const { return find(id, hash(id)); }

  /// Starts loading the slot where a search by the hash `h` begins, so
  /// that a find() a little later does not wait for memory.
  void prefetch(std::uint64_t h) const {
    if (capacity_ != 0)
      __builtin_prefetch(&slots_[h & mask_]);
  }

  /// Adds `id`; false, changing nothing, when it is there already.
  bool insert(std::string_view id, const Entry &entry) {
    // Half full at most, so probe runs stay short.
    if ((size_ + 1) * 2 > capacity_)
      grow();
    std::uint64_t h = hash(id);
    std::size_t i = h & mask_;
    for (; slots_[i].hash != 0; i = (i + 1) & mask_)
      if (slots_[i].hash == h && key(slots_[i]) == id)
        return false;
    Slot &s = slots_[i];
    s.hash = h;
    s.entry = entry;
    if (id.size() <= INLINE) {
      s.length = static_cast<std::uint8_t>(id.size());
      std::memcpy(s.text, id.data(), id.size());
    } else {
      s.length = LONG;
      std::uint32_t at = static_cast<std::uint32_t>(long_.size());
      std::memcpy(s.text, &at, sizeof at);
      long_.emplace_back(id);
    }
    ++size_;
    return true;
  }

  std::size_t size() const { return size_; }

private:
  // 32 bytes a slot: hash 8, entry 8, length 1, text 15 (igraph's "n199999"
  // and networkx's "199999" fit).
  static constexpr std::size_t INLINE = 15;
  static constexpr std::uint8_t LONG = 255;
  struct Slot {
    std::uint64_t hash = 0; // 0: empty
    Entry entry{};
    std::uint8_t length = 0;
    char text[INLINE] = {}; // the id, or with LONG its index in long_
  };

  std::string_view key(const Slot &s) const {
    if (s.length != LONG)
      return std::string_view(s.text, s.length);
    std::uint32_t at = 0;
    std::memcpy(&at, s.text, sizeof at);
    return long_[at];
  }
  static_assert(std::is_trivially_destructible_v<Slot>, "slots are freed without destructors");

  /// Frees what allocate() gave.
  struct Free {
    void operator()(Slot *p) const { std::free(p); }
  };
  using Slots = std::unique_ptr<Slot[], Free>;

  /// `n` empty slots; from 2 MiB on aligned to huge pages and marked for
  /// them (65,536 slots of 32 bytes: a table for 32,768 nodes and more).
  static Slots allocate(std::size_t n) {
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    std::size_t bytes = n * sizeof(Slot);
    bool huge = bytes >= HUGE_PAGE;
    void *p = huge ? std::aligned_alloc(HUGE_PAGE, bytes) : std::malloc(bytes);
    if (p == nullptr)
      throw std::bad_alloc();
    if (huge)
      madvise(p, bytes, MADV_HUGEPAGE); // a hint: without it the table only runs slower
    Slot *slots = static_cast<Slot *>(p);
    for (std::size_t i = 0; i < n; ++i)
      new (&slots[i]) Slot();
    return Slots(slots);
  }

  void grow() {
    Slots old = std::move(slots_);
    std::size_t oldCapacity = capacity_;
    capacity_ = oldCapacity == 0 ? 1024 : oldCapacity * 2;
    slots_ = allocate(capacity_);
    mask_ = capacity_ - 1;
    for (std::size_t o = 0; o < oldCapacity; ++o) {
      const Slot &s = old[o];
      if (s.hash == 0)
        continue;
      std::size_t i = s.hash & mask_;
      while (slots_[i].hash != 0)
        i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  Slots slots_;              // capacity_ of them
  std::size_t capacity_ = 0; // a power of two, or none
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<std::string> long_; // ids longer than INLINE
};

} // namespace gml
} // namespace kvrb

#endif // KVRB_GRAPHML_NODETABLE_H
