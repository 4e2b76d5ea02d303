//===- file_indexes_test.cpp - the plugin's numbering against the container -===//
//
// FileIndexes skips the index container while the ids allow it. Whatever
// order the ids come in, each lookup must give what the container gives
// after set(id, k) for the k-th id: the index of a numbered id, 0 for any
// other. Every case probes every id up to past the highest, word boundaries
// of the bit form included, one at a time and in a batch.
//
//===----------------------------------------------------------------------===//
#include "FileIndexes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kvr {
namespace {

typedef FileIndexes<edge> Indexes;

struct Case {
  std::string name;
  std::vector<unsigned int> ids;
  Indexes::Form form; // the form left after numbering them
};

std::vector<unsigned int> range(unsigned int from, unsigned int to) {
  std::vector<unsigned int> v(to - from);
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<unsigned int> operator+(std::vector<unsigned int> a, const std::vector<unsigned int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Case> cases() {
  std::vector<unsigned int> shuffled = range(0, 300);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<unsigned int> everyThird;
  for (unsigned int id = 0; id < 1000; id += 3)
    everyThird.push_back(id);
  return {
      {"nothing", {}, Indexes::IDENTITY},
      {"identity", range(0, 200), Indexes::IDENTITY},
      {"identity across a word", range(0, 64), Indexes::IDENTITY},
      {"gap after a whole word", range(0, 64) + range(65, 130), Indexes::ASCENDING},
      {"gap inside the first word", range(0, 3) + range(5, 140), Indexes::ASCENDING},
      {"first id is not 0", range(70, 200), Indexes::ASCENDING},
      {"every third id", everyThird, Indexes::ASCENDING},
      {"word edges only", {63, 64, 127, 128, 1000}, Indexes::ASCENDING},
      {"identity, then lower", {0, 1, 2, 1}, Indexes::GENERAL},
      {"gaps, then lower", {0, 1, 2, 5, 6, 3, 200, 4}, Indexes::GENERAL},
      {"gaps, then the same", range(0, 100) + range(150, 160) + std::vector<unsigned int>{159}, Indexes::GENERAL},
      {"descending", {90, 80, 70, 0}, Indexes::GENERAL},
      {"shuffled", shuffled, Indexes::GENERAL},
  };
}

// Without the shortcuts the numbering is the container from the first id.
TEST(FileIndexes, AnswersAsTheContainerForEveryOrder) {
  for (const bool shortcuts : {true, false}) {
    for (const Case &c : cases()) {
      SCOPED_TRACE(c.name + (shortcuts ? "" : ", general path"));
      Indexes indexes(shortcuts);
      MutableContainer<edge> container;
      for (unsigned int k = 0; k < c.ids.size(); ++k) {
        indexes.add(edge(c.ids[k]));
        indexes.assertInvariants();
        container.set(c.ids[k], edge(k));
      }
      EXPECT_EQ(indexes.form(), shortcuts ? c.form : Indexes::GENERAL);
      const unsigned int top = c.ids.empty() ? 0 : *std::max_element(c.ids.begin(), c.ids.end());
      std::vector<unsigned int> probes = range(0, top + 130);
      probes.push_back(INVALID_ID);
      probes.push_back(INVALID_ID - 1);
      std::vector<unsigned int> batch = probes;
      indexes.getIds(batch.data(), batch.size());
      for (std::size_t k = 0; k < probes.size(); ++k) {
        const unsigned int want = container.get(probes[k]).id;
        ASSERT_EQ(indexes.get(edge(probes[k])).id, want) << "id " << probes[k];
        ASSERT_EQ(batch[k], want) << "id " << probes[k] << " in a batch";
      }
    }
  }
}

} // namespace
} // namespace kvr
