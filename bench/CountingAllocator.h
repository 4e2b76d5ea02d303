//===- CountingAllocator.h - live heap bytes of the whole process -*- C++ -*-===//
//
// The benchmark executable replaces the global operator new and delete
// (CountingAllocator.cpp), so every allocation of the process is counted:
// the benchmark's own, the host library's and the plugin's, which the
// dynamic linker binds to the executable's definitions. The memory that an
// export needs beyond the host graph is the peak of the live bytes during
// the export less the live bytes before it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_COUNTINGALLOCATOR_H
#define KVRB_BENCH_COUNTINGALLOCATOR_H

#include <cstddef>

namespace kvrbbench {

/// Bytes allocated through operator new and not yet freed.
std::size_t liveBytes();
/// The highest liveBytes() since the last resetPeak().
std::size_t peakBytes();
/// Starts a new peak at the present live bytes.
void resetPeak();

} // namespace kvrbbench

#endif // KVRB_BENCH_COUNTINGALLOCATOR_H
