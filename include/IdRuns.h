//===- IdRuns.h - runs of consecutive element ids ---------------*- C++ -*-===//
//
// A set of element ids kept as runs: 5 6 7 9 is (5, 3) (9, 1). Each
// operation here is the one way the host layer and its users build, join
// and take apart such lists; a run ends past the 32 bits of an id only in
// 64-bit arithmetic, so a run up to the highest id never wraps to id 0.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_IDRUNS_H
#define KVR_IDRUNS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvr {

/// A run of consecutive element ids: first, first + 1, ..., first + count - 1.
struct IdRun {
  unsigned int first;
  unsigned int count;
};

/// One past the last id of `r`.
inline std::uint64_t runEnd(const IdRun &r) { return std::uint64_t(r.first) + r.count; }

/// Adds `id` to the n runs at `runs`, which has room for one more, extending
/// the last one when id follows it; returns the new number of runs.
inline std::uint32_t addToRuns(IdRun *runs, std::uint32_t n, unsigned int id) {
  if (n != 0 && runEnd(runs[n - 1]) == id) {
    ++runs[n - 1].count;
    return n;
  }
  runs[n] = IdRun{id, 1};
  return n + 1;
}

/// Adds `id` to the list of runs that starts at runs[from] and ends the
/// vector, as addToRuns does; the runs before `from` (another list held in
/// the same vector) never grow.
inline void addToRuns(std::vector<IdRun> &runs, std::size_t from, unsigned int id) {
  if (runs.size() > from && runEnd(runs.back()) == id)
    ++runs.back().count;
  else
    runs.push_back(IdRun{id, 1});
}

/// Sorts `runs` by first id and joins the runs that touch or overlap, so
/// that each id is in one run and the runs ascend with gaps between them.
/// Example: (5, 2) (0, 3) (3, 1) (6, 4) gives (0, 4) (5, 5).
inline void joinRuns(std::vector<IdRun> &runs) {
  std::sort(runs.begin(), runs.end(), [](const IdRun &a, const IdRun &b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (const IdRun &r : runs) {
    if (kept != 0 && r.first <= runEnd(runs[kept - 1])) {
      IdRun &last = runs[kept - 1];
      last.count = static_cast<unsigned int>(std::max(runEnd(r), runEnd(last)) - last.first);
    } else {
      runs[kept++] = r;
    }
  }
  runs.resize(kept);
}

/// Calls take(from, to) for each stretch [from, to) of ids of
/// runs[0, n) that none of less[0, m) holds, in order. Both lists ascend
/// by first id; `less` may overlap itself. One sweep over both.
/// Example: (0, 10) less (2, 3) (4, 2) gives [0, 2) and [6, 10).
template <typename Take>
void subtractRuns(const IdRun *runs, std::size_t n, const IdRun *less, std::size_t m, Take take) {
  std::size_t k = 0;
  for (std::size_t r = 0; r < n; ++r) {
    std::uint64_t at = runs[r].first;
    const std::uint64_t end = runEnd(runs[r]);
    while (at < end) {
      while (k < m && runEnd(less[k]) <= at)
        ++k;
      if (k < m && less[k].first <= at) {
        at = runEnd(less[k]);
        continue;
      }
      const std::uint64_t next = k < m ? std::min<std::uint64_t>(end, less[k].first) : end;
      take(at, next);
      at = next;
    }
  }
}

} // namespace kvr

#endif // KVR_IDRUNS_H
