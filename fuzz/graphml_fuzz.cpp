//===- graphml_fuzz.cpp - libFuzzer target for the GraphML reader ---------===//
//
// Any document must either read or be refused with a GraphMLError. A
// document that reads is written back out, which must not throw either
// except for names or values XML cannot carry.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GraphML.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  try {
    std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in);
    std::ostringstream out;
    kvrb::writeGraphML(out, *g);
  } catch (const kvrb::GraphMLError &) {
    // A refused document is a good answer.
  }
  return 0;
}
