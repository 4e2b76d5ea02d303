//===- kvrb/Numbering.h - how files name nodes and edges --------*- C++ -*-===//
//
// Files name a node or an edge by its position: its place in the root
// graph's iteration, 0, 1, 2, ... A handle that the root does not hold (the
// invalid handle, or an element deleted since it was stored in a value) has
// no position. Every format says so in its own way:
//
//   .kvrb    the plugin writes 0, which its index container answers for an
//            id it did not number; reading, a 0 where the file has no
//            element of that kind can only be such a handle;
//   GraphML  NO_POSITION itself, as a number.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CONVENTIONS_NUMBERING_H
#define KVRB_CONVENTIONS_NUMBERING_H

#include "Handles.h"

#include <cstdint>

namespace kvrb {

/// The position of a handle that the root does not hold.
constexpr std::uint32_t NO_POSITION = kvr::INVALID_ID;

/// What the plugin writes in a .kvrb file for a handle without a position.
constexpr std::uint32_t KVRB_UNNUMBERED = 0;

/// The position that the .kvrb file index `index` stands for among the
/// file's `count` elements of its kind, in `position`: the index below the
/// count; NO_POSITION for NO_POSITION, and for the 0 of a file without such
/// elements. False for any other index, which names no element.
inline bool positionOfKvrbIndex(std::uint32_t index, std::uint32_t count, std::uint32_t &position) {
  if (index < count || index == NO_POSITION) {
    position = index;
    return true;
  }
  if (index == KVRB_UNNUMBERED) {
    position = NO_POSITION;
    return true;
  }
  return false;
}

/// Whether a handle at `position` among `count` elements of its kind comes
/// back from a .kvrb file as itself: an element does; a handle without a
/// position only where there are no elements, since it is written as the
/// index of the first.
inline bool keptByKvrb(std::uint32_t position, std::uint32_t count) {
  std::uint32_t back = 0;
  return positionOfKvrbIndex(position < count ? position : KVRB_UNNUMBERED, count, back) && back == position;
}

} // namespace kvrb

#endif // KVRB_CONVENTIONS_NUMBERING_H
