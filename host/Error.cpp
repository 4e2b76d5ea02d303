//===- Error.cpp - the host's diagnostic stream ----------------------------===//
#include "Error.h"

#include <iostream>

namespace kvr {

namespace {
std::ostream *redirected = nullptr; // borrowed; null means std::cerr
} // namespace

std::ostream &error() { return redirected != nullptr ? *redirected : std::cerr; }

std::ostream *setErrorStream(std::ostream *os) {
  std::ostream *previous = redirected;
  redirected = os;
  return previous;
}

} // namespace kvr
