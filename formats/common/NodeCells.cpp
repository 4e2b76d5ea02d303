//===- NodeCells.cpp - each node's text, for writers naming edge ends -----===//
#include "kvrb/NodeCells.h"

#include "kvrb/NodeIds.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace kvrb {

// Short texts lie in the slot itself; longer ones are appended to `long_`, with offset and length
// in the slot. Setting a node again leaves its former long text in `long_`, unused.
void NodeCells::set(kvr::node n, std::string_view text) {
  assert(n.id < slots_.size() && "a node below the bound");
  Slot &s = slots_[n.id];
  if (text.size() <= Slot::INLINE) {
    s.size = static_cast<std::uint8_t>(text.size());
    std::memcpy(s.bytes, text.data(), text.size());
    return;
  }
  s.size = Slot::ELSEWHERE;
  const std::uint64_t at = long_.size();
  const std::uint32_t size = static_cast<std::uint32_t>(text.size());
  // Copied bytewise, as the slot's char array promises no alignment for a 64-bit number.
  std::memcpy(s.bytes, &at, sizeof at);
  std::memcpy(s.bytes + sizeof at, &size, sizeof size);
  long_ += text;
}

// The view points into the slot or into `long_`, so a later set() may invalidate it.
std::string_view NodeCells::operator[](kvr::node n) const {
  const Slot &s = slots_[n.id];
  if (s.size != Slot::ELSEWHERE)
    return std::string_view(s.bytes, s.size);
  std::uint64_t at;
  std::uint32_t size;
  std::memcpy(&at, s.bytes, sizeof at);
  std::memcpy(&size, s.bytes + sizeof at, sizeof size);
  return std::string_view(long_).substr(at, size);
}

// Gives the smallest index whose text occurred at an earlier index, or `count` if there is none:
// texts a, b, b, a give 2. Sorting pairs of hash and index brings candidates together, so just
// texts of equal hash are compared.
std::size_t NodeCells::firstRepeat(const kvr::node *nodes, std::size_t count) const {
  std::vector<std::pair<std::uint64_t, std::size_t>> byHash(count);
  for (std::size_t k = 0; k < count; ++k)
    byHash[k] = {NodeIds::hash((*this)[nodes[k]]), k};
  std::sort(byHash.begin(), byHash.end());
  std::size_t first = count;
  for (std::size_t run = 0, end; run < byHash.size(); run = end) {
    for (end = run + 1; end < byHash.size() && byHash[end].first == byHash[run].first; ++end)
      ;
    // Within a run of one hash, in the nodes' order: one equal to a node
    // before it repeats it.
    for (std::size_t k = run + 1; k < end; ++k)
      for (std::size_t j = run; j < k; ++j)
        if ((*this)[nodes[byHash[k].second]] == (*this)[nodes[byHash[j].second]]) {
          // Runs come in hash order, not node order, so the minimum over all of them is needed.
          first = std::min(first, byHash[k].second);
          break;
        }
  }
  return first;
}

} // namespace kvrb
