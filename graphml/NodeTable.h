//===- NodeTable.h - GraphML node ids to host nodes -------------*- C++ -*-===//
//
// Every edge end is looked up by its node id, so this lookup is the
// reader's hottest path: an open-addressing table whose slots hold short ids
// themselves, so finding one reads one cache line instead of chasing a
// bucket list to a heap node. Longer ids live in a side list.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_NODETABLE_H
#define KVRB_GRAPHML_NODETABLE_H

#include "Handles.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace gml {

class NodeTable {
public:
  struct Entry {
    kvr::node n;
    std::uint32_t graph; // the graph declaring the node, by the reader's count
  };

  /// The entry of `id`; null when no node has it.
  const Entry *find(std::string_view id) const {
    if (slots_.empty())
      return nullptr;
    std::uint64_t h = hash(id);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot &s = slots_[i];
      if (s.hash == 0)
        return nullptr;
      if (s.hash == h && key(s) == id)
        return &s.entry;
    }
  }

  /// Starts loading the slot where a search for `id` begins, so that a
  /// find() a little later does not wait for memory.
  void prefetch(std::string_view id) const {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[hash(id) & mask_]);
  }

  /// Adds `id`; false, changing nothing, when it is there already.
  bool insert(std::string_view id, const Entry &entry) {
    // Half full at most, so probe runs stay short.
    if ((size_ + 1) * 2 > slots_.size())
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

  static std::uint64_t hash(std::string_view id) {
    std::uint64_t h = std::hash<std::string_view>()(id);
    return h == 0 ? 1 : h;
  }
  std::string_view key(const Slot &s) const {
    if (s.length != LONG)
      return std::string_view(s.text, s.length);
    std::uint32_t at = 0;
    std::memcpy(&at, s.text, sizeof at);
    return long_[at];
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    mask_ = slots_.size() - 1;
    for (const Slot &s : old) {
      if (s.hash == 0)
        continue;
      std::size_t i = s.hash & mask_;
      while (slots_[i].hash != 0)
        i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_; // a power of two of them, or none
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<std::string> long_; // ids longer than INLINE
};

} // namespace gml
} // namespace kvrb

#endif // KVRB_GRAPHML_NODETABLE_H
