//===- kvrb/NodeCells.h - each node's text, for writers naming edge ends -*- C++ -*-===//
//
// A writer of many edges names each end by its node's text (a table's id
// cell, an edge list's word). Kept by host id in a 16-byte slot where it
// fits (a name or a number does), an end costs one cache line instead of a
// string and then its bytes; a longer text lies in one buffer beside.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_NODECELLS_H
#define KVRB_NODECELLS_H

#include "Handles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {

class NodeCells {
public:
  /// Room for the nodes with ids below `bound`, each text empty.
  void assign(unsigned int bound) { slots_.assign(bound, Slot()); }
  unsigned int bound() const { return static_cast<unsigned int>(slots_.size()); }
  /// Gives node `n` (an id below the bound) its text.
  void set(kvr::node n, std::string_view text);
  /// The text of `n`; valid until set() is called again.
  std::string_view operator[](kvr::node n) const;
  /// Starts loading the slot of `n`, a few rows before it is read.
  void prefetch(kvr::node n) const { __builtin_prefetch(&slots_[n.id]); }
  /// The first k < count whose node's text an earlier nodes[j] has; count
  /// when the texts differ. By sorting their hashes: no table that each
  /// node would reach by a cache miss.
  std::size_t firstRepeat(const kvr::node *nodes, std::size_t count) const;

private:
  struct Slot {
    static constexpr std::size_t INLINE = 15;
    /// size: bytes hold the offset (8 bytes) and size (4) in long_.
    static constexpr std::uint8_t ELSEWHERE = 255;
    std::uint8_t size = 0; // up to INLINE, or ELSEWHERE
    char bytes[INLINE] = {};
  };
  static_assert(sizeof(Slot) == 16, "four slots a cache line");

  std::vector<Slot> slots_; // by host id
  std::string long_;        // the texts longer than Slot::INLINE, one after another
};

} // namespace kvrb

#endif // KVRB_NODECELLS_H
