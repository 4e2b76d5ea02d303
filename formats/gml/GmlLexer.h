//===- GmlLexer.h - the tokens of a GML document ----------------*- C++ -*-===//
//
// GML is a list of key-value pairs: a key ([A-Za-z_][A-Za-z0-9_]*), then an
// integer, a real, a string in double quotes, or a list in brackets. `#`
// starts a comment to the end of the line. The lexer reads its stream in
// blocks, never whole, and hands out keys and values as views into the
// block in hand; strings are checked (UTF-8, entities) as they are met and
// decoded only when asked.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GML_LEXER_H
#define KVRB_GML_LEXER_H

#include "Error.h"
#include "ReadOptions.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace kvrb {
namespace gml {

enum class Kind : std::uint8_t {
  Int,    // fits 64 bits
  BigInt, // an integer beyond 64 bits: kept as its text
  Real,
  String, // text: between the quotes, entities not yet decoded
  List,   // text empty: the lexer stands past the '['
};

struct Value {
  Kind kind;
  std::string_view text;
  std::size_t offset; // of the value's first byte in the document's text
};

/// A key and its value, as the document gives them.
struct Pair {
  std::string_view key;
  Value value;
  std::size_t offset; // of the key
};

/// The integer of an Int value.
std::int64_t intOf(const Value &v);
/// The number of an Int, BigInt or Real value (NAN, INF in any case, with a sign).
double realOf(const Value &v);
/// A String value's text with its entities decoded (&amp; &quot; &lt; &gt;
/// &apos; &#N; &#xH;; any other `&` stays as written).
std::string stringOf(const Value &v);
/// Appends `s` as a GML string without quotes: 7-bit ASCII, with `&`, `"`,
/// controls and every character past ASCII as entities. Precondition: `s`
/// is UTF-8.
void appendEscaped(std::string &out, std::string_view s);
/// Whether `s` is UTF-8; `bad` gets the offset of the first byte that is not.
bool isUtf8(std::string_view s, std::size_t &bad);

/// Walks a document read from a stream, block by block. Offsets count the
/// document's bytes past a UTF-8 byte order mark; errors are FormatErrors
/// at their line and column (TextDocument::textPlace). Views into the text
/// hold until the next call that lexes or release().
class Lexer {
public:
  /// Blocks of a few megabytes: reading and moving the text in hand cost
  /// little beside lexing it.
  static constexpr std::size_t BLOCK = std::size_t(1) << 22;

  /// Borrows `in` and `budget`, which grows with every byte read, for its
  /// lifetime; reads `block` bytes at a time. A stream that fails before
  /// its end is a kvr::InputError "the input could not be read".
  Lexer(std::istream &in, kvr::ReadBudget &budget, std::size_t block = BLOCK);

  /// Skips white space and comments; true at the end of the text.
  bool atEnd();
  /// True, past it, when a ']' comes next (after skipSpace).
  bool closes();
  /// The next key and its value: a scalar, or a List, past its '['.
  /// Precondition: !atEnd().
  Pair pair();
  /// Where the next token starts.
  std::size_t offset() const { return base_ + at_; }
  /// The offset of `text`, a view into the text in hand.
  std::size_t offsetOf(std::string_view text) const {
    return base_ + static_cast<std::size_t>(text.data() - text_.data());
  }
  /// The `size` bytes at `offset`, which must be in hand.
  std::string_view textAt(std::size_t offset, std::size_t size) const {
    assert(offset >= base_ && offset + size <= base_ + text_.size() && "text in hand");
    return text_.substr(offset - base_, size);
  }

  /// Whether little of the text in hand is left to lex, so that release()
  /// would read on.
  bool low() const { return !ended_ && text_.size() - at_ <= keep_; }
  /// Drops the text before the next token and reads the next block after
  /// what is left. Every view and offset into the dropped text goes.
  void release();

  /// The line and column of `offset`, which must be in hand or the end.
  /// Cheap for offsets asked in order.
  kvr::Where where(std::size_t offset);
  [[noreturn]] void fail(std::size_t offset, const std::string &message) {
    throw kvr::FormatError(where(offset), message);
  }

  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

private:
  /// Where the text in hand has a line and a column.
  struct Place {
    std::int64_t line = 1, column = 1;
    bool afterCR = false; // a "\n" next ends no line
  };
  static void advance(Place &p, std::string_view text);

  /// Whether byte `i` of the text in hand is there, reading on as needed.
  bool has(std::size_t i) { return i < text_.size() || more(i); }
  bool more(std::size_t i);
  void read(std::size_t room);
  /// Whether a value may end before byte `i`.
  bool delimiter(std::size_t i) {
    return !has(i) || space(text_[i]) || text_[i] == '[' || text_[i] == ']' || text_[i] == '#';
  }
  std::string_view key();
  Value value();
  Value number();
  Value string();

  std::istream &in_;
  kvr::ReadBudget &budget_;
  const std::size_t block_, keep_;
  std::size_t room_; // the next read: from 64 KB doubling to a block, so a small document takes little
  std::string buffer_;    // its first text_.size() bytes are the text in hand
  std::string_view text_; // the document from base_ on, as far as read
  std::size_t base_ = 0;  // offset of text_[0]
  std::size_t at_ = 0;    // into text_
  std::uint64_t read_ = 0; // bytes of the stream, the mark too
  bool ended_ = false;
  Place basePlace_;       // of text_[0]
  Place cursor_;          // of text_[cursorAt_]: where() moves it on
  std::size_t cursorAt_ = 0;
};

/// Whether `head` (a document's first bytes) starts like GML: white space
/// and comments, then keys and values up to a key `graph` with a list.
bool looksLikeGml(std::string_view head);

} // namespace gml
} // namespace kvrb

#endif // KVRB_GML_LEXER_H
