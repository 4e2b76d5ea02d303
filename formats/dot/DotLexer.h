//===- DotLexer.h - DOT's tokens, as Graphviz's scanner makes them -*- C++ -*-===//
//
// The tokens of libcgraph's scanner: keywords in any case, names and
// numerals, quoted strings (\" is a quote, a backslash before a line end
// joins the lines, every other backslash stays) joined by '+', HTML strings
// <...> with nested brackets; space is ' ', tab, CR and LF; comments are
// /* */, // and # to the line's end; '@' and a NUL byte end the input.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_DOT_LEXER_H
#define KVRB_DOT_LEXER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kvrb {
namespace dot {

enum class Tok {
  End,
  Atom,  // a name or a numeral
  QAtom, // a quoted or HTML string, or such strings joined by '+'
  Node,
  Edge,
  Graph,
  Digraph,
  Subgraph,
  Strict,
  EdgeOp,      // "->" in a digraph, "--" in a graph
  WrongEdgeOp, // the other one
  LBrace,
  RBrace,
  LBracket,
  RBracket,
  Equals,
  Semi,
  Comma,
  Colon,
  Other, // any other byte
};

/// One token. Its text is a slice of the document unless unescaping or
/// joining made it anew.
struct Token {
  Tok type = Tok::End;
  std::size_t offset = 0; // of its first byte
  std::string_view view;
  std::string own;
  bool owned = false;
  /// An HTML string alone: the text is the document's <...>, brackets and all.
  bool html = false;

  Token() = default;
  Token(const Token &) = delete;
  Token &operator=(const Token &) = delete;

  std::string_view text() const { return owned ? std::string_view(own) : view; }
};

/// Cuts a document into tokens. Borrows the text.
class Lexer {
public:
  explicit Lexer(std::string_view text) : s_(text) {}

  /// The next token into `t`; throws FaultAt for a string that does not
  /// end or a '+' not between two quoted strings.
  void next(Token &t);

  /// A fault at a byte offset, turned into a line and column by the caller.
  struct FaultAt {
    std::size_t offset;
    std::string message;
  };

private:
  void skipSpace();
  void quoted(Token &t);
  void htmlString(Token &t);
  /// A quoted or HTML string at p_ into `t`.
  void string(Token &t);

  std::string_view s_;
  std::size_t p_ = 0;
  Tok graphType_ = Tok::End; // the first of graph and digraph seen decides the edge operator
};

/// Whether `c` may start a name (bytes past ASCII are letters).
inline bool nameStart(unsigned char c) { return unsigned((c | 0x20) - 'a') < 26u || c == '_' || c >= 0x80; }
inline bool digit(unsigned char c) { return unsigned(c - '0') < 10u; }

} // namespace dot
} // namespace kvrb

#endif // KVRB_DOT_LEXER_H
