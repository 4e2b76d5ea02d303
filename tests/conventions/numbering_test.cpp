//===- numbering_test.cpp - positions of handles in a .kvrb file ----------===//
#include "kvrb/Numbering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using kvrb::NO_POSITION;

TEST(Numbering, AKvrbIndexStandsForAnElementOrForAHandleWithoutAPosition) {
  const struct {
    std::uint32_t index, count;
    bool names;
    std::uint32_t position;
  } cases[] = {
      {0, 3, true, 0},
      {2, 3, true, 2},
      {3, 3, false, 0},
      {0, 0, true, NO_POSITION}, // the unnumbered handle of a file without elements
      {1, 0, false, 0},
      {NO_POSITION, 0, true, NO_POSITION},
      {NO_POSITION, 5, true, NO_POSITION},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " of " + std::to_string(c.count));
    std::uint32_t position = 12345;
    EXPECT_EQ(kvrb::positionOfKvrbIndex(c.index, c.count, position), c.names);
    EXPECT_EQ(position, c.names ? c.position : 12345u) << "left alone when the index names nothing";
  }
}

TEST(Numbering, AHandleIsKeptWhenTheFileGivesItBack) {
  const struct {
    std::uint32_t position, count;
    bool kept;
  } cases[] = {
      {0, 1, true},           {4, 5, true},
      {5, 5, false},          // not an element: written as 0, read as element 0
      {NO_POSITION, 5, false}, // read back as element 0
      {NO_POSITION, 0, true},  // read back as the handle without a position
      {0, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position) + " of " + std::to_string(c.count));
    EXPECT_EQ(kvrb::keptByKvrb(c.position, c.count), c.kept);
  }
}

} // namespace
