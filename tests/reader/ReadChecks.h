//===- ReadChecks.h - reading test bytes, and the prefix check --*- C++ -*-===//
#ifndef KVRB_TESTS_READER_READCHECKS_H
#define KVRB_TESTS_READER_READCHECKS_H

#include "KvrbReader.h"

#include "Graph.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kvrbtest {

/// The hierarchy `bytes` reads as; a debug build checks its member sets.
inline std::unique_ptr<kvr::Graph> readBytes(const std::string &bytes,
                                             const kvr::ReadOptions &limits = kvr::ReadOptions()) {
  std::unique_ptr<kvr::Graph> g = kvrb::readKvrb(bytes.data(), bytes.size(), limits);
  g->assertInvariants();
  return g;
}

/// `bytes`, a complete file, reads; each shorter prefix is refused.
inline void expectEveryPrefixRefused(const std::string &bytes) {
  ASSERT_NO_THROW(readBytes(bytes));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    // A copy of exactly n bytes, so that reading past it is a memory error
    // that the sanitizer build reports.
    std::vector<char> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(kvrb::readKvrb(prefix.data(), prefix.size()), kvrb::ReadError);
  }
}

} // namespace kvrbtest

#endif // KVRB_TESTS_READER_READCHECKS_H
