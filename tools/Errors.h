//===- Errors.h - the two ways a kvrb command ends badly --------*- C++ -*-===//
//
// main() turns a UsageError into exit status 2 and a Failure into 1, with
// the message on standard error.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_ERRORS_H
#define KVRB_TOOLS_ERRORS_H

#include <stdexcept>
#include <string>

namespace kvrbtool {

/// The command line asks for something that cannot be done as asked.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The work failed: unreadable input, no plugin, a write error.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// "what: strerror(errno)" as a Failure.
[[noreturn]] void failWithErrno(const std::string &what, int err);

} // namespace kvrbtool

#endif // KVRB_TOOLS_ERRORS_H
