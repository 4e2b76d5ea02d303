//===- Error.h - the host's diagnostic stream and its data errors -*- C++ -*-===//
//
// Every reader and writer of a graph format reports a fault as a DataError:
// what was wrong, and where in the input it stands (a byte offset for a
// binary file, a line and column for a text document, nowhere for the input
// as a whole). The message is made from the two in one place, describe(), so
// the command line, Python and every format say it the same way.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_ERROR_H
#define KVR_ERROR_H

#include <cassert>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace kvr {

/// The host's stream for diagnostics: std::cerr unless redirected.
std::ostream &error();

/// Redirects error() to `os` (borrowed, must outlive its use); null restores
/// std::cerr. Returns the previous redirection, null for std::cerr.
std::ostream *setErrorStream(std::ostream *os);

/// Where in an input a fault stands.
class Where {
public:
  enum class Kind : std::uint8_t { Nowhere, Offset, LineColumn };

  /// The input as a whole (a stream that fails, a graph that cannot be
  /// written).
  Where() = default;
  static Where atOffset(std::uint64_t offset) { return Where(Kind::Offset, offset, 0); }
  /// 1-based line and column.
  static Where atLine(std::int64_t line, std::int64_t column) {
    return Where(Kind::LineColumn, static_cast<std::uint64_t>(line), column);
  }

  Kind kind() const { return kind_; }
  std::uint64_t offset() const {
    assert(kind_ == Kind::Offset && "a byte offset");
    return first_;
  }
  std::int64_t line() const {
    assert(kind_ == Kind::LineColumn && "a line and column");
    return static_cast<std::int64_t>(first_);
  }
  std::int64_t column() const {
    assert(kind_ == Kind::LineColumn && "a line and column");
    return second_;
  }

private:
  Where(Kind kind, std::uint64_t first, std::int64_t second) : kind_(kind), first_(first), second_(second) {}

  Kind kind_ = Kind::Nowhere;
  std::uint64_t first_ = 0; // the offset, or the line
  std::int64_t second_ = 0; // the column
};

/// "offset N: message", "line L, column C: message", or the message alone
/// for nowhere: the one text of every data error.
std::string describe(const Where &where, const std::string &message);

/// An input that cannot be read, or a graph that cannot be written in a
/// format. what() is describe(where(), message()).
class DataError : public std::runtime_error {
public:
  DataError(const Where &where, const std::string &message)
      : std::runtime_error(describe(where, message)), where_(where), message_(message) {}
  const Where &where() const { return where_; }
  /// The message without the place.
  const std::string &message() const { return message_; }

private:
  Where where_;
  std::string message_;
};

/// Input whose form is at fault: malformed, inconsistent, or asking for
/// more than the read limits allow.
class FormatError : public DataError {
public:
  /// At a byte offset, as a binary form is read.
  FormatError(std::uint64_t offset, const std::string &message) : DataError(Where::atOffset(offset), message) {}
  FormatError(const Where &where, const std::string &message) : DataError(where, message) {}
  /// The byte offset; precondition: where() is one.
  std::uint64_t offset() const { return where().offset(); }
};

/// Input that could not be loaded at all: a file that does not open, a
/// stream that fails before its end.
class InputError : public DataError {
public:
  explicit InputError(const std::string &message) : DataError(Where(), message) {}
};

} // namespace kvr

#endif // KVR_ERROR_H
