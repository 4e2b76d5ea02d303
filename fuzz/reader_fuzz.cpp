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
  try {
    kvrb::readKvrb(data, size);
  } catch (const kvr::FormatError &) {
    // A refused file is a good answer.
  }
  return 0;
}
