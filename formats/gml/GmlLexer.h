//===- GmlLexer.h - the tokens of a GML document ----------------*- C++ -*-===//
//
// GML is a list of key-value pairs: a key ([A-Za-z_][A-Za-z0-9_]*), then an
// integer, a real, a string in double quotes, or a list in brackets. `#`
// starts a comment to the end of the line. The lexer walks a whole document
// and hands out keys and values as views into it; strings are checked
// (UTF-8, entities) as they are met and decoded only when asked.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GML_LEXER_H
#define KVRB_GML_LEXER_H

#include "kvrb/TextInput.h"

#include <cstddef>
#include <cstdint>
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

/// Walks a document's text. Errors are FormatErrors at their line and column.
class Lexer {
public:
  explicit Lexer(const TextDocument &doc) : doc_(doc), text_(doc.text()) {}

  /// Skips white space and comments; true at the end of the text.
  bool atEnd();
  /// True, past it, when a ']' comes next (after skipSpace).
  bool closes();
  /// The next key. Precondition: !atEnd().
  std::string_view key();
  /// The value after a key: a scalar, or a List, past its '['.
  Value value();
  /// Where the next token starts.
  std::size_t offset() const { return at_; }
  [[noreturn]] void fail(std::size_t offset, const std::string &message) const;

private:
  Value number();
  Value string();

  const TextDocument &doc_;
  std::string_view text_;
  std::size_t at_ = 0;
};

/// Whether `head` (a document's first bytes) starts like GML: white space
/// and comments, then keys and values up to a key `graph` with a list.
bool looksLikeGml(std::string_view head);

} // namespace gml
} // namespace kvrb

#endif // KVRB_GML_LEXER_H
