//===- DotLexer.cpp - DOT's tokens, as Graphviz's scanner makes them ------===//
#include "DotLexer.h"

#include <cstring>

namespace kvrb {
namespace dot {
namespace {

bool equalsLower(std::string_view s, const char *word) {
  const std::size_t n = std::strlen(word);
  if (s.size() != n)
    return false;
  for (std::size_t i = 0; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) | 0x20) != static_cast<unsigned char>(word[i]))
      return false;
  return true;
}

Tok keyword(std::string_view s) {
  if (s.size() < 4 || s.size() > 8)
    return Tok::Atom;
  switch (s[0] | 0x20) {
  case 'n':
    return equalsLower(s, "node") ? Tok::Node : Tok::Atom;
  case 'e':
    return equalsLower(s, "edge") ? Tok::Edge : Tok::Atom;
  case 'g':
    return equalsLower(s, "graph") ? Tok::Graph : Tok::Atom;
  case 'd':
    return equalsLower(s, "digraph") ? Tok::Digraph : Tok::Atom;
  case 's':
    return equalsLower(s, "subgraph") ? Tok::Subgraph : equalsLower(s, "strict") ? Tok::Strict : Tok::Atom;
  default:
    return Tok::Atom;
  }
}

bool namePart(unsigned char c) { return nameStart(c) || digit(c); }

} // namespace

void Lexer::skipSpace() {
  const std::size_t n = s_.size();
  while (p_ < n) {
    const char c = s_[p_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++p_;
    } else if (c == '#' || (c == '/' && p_ + 1 < n && s_[p_ + 1] == '/')) {
      const std::size_t eol = s_.find('\n', p_);
      p_ = eol == std::string_view::npos ? n : eol;
    } else if (c == '/' && p_ + 1 < n && s_[p_ + 1] == '*') {
      const std::size_t end = s_.find("*/", p_ + 2);
      p_ = end == std::string_view::npos ? n : end + 2;
    } else if (c == '\xEF' && s_.substr(p_, 3) == "\xEF\xBB\xBF" &&
               (p_ == 0 || p_ + 3 == n || !namePart(static_cast<unsigned char>(s_[p_ + 3])))) {
      // Graphviz's scanner takes the longest token: a mark followed by a
      // name's character begins that name. At the start of the input it is
      // the encoding's mark, which libcgraph glues to `digraph` and refuses.
      p_ += 3;
    } else {
      return;
    }
  }
}

void Lexer::quoted(Token &t) {
  const std::size_t start = p_;
  ++p_;
  // Graphviz's scanner takes a string's text in runs between quotes and
  // backslashes, and drops a run that is a line end alone (its rule for a
  // line end comes first): "\n" is "".
  auto run = [this](std::size_t end) {
    std::string_view r = s_.substr(p_, end - p_);
    p_ = end;
    return r == "\n" ? r.substr(0, 0) : r;
  };
  // A string without backslashes is a slice of the document.
  const std::size_t close = s_.find_first_of("\"\\", p_);
  if (close != std::string_view::npos && s_[close] == '"') {
    const std::string_view text = run(close);
    if (!t.owned)
      t.view = text;
    else
      t.own.append(text);
    ++p_;
    return;
  }
  if (!t.owned) {
    t.own.clear();
    t.owned = true;
  }
  while (p_ < s_.size()) {
    const char c = s_[p_];
    if (c == '"') {
      ++p_;
      return;
    }
    if (c != '\\') {
      const std::size_t end = s_.find_first_of("\"\\", p_);
      t.own.append(run(end == std::string_view::npos ? s_.size() : end));
      continue;
    }
    const char d = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
    if (d == '"') {
      t.own += '"';
      p_ += 2;
    } else if (d == '\\') {
      t.own += "\\\\";
      p_ += 2;
    } else if (d == '\n') {
      p_ += 2;
    } else {
      t.own += c;
      ++p_;
    }
  }
  throw FaultAt{start, "a quoted string that does not end"};
}

