//===- reader_fuzz.cpp - libFuzzer target for the .kvrb reader ------------===//
//
// Any input must either read or be refused with a ReadError: no crash, no
// hang, no memory out of proportion to the input, nothing else thrown.
//
//===----------------------------------------------------------------------===//
#include "KvrbReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // A smaller element budget than the default: a tiny input may still ask
  // for many nodes, and building millions of them per run would only slow
  // the search down.
  kvr::ReadOptions limits;
  limits.baseElements = 1 << 16;
  try {
    kvrb::readKvrb(data, size, limits);
  } catch (const kvr::FormatError &) {
    // A refused file is a good answer.
  }
  return 0;
}
