//===- CountingNew.h - an operator new that counts --------------*- C++ -*-===//
//
// Replaces the program's operator new with one that counts the allocations
// and the bytes they ask for, so that a test can show what an operation
// allocates. Include it in one file of a test program only: it defines the
// program's operator new and delete.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_COMMON_COUNTINGNEW_H
#define KVRB_TESTS_COMMON_COUNTINGNEW_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kvrbtest {
/// Allocations made so far, and the bytes they asked for.
inline std::atomic<long> allocations{0};
inline std::atomic<std::uint64_t> allocatedBytes{0};
} // namespace kvrbtest

void *operator new(std::size_t n) {
  ++kvrbtest::allocations;
  kvrbtest::allocatedBytes += n;
  if (void *p = std::malloc(n != 0 ? n : 1))
    return p;
  throw std::bad_alloc();
}
// Not inlined: g++ would then see free() of a pointer from operator new and
// warn of a mismatch that is not there.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

#endif // KVRB_TESTS_COMMON_COUNTINGNEW_H
