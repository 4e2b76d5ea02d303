//===- kvrb/TextInput.h - a text document read whole, and its places -*- C++ -*-===//
//
// The text formats parsed by recursive descent (GML, DOT, JSON, Pajek, ...)
// read their input whole and point at a fault by a byte offset into it.
// TextDocument holds the bytes, without a UTF-8 byte order mark, and turns
// an offset into the 1-based line and column that messages name. Zero bytes
// follow the text, so a parser that reads ahead in blocks (simdjson) parses
// it where it stands instead of in a padded copy.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TEXTINPUT_H
#define KVRB_TEXTINPUT_H

#include "Error.h"
#include "ReadOptions.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace kvrb {

/// A whole text document. Owns its bytes; text() borrows from it.
class TextDocument {
public:
  /// The zero bytes after text(): simdjson's SIMDJSON_PADDING.
  static constexpr std::size_t PADDING = 64;

  /// The document past a byte order mark; PADDING zero bytes follow it.
  std::string_view text() const { return std::string_view(bytes_.get() + start_, size_ - start_); }
  /// Whether the document started with a UTF-8 byte order mark.
  bool hadByteOrderMark() const { return start_ != 0; }

  /// The line and column (1-based) of byte `offset` of text(); the end of
  /// the text is a place too. See textPlace.
  kvr::Where where(std::size_t offset) const { return textPlace(text(), offset); }
  /// A FormatError at byte `offset` of text().
  kvr::FormatError error(std::size_t offset, const std::string &message) const {
    return kvr::FormatError(where(offset), message);
  }

  /// The 1-based line and column of byte `offset` of `text`: a line ends at
  /// "\n", "\r\n" or a lone "\r"; columns count characters, as the
  /// GraphML reader's messages do: every byte but UTF-8's continuation
  /// bytes (10xxxxxx). An offset past the end is the end.
  static kvr::Where textPlace(std::string_view text, std::size_t offset);

private:
  friend TextDocument readTextDocument(std::istream &in, kvr::ReadBudget &budget);
  /// Takes `bytes`, of at least `size` + PADDING bytes, the first `size` read;
  /// a leading UTF-8 byte order mark is dropped from text().
  TextDocument(std::unique_ptr<char[]> bytes, std::size_t size);

  std::unique_ptr<char[]> bytes_; // size_ bytes, then PADDING zeros
  std::size_t size_;
  std::size_t start_; // past the byte order mark: 0 or 3
};

/// Reads up to `room` bytes of `in` into `into`; fewer only where the
/// stream ends. A stream that fails before its end (badbit, or an exception
/// from its buffer) is a kvr::InputError "the input could not be read".
std::size_t readBytes(std::istream &in, char *into, std::size_t room);

/// Reads `in` to its end as one document; `budget` grows with every byte
/// read (the mark included), as it comes. A file is read into one
/// allocation of its size, touched once. A stream that fails before its
/// end (badbit, or an exception from its buffer) is a kvr::InputError "the
/// input could not be read", and what it gave is dropped.
TextDocument readTextDocument(std::istream &in, kvr::ReadBudget &budget);

} // namespace kvrb

#endif // KVRB_TEXTINPUT_H
