//===- JsonTestUtil.h - reading and writing JSON graphs in tests -*- C++ -*-===//
#ifndef KVRB_TESTS_JSON_JSONTESTUTIL_H
#define KVRB_TESTS_JSON_JSONTESTUTIL_H

#include "Graph.h"
#include "kvrb/Json.h"

#include <memory>
#include <sstream>
#include <string>

namespace kvrbtest {

inline std::unique_ptr<kvr::Graph> readJsonDoc(const std::string &doc,
                                               kvrb::JsonDialect dialect = kvrb::JsonDialect::Auto) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g = kvrb::readJson(in, {}, dialect);
  g->assertInvariants();
  return g;
}

/// The message reading `doc` fails with; "" when it reads.
inline std::string jsonFault(const std::string &doc, kvrb::JsonDialect dialect = kvrb::JsonDialect::Auto) {
  try {
    readJsonDoc(doc, dialect);
  } catch (const kvr::DataError &e) {
    return e.what();
  }
  return "";
}

inline std::string writeJsonDoc(const kvr::Graph &g, kvrb::JsonDialect dialect) {
  std::ostringstream out;
  kvrb::writeJson(out, g, dialect);
  return out.str();
}

} // namespace kvrbtest

#endif // KVRB_TESTS_JSON_JSONTESTUTIL_H
