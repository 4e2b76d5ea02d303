//===- Error.cpp - the host's diagnostic stream and data errors -----------===//
#include "Error.h"

#include <iostream>

namespace kvr {

namespace {
std::ostream *redirected = nullptr; // borrowed; null means std::cerr
} // namespace

// The target is looked up on each call, so a reference kept from before a redirect still names the
// old stream.
std::ostream &error() { return redirected != nullptr ? *redirected : std::cerr; }

// Passing the returned pointer back undoes the redirect; null, returned when none was set,
// restores std::cerr.
std::ostream *setErrorStream(std::ostream *os) {
  std::ostream *previous = redirected;
  redirected = os;
  return previous;
}

// Offset 12 with "bad tag" gives "offset 12: bad tag"; Nowhere leaves the message unprefixed.
std::string describe(const Where &where, const std::string &message) {
  switch (where.kind()) {
  case Where::Kind::Offset:
    return "offset " + std::to_string(where.offset()) + ": " + message;
  case Where::Kind::LineColumn:
    return "line " + std::to_string(where.line()) + ", column " + std::to_string(where.column()) + ": " + message;
  case Where::Kind::Nowhere:
    break;
  }
  return message;
}

} // namespace kvr