void Lexer::htmlString(Token &t) {
  const std::size_t start = p_;
  int nest = 0;
  for (; p_ < s_.size(); ++p_) {
    if (s_[p_] == '<') {
      ++nest;
    } else if (s_[p_] == '>' && --nest == 0) {
      ++p_;
      if (!t.owned)
        t.view = s_.substr(start, p_ - start);
      else
        t.own.append(s_.data() + start + 1, p_ - start - 2);
      return;
    }
  }
  throw FaultAt{start, "an HTML string <...> that does not end"};
}

void Lexer::string(Token &t) {
  if (s_[p_] == '"')
    quoted(t);
  else
    htmlString(t);
}

void Lexer::next(Token &t) {
  skipSpace();
  t.owned = false;
  t.html = false;
  t.offset = p_;
  if (p_ >= s_.size()) {
    t.type = Tok::End;
    t.view = {};
    return;
  }
  const unsigned char c = static_cast<unsigned char>(s_[p_]);
  auto single = [&](Tok type) {
    t.type = type;
    t.view = s_.substr(p_, 1);
    ++p_;
  };
  switch (c) {
  case '{':
    return single(Tok::LBrace);
  case '}':
    return single(Tok::RBrace);
  case '[':
    return single(Tok::LBracket);
  case ']':
    return single(Tok::RBracket);
  case '=':
    return single(Tok::Equals);
  case ';':
    return single(Tok::Semi);
  case ',':
    return single(Tok::Comma);
  case ':':
    return single(Tok::Colon);
  case '@':
  case '\0':
    // Graphviz's scanner takes both for the end of the input.
    t.type = Tok::End;
    t.view = {};
    p_ = s_.size();
    return;
  case '"':
  case '<': {
    t.type = Tok::QAtom;
    t.html = c == '<';
    string(t);
    // "a" + "b": joined, an HTML string by its content.
    for (;;) {
      const std::size_t before = p_;
      skipSpace();
      if (p_ >= s_.size() || s_[p_] != '+') {
        p_ = before;
        return;
      }
      ++p_;
      skipSpace();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '<'))
        throw FaultAt{p_, "'+' joins quoted strings only"};
      if (!t.owned) {
        t.own.assign(t.html ? t.view.substr(1, t.view.size() - 2) : t.view);
        t.owned = true;
      }
      t.html = false;
      if (s_[p_] == '"')
        quoted(t);
      else
        htmlString(t);
    }
  }
  default:
    break;
  }
  if (c == '-' && p_ + 1 < s_.size() && (s_[p_ + 1] == '>' || s_[p_ + 1] == '-')) {
    const bool arrow = s_[p_ + 1] == '>';
    t.type = (arrow ? graphType_ == Tok::Digraph : graphType_ == Tok::Graph) ? Tok::EdgeOp : Tok::WrongEdgeOp;
    t.view = s_.substr(p_, 2);
    p_ += 2;
    return;
  }
  const std::size_t start = p_;
  if (nameStart(c)) {
    while (p_ < s_.size() && namePart(static_cast<unsigned char>(s_[p_])))
      ++p_;
    t.view = s_.substr(start, p_ - start);
    t.type = keyword(t.view);
    if ((t.type == Tok::Graph || t.type == Tok::Digraph) && graphType_ == Tok::End)
      graphType_ = t.type;
    return;
  }
  // A numeral: -?(digits(.digits*)?|.digits); what follows it, a letter or a
  // second dot, starts the next token, as Graphviz's scanner splits it.
  std::size_t q = p_ + (c == '-' ? 1 : 0);
  auto digitAt = [this](std::size_t i) { return i < s_.size() && digit(static_cast<unsigned char>(s_[i])); };
  if (digitAt(q) || (q < s_.size() && s_[q] == '.' && digitAt(q + 1))) {
    while (digitAt(q))
      ++q;
    if (q < s_.size() && s_[q] == '.') {
      ++q;
      while (digitAt(q))
        ++q;
    }
    p_ = q;
    t.type = Tok::Atom;
    t.view = s_.substr(start, p_ - start);
    return;
  }
  single(Tok::Other);
}

} // namespace dot
} // namespace kvrb
