//===- id_runs_test.cpp - building, joining and subtracting runs of ids ----===//
#include "IdRuns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using kvr::IdRun;
typedef std::vector<std::pair<unsigned int, unsigned int>> Pairs; // (first, count)

Pairs pairsOf(const std::vector<IdRun> &runs) {
  Pairs p;
  for (const IdRun &r : runs)
    p.emplace_back(r.first, r.count);
  return p;
}

// The highest unsigned 32-bit id. For a run that ends here, first + count wraps to 0 in 32 bits,
// so the cases using it check that the ends of runs are worked out without that overflow.
constexpr unsigned int TOP = 0xFFFFFFFFu;

TEST(IdRuns, AddingIdsExtendsOnlyTheLastRunOfItsOwnList) {
  const struct {
    const char *what;
    std::vector<IdRun> before; // held in the vector ahead of the list
    std::vector<unsigned int> ids;
    Pairs runs;
  } cases[] = {
      {"ascending with gaps", {}, {5, 6, 7, 9}, {{5, 3}, {9, 1}}},
      {"descending", {}, {3, 2, 1}, {{3, 1}, {2, 1}, {1, 1}}},
      {"a repeat starts a run", {}, {4, 4}, {{4, 1}, {4, 1}}},
      {"after another list whose last run the first id follows", {{0, 5}}, {5, 6}, {{5, 2}}},
      {"a run up to the top id is not followed by id 0", {}, {TOP - 1, TOP, 0}, {{TOP - 1, 2}, {0, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<IdRun> runs = c.before;
    // The list under test starts at this index. An id may extend a run only from here on: with {0,
    // 5} held ahead, id 5 directly follows id 4 but still has to open a new run, giving {5, 2}
    // after id 6.
    const std::size_t from = runs.size();
    for (unsigned int id : c.ids)
      kvr::addToRuns(runs, from, id);
    const Pairs all = pairsOf(runs);
    const auto split = all.begin() + static_cast<std::ptrdiff_t>(from);
    EXPECT_EQ(Pairs(split, all.end()), c.runs);
    EXPECT_EQ(Pairs(all.begin(), split), pairsOf(c.before)) << "the other list stays as it was";

    // The fixed-room form builds the same list.
    std::vector<IdRun> room(c.ids.size());
    // Counts the runs in use, which each call takes and returns updated. Room for one run per id
    // is enough, as an id opens at most one run.
    std::uint32_t n = 0;
    for (unsigned int id : c.ids)
      n = kvr::addToRuns(room.data(), n, id);
    room.resize(n);
    EXPECT_EQ(pairsOf(room), c.runs);
  }
}

// The touching case, traced: sorted, the runs cover 0-2, 3, 5-6 and 6-9. The first two touch and
// become {0, 4}, the last two overlap and become {5, 5}, and id 4, in no run, keeps them apart.
TEST(IdRuns, JoiningSortsAndMergesTouchingAndOverlappingRuns) {
  const struct {
    const char *what;
    std::vector<IdRun> runs;
    Pairs joined;
  } cases[] = {
      {"none", {}, {}},
      {"out of order, touching", {{5, 2}, {0, 3}, {3, 1}, {6, 4}}, {{0, 4}, {5, 5}}},
      {"one inside another", {{0, 10}, {2, 3}}, {{0, 10}}},
      {"the same twice", {{7, 1}, {7, 1}}, {{7, 1}}},
      {"gaps kept", {{9, 1}, {0, 1}, {4, 2}}, {{0, 1}, {4, 2}, {9, 1}}},
      {"up to the top id", {{TOP - 2, 3}, {TOP - 1, 1}}, {{TOP - 2, 3}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<IdRun> runs = c.runs;
    kvr::joinRuns(runs);
    EXPECT_EQ(pairsOf(runs), c.joined);
  }
}

TEST(IdRuns, SubtractingLeavesTheStretchesNoneOfTheOtherRunsHold) {
  // 64-bit bounds, because the exclusive end of a stretch that includes the top id is TOP + 1,
  // which 32 bits cannot hold.
  typedef std::vector<std::pair<std::uint64_t, std::uint64_t>> Stretches; // [from, to)
  const struct {
    const char *what;
    std::vector<IdRun> runs, less;
    Stretches left;
  } cases[] = {
      {"nothing taken away", {{0, 3}, {5, 2}}, {}, {{0, 3}, {5, 7}}},
      {"holes", {{0, 10}}, {{2, 3}, {4, 2}}, {{0, 2}, {6, 10}}},
      {"overlapping runs to take away", {{0, 10}}, {{0, 5}, {2, 8}}, {}},
      {"one run to take away over two", {{0, 3}, {5, 3}}, {{2, 4}}, {{0, 2}, {6, 8}}},
      {"beyond the end", {{3, 2}}, {{4, 100}}, {{3, 4}}},
      {"up to the top id", {{TOP - 3, 4}}, {{TOP - 2, 1}}, {{TOP - 3, TOP - 2}, {TOP - 1, std::uint64_t(TOP) + 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Stretches left;
    // Stretches are compared in the order they are reported, so they must come ascending. Taking
    // {2, 4}, ids 2 to 5, from {0, 3} and {5, 3} cuts the end of one run and the start of the
    // other, leaving [0, 2) and [6, 8).
    kvr::subtractRuns(c.runs.data(), c.runs.size(), c.less.data(), c.less.size(),
                      [&left](std::uint64_t from, std::uint64_t to) { left.emplace_back(from, to); });
    EXPECT_EQ(left, c.left);
  }
}

} // namespace
