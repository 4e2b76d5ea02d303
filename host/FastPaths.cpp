//===- FastPaths.cpp - the switch between shortcuts and general paths -----===//
#include "FastPaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kvr {

namespace {

/// The switch, first set from the environment. Atomic because a test may
/// set it while a reader's threads are about.
std::atomic<bool> &fastSwitch() {
  static std::atomic<bool> on([] {
    const char *general = std::getenv("KVRB_GENERAL_PATHS");
    return general == nullptr || std::strcmp(general, "1") != 0;
  }());
  return on;
}

} // namespace

bool fastPaths() { return fastSwitch().load(std::memory_order_relaxed); }

void setFastPaths(bool on) { fastSwitch().store(on, std::memory_order_relaxed); }

} // namespace kvr
