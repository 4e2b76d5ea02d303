//===- Yardstick.cpp - the least a walk by single steps can cost -----------===//
//
// The iterator is made here, out of sight of the benchmark that walks it:
// seeing its type, the compiler would guess it and call its functions
// directly, which no walk of the host's own iterators can do.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"

namespace kvrbbench {

kvr::Iterator<kvr::node> *newVectorWalk(const std::vector<kvr::node> &nodes) {
  return new kvr::VectorIterator<kvr::node>(nodes);
}

} // namespace kvrbbench
