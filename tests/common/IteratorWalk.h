//===- IteratorWalk.h - walking a host iterator both ways at once -*- C++ -*-===//
//
// walkMixed() drains an iterator by turns of single next() calls and
// nextBatch() calls of several sizes, so every walk of a test also checks
// that batches yield what single steps would and leave the iterator where
// single steps would go on. Sizes 1, 2, 5, 64 and 200 cross the 64-id words
// of the host's member and value bits in every phase, and 200 takes whole
// words at once.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TEST_ITERATORWALK_H
#define KVRB_TEST_ITERATORWALK_H

#include "Iterator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace kvrbtest {

/// Every element that `raw` yields, in order; takes the iterator over.
template <typename T> std::vector<T> walkMixed(kvr::Iterator<T> *raw) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  static const std::size_t SIZES[] = {1, 2, 5, 64, 200};
  std::vector<T> out;
  for (std::size_t turn = 0;; ++turn) {
    if (turn % 2 == 0) {
      if (!it->hasNext())
        break;
      out.push_back(it->next());
      continue;
    }
    const std::size_t want = SIZES[(turn / 2) % (sizeof SIZES / sizeof SIZES[0])];
    std::vector<T> batch(want);
    const std::size_t got = it->nextBatch(batch.data(), want);
    EXPECT_LE(got, want);
    out.insert(out.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(got));
    // Fewer than asked for only at the end.
    if (got < want) {
      EXPECT_FALSE(it->hasNext()) << "a short batch before the end";
      T none[1];
      EXPECT_EQ(it->nextBatch(none, 1), 0u);
      break;
    }
  }
  return out;
}

} // namespace kvrbtest

#endif // KVRB_TEST_ITERATORWALK_H
