//===- DotTestUtil.h - reading and writing DOT in the tests -----*- C++ -*-===//
#ifndef KVRB_TESTS_DOT_DOTTESTUTIL_H
#define KVRB_TESTS_DOT_DOTTESTUTIL_H

#include "Graph.h"
#include "kvrb/Dot.h"
#include "kvrb/DotCheck.h"
#include "kvrb/DotDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace kvrbtest {

/// What `text` says, in the check's form; where libcgraph is at hand, what
/// it reads must be the same.
inline std::string parsed(const std::string &text) {
  kvr::ReadBudget budget{kvr::ReadOptions()};
  const std::string ours = kvrb::dot::canonical(kvrb::dot::parse(text, budget));
#ifdef KVRB_DOT_CHECK
  std::string theirs, error;
  EXPECT_TRUE(kvrb::dot::libcgraphCanonical(text, theirs, error)) << error;
  EXPECT_EQ(theirs, ours) << "libcgraph reads it otherwise";
#endif
  return ours;
}

/// The hierarchy `doc` reads as; a debug build checks its member sets.
inline std::unique_ptr<kvr::Graph> readDot(const std::string &doc) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g = kvrb::readDot(in);
  g->assertInvariants();
  return g;
}

inline std::string writeDot(const kvr::Graph &g) {
  std::ostringstream out;
  kvrb::writeDot(out, g);
  return out.str();
}

} // namespace kvrbtest

#endif // KVRB_TESTS_DOT_DOTTESTUTIL_H
