//===- HugePages.h - big vectors on transparent huge pages ------*- C++ -*-===//
//
// The first touch of fresh memory costs a page fault per 4 KB page: the 80
// MB of 10M edge ends are 20,000 faults, which take about as long as
// copying the edges themselves. Asking for transparent huge pages turns
// that into some 40 faults of 2 MB. Only advice: where the system gives no
// huge pages on request, nothing changes.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_HUGEPAGES_H
#define KVR_HUGEPAGES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

namespace kvr {

/// Asks for transparent huge pages for the `bytes` bytes at `p`, fresh
/// memory not yet touched, where they span at least one. madvise wants a
/// page-aligned start; the partial page before it is left as it is.
inline void adviseHugePages(const void *p, std::size_t bytes) {
  constexpr std::uintptr_t PAGE = 4096;
  constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
  if (p == nullptr || bytes < HUGE_PAGE)
    return;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + PAGE - 1) & ~(PAGE - 1);
  const std::uintptr_t end = begin + bytes;
  if (first < end)
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

/// Reserves room for `count` elements in `v`, on huge pages where the room
/// spans at least one. An empty vector gets exactly that room; one that has
/// room already grows at least twofold, so that growing step by step stays
/// linear. The advice covers the room past the elements.
template <typename T, typename A> void reserveOnHugePages(std::vector<T, A> &v, std::size_t count) {
  if (count <= v.capacity())
    return;
  const std::size_t room = v.capacity() == 0 ? count : std::max(count, 2 * v.capacity());
  v.reserve(room);
  adviseHugePages(v.data() + v.size(), (room - v.size()) * sizeof(T));
}

} // namespace kvr

#endif // KVR_HUGEPAGES_H
