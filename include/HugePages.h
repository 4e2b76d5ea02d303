//===- HugePages.h - big vectors on transparent huge pages ------*- C++ -*-===//
//
// The first touch of fresh memory costs a page fault per 4 KB page: the 80
// MB of 10M edge ends are 20,000 faults, about 100 ms, as long as copying
// the edges themselves. Asking for transparent huge pages turns that into
// some 40 faults of 2 MB (about 20 ms). Only advice: where the system gives
// no huge pages on request, nothing changes.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_HUGEPAGES_H
#define KVR_HUGEPAGES_H

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

namespace kvr {

/// Reserves room for `count` elements in `v`, which must be empty, on huge
/// pages when that room spans at least one.
template <typename T> void reserveOnHugePages(std::vector<T> &v, std::size_t count) {
  constexpr std::uintptr_t PAGE = 4096;
  constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
  v.reserve(count);
  if (count * sizeof(T) < HUGE_PAGE)
    return;
  // madvise wants a page-aligned start; the allocation's own first partial
  // page is left as it is.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t first = (begin + PAGE - 1) & ~(PAGE - 1);
  ::madvise(reinterpret_cast<void *>(first), begin + count * sizeof(T) - first, MADV_HUGEPAGE);
}

} // namespace kvr

#endif // KVR_HUGEPAGES_H
