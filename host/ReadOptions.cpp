//===- ReadOptions.cpp - the budget of a read ------------------------------===//
#include "ReadOptions.h"

#include <limits>

namespace kvr {

namespace {

// Works out how many elements a read may make: a base plus an allowance per input byte, held at
// the largest 64-bit value where the sum or product would wrap. ReadOptions::budget answers for
// one size, while ReadBudget recomputes its limit as the byte count grows. A base of 1000 with 10
// per byte gives 1500 for 50 bytes.
std::uint64_t budgetOf(std::uint64_t base, std::uint64_t perByte, std::uint64_t bytes) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t added = bytes != 0 && perByte > max / bytes ? max : perByte * bytes;
  return added > max - base ? max : base + added;
}

} // namespace

std::uint64_t ReadOptions::budget(std::uint64_t bytes) const { return budgetOf(baseElements, elementsPerByte, bytes); }

void ReadBudget::read(std::uint64_t bytes) {
  // The argument is a total, not an increment: 100 followed by 60 leaves bytes_ at 100 and the
  // limit as it was.
  if (bytes > bytes_) {
    bytes_ = bytes;
    limit_ = budgetOf(base_, perByte_, bytes);
  }
}

std::string ReadBudget::refusal(const std::string &what, std::uint64_t n) const {
  return what + " would make more than " + std::to_string(limit_) +
         " nodes, edges and memberships (value slots included), the read limit for " + std::to_string(bytes_) +
         " bytes: " + std::to_string(n) + " more, where " + std::to_string(left()) + " are left";
}

} // namespace kvr
