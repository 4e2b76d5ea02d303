//===- GmlLexer.cpp - the tokens of a GML document ------------------------===//
#include "GmlLexer.h"

#include "Error.h"
#include "kvrb/TextInput.h"
#include "kvrb/Utf8.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kvrb {
namespace gml {
namespace {

// Turns a stream into key-value pairs through one buffer, whose front part is the text in hand and
// where at_ marks the next byte to lex. atEnd() skips to a token, after which closes() or pair()
// may look at text_[at_]; pair() goes through key() and value(), which hand out views. Reading can
// move the buffer, so the lexing code holds indices and takes its views last. release() drops
// lexed text and moves base_ along, so offsets keep counting across blocks, and where() turns an
// offset into a line and column. The free functions decode values, escape strings and judge a
// document by its head.
bool keyStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool keyChar(char c) { return keyStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// `b` must be lower-case letters: setting bit 0x20 folds only `a`, so 'N' (0x4E) becomes 'n'
// (0x6E).
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != b[i])
      return false;
  return true;
}

std::string byteText(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
}

/// The entity at `s[at]` ('&'): its length and character; 0 for none we
/// decode. A numeric one must name a code point that is no surrogate.
std::size_t entity(std::string_view s, std::size_t at, std::uint32_t &cp) {
  const std::size_t end = s.find(';', at + 1);
  // The limit keeps a stray '&' from pairing with a far-off ';'. The longest plain form,
  // `&#x10FFFF;`, has its ';' 9 bytes on and fits.
  if (end == std::string_view::npos || end - at > 12)
    return 0;
  const std::string_view name = s.substr(at + 1, end - at - 1);
  static const struct {
    const char *name;
    char c;
  } NAMED[] = {{"amp", '&'}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
  for (const auto &n : NAMED)
    if (name == n.name) {
      cp = static_cast<unsigned char>(n.c);
      // The length takes in both '&' and ';': for `&amp;` the ';' is 4 bytes on, so 5 is returned.
      return end - at + 1;
    }
  if (name.size() < 2 || name[0] != '#')
    return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
  // The digits must be used up to the last one, so `&#12a;` is no entity, and neither is `&#x;`.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
    return 0;
  // &#0; too: the writer gives a NUL byte of a host string so.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  cp = v;
  return end - at + 1;
}

} // namespace

std::int64_t intOf(const Value &v) {
  std::string_view t = v.text;
  // std::from_chars takes a '-' but no '+', while the lexer leaves the '+' in the text.
  if (!t.empty() && t[0] == '+')
    t.remove_prefix(1);
  std::int64_t n = 0;
  std::from_chars(t.data(), t.data() + t.size(), n);
  return n;
}

double realOf(const Value &v) {
  std::string_view t = v.text;
  bool negative = false;
  // The sign comes off first, so that "-inf" compares as "inf"; it is put back at the end.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  double d = 0;
  if (equalsNoCase(t, "nan"))
    d = std::numeric_limits<double>::quiet_NaN();
  else if (equalsNoCase(t, "inf"))
    d = std::numeric_limits<double>::infinity();
  else
    std::from_chars(t.data(), t.data() + t.size(), d);
  return negative ? -d : d;
}

std::string stringOf(const Value &v) {
  const std::string_view s = v.text;
  std::size_t amp = s.find('&');
  if (amp == std::string_view::npos)
    return std::string(s);
  std::string out(s.substr(0, amp));
  for (std::size_t i = amp; i < s.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = s[i] == '&' ? entity(s, i, cp) : 0;
    // An '&' that starts no entity is copied alone and the scan goes on right behind it, so
    // `&&amp;` gives "&&". Decoded text is not scanned again: `&amp;lt;` gives "&lt;".
    if (n == 0) {
      out += s[i++];
      continue;
    }
    appendUtf8(out, cp);
    i += n;
  }
  return out;
}

void appendEscaped(std::string &out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // 0x7F is a control too and falls through to the numeric form, as a line feed does, which
    // becomes `&#10;`.
    if (c >= 0x20 && c < 0x7F && c != '&' && c != '"') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == '&' || c == '"') {
      out += c == '&' ? "&amp;" : "&quot;";
      ++i;
      continue;
    }
    std::uint32_t cp = c;
    // A whole sequence becomes one entity: the bytes C3 A9 give code point 233, written `&#233;`,
    // and i moves on by 2. The precondition keeps n above 0, which the loop needs to advance.
    std::size_t n = c < 0x80 ? 1 : utf8Sequence(reinterpret_cast<const unsigned char *>(s.data()) + i, s.size() - i, cp);
    assert(n != 0 && "UTF-8 text");
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, cp);
    out += "&#";
    out.append(buf, r.ptr);
    out += ';';
    i += n;
  }
}

bool isUtf8(std::string_view s, std::size_t &bad) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = p[i] < 0x80 ? 1 : utf8Sequence(p + i, s.size() - i, cp);
    if (n == 0) {
      // The offset is that of the sequence's first byte, even if a later byte breaks it. `bad` is
      // left untouched on success.
      bad = i;
      return false;
    }
    i += n;
  }
  return true;
}

namespace {

// Sixteen bytes at a time, as the compiler's vectors give them on any
// target: the flags of a compare are 0 or -1 in each byte.
typedef unsigned char Bytes __attribute__((vector_size(16)));

Bytes splat(unsigned char c) {
  Bytes v;
  for (int k = 0; k < 16; ++k)
    v[k] = c;
  return v;
}

/// The bytes among `n` whose bits under `mask` equal `value`'s.
std::size_t countMasked(const char *p, std::size_t n, unsigned char mask, unsigned char value) {
  const Bytes m = splat(mask), v = splat(value);
  std::size_t count = 0, i = 0;
  while (i + 16 <= n) {
    Bytes sums = splat(0); // each byte counts up to 255 blocks
    for (int rounds = 0; rounds < 255 && i + 16 <= n; ++rounds, i += 16) {
      // memcpy lets the block start at any address, where a cast pointer would need alignment.
      Bytes b;
      std::memcpy(&b, p + i, 16);
      // A match is -1, so subtracting it adds one to that byte's count. After 255 rounds, or 4080
      // bytes, a count could wrap, so the sums are emptied into `count` by then.
      sums -= reinterpret_cast<Bytes>((b & m) == v);
    }
    for (int k = 0; k < 16; ++k)
      count += sums[k];
  }
  for (; i < n; ++i)
    count += (static_cast<unsigned char>(p[i]) & mask) == value;
  return count;
}

/// The characters among `n` bytes of UTF-8: every byte but 10xxxxxx.
std::size_t characters(const char *p, std::size_t n) { return n - countMasked(p, n, 0xC0, 0x80); }

} // namespace

Lexer::Lexer(std::istream &in, kvr::ReadBudget &budget, std::size_t block)
    : in_(in), budget_(budget), block_(std::max<std::size_t>(block, 1)), keep_(block_ / 8 + 1),
      room_(std::min(block_, std::size_t(1) << 16)) {
  // With a tiny block the byte order mark may arrive over several reads, so reading goes on until
  // three bytes are there or the stream ends.
  while (!ended_ && text_.size() < 3)
    read(room_);
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
    // base_ stays 0 here, which makes offsets count from behind the mark; read_ still includes it.
    buffer_.erase(0, 3);
    text_ = std::string_view(buffer_.data(), text_.size() - 3);
  }
}

void Lexer::read(std::size_t room) {
  const std::size_t size = text_.size();
  // Growing may reallocate, which leaves older views dangling; text_ is set anew below for that
  // reason. At least doubling keeps the copying small when one token spans many reads.
  if (buffer_.size() < size + room)
    buffer_.resize(std::max(size + room, buffer_.size() * 2));
  const std::size_t got = readBytes(in_, &buffer_[size], room);
  read_ += got;
  // The budget is given the running total, not the size of this read.
  budget_.read(read_);
  // A short read marks the end. A stream of exactly `room` bytes is seen to end only at the next
  // read, which gets 0.
  ended_ = got < room;
  text_ = std::string_view(buffer_.data(), size + got);
  room_ = std::min(block_, room_ * 2);
}

bool Lexer::more(std::size_t i) {
  // Inside a token: the text in hand grows, none of it is dropped.
  while (!ended_ && i >= text_.size())
    read(room_);
  return i < text_.size();
}

void Lexer::release() {
  where(offset());
  // The cursor now stands at the next token, which is about to become text_[0]. This must come
  // before the move, since where() walks the bytes that are dropped.
  basePlace_ = cursor_;
  cursorAt_ = 0;
  const std::size_t left = text_.size() - at_;
  // The two ranges may overlap, hence memmove.
  std::memmove(&buffer_[0], buffer_.data() + at_, left);
  base_ += at_;
  at_ = 0;
  text_ = std::string_view(buffer_.data(), left);
  if (!ended_)
    read(std::max(room_, buffer_.size() - left));
}

void Lexer::advance(Place &p, std::string_view t) {
  std::size_t i = 0;
  if (!t.empty() && p.afterCR && t[0] == '\n')
    i = 1; // the end of a "\r\n" whose '\r' ended the line
  if (t.find('\r', i) == std::string_view::npos) {
    if (!t.empty())
      p.afterCR = false;
    const std::size_t lines = countMasked(t.data() + i, t.size() - i, 0xFF, '\n');
    if (lines != 0) {
      p.line += static_cast<std::int64_t>(lines);
      p.column = 1;
      i = t.rfind('\n') + 1;
    }
    p.column += static_cast<std::int64_t>(characters(t.data() + i, t.size() - i));
    return;
  }
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\n' && p.afterCR) {
      p.afterCR = false;
      continue;
    }
    p.afterCR = c == '\r';
    if (c == '\n' || c == '\r') {
      ++p.line;
      p.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++p.column;
    }
  }
}

kvr::Where Lexer::where(std::size_t offset) {
  assert(offset >= base_ && "a place in hand");
  const std::size_t at = std::min(offset - base_, text_.size());
  // The cursor only walks forward; for an earlier offset it starts again at the front of the text
  // in hand. Offsets 10 and then 50 scan 50 bytes in all, the reverse order 60.
  if (at < cursorAt_) {
    cursor_ = basePlace_;
    cursorAt_ = 0;
  }
  advance(cursor_, text_.substr(cursorAt_, at - cursorAt_));
  cursorAt_ = at;
  return kvr::Where::atLine(cursor_.line, cursor_.column);
}

bool Lexer::atEnd() {
  for (;;) {
    std::size_t i = at_;
    // Taken afresh in each round, because more() may have moved the buffer.
    const char *t = text_.data();
    const std::size_t n = text_.size();
    while (i < n && space(t[i]))
      ++i;
    at_ = i;
    if (i == n) {
      if (more(i))
        continue;
      return true;
    }
    if (t[i] != '#')
      return false;
    for (;;) {
      const std::size_t eol = text_.find_first_of("\n\r", at_);
      if (eol != std::string_view::npos) {
        // The line end itself is left for the white space loop of the next round.
        at_ = eol;
        break;
      }
      // Moving at_ to the end means that the next search looks only at newly read bytes.
      at_ = text_.size();
      if (!more(at_))
        break;
    }
  }
}

bool Lexer::closes() {
  if (atEnd() || text_[at_] != ']')
    return false;
  ++at_;
  return true;
}

Pair Lexer::pair() {
  const std::size_t keyAt = at_;
  // Only the size is kept, because value() may move the buffer. The index keyAt stays good, as
  // reading on drops nothing.
  const std::size_t size = key().size();
  const Value v = value(); // which may read on: the key's view is taken after
  return {text_.substr(keyAt, size), v, base_ + keyAt};
}

std::string_view Lexer::key() {
  const std::size_t start = at_;
  if (!keyStart(text_[at_])) {
    const unsigned char c = static_cast<unsigned char>(text_[at_]);
    fail(offset(), c == '[' ? "a list needs a key in front of it"
                   : c < 0x20 || c >= 0x7F ? "the byte " + byteText(c) + " cannot start a key"
                                           : std::string("a key is expected, not '") + text_[at_] + "'");
  }
  while (has(at_) && keyChar(text_[at_]))
    ++at_;
  // A quote may follow the key directly, as in `label"x"`, and so may a bracket; `a-b` fails at
  // the '-'. At the end of the text delimiter() is already true, so text_[at_] is not touched.
  if (!delimiter(at_) && text_[at_] != '"')
    fail(offset(), "a key holds letters, digits and '_' only");
  return text_.substr(start, at_ - start);
}

Value Lexer::value() {
  if (atEnd())
    fail(offset(), "the document ends where a value is expected");
  const char c = text_[at_];
  if (c == '[') {
    ++at_;
    // at_ is already past the '[', so one is taken off to give the bracket's own offset.
    return {Kind::List, std::string_view(), offset() - 1};
  }
  if (c == '"')
    return string();
  // 'n' and 'i' let in nan and inf; another word, such as `node`, is turned down in number() for
  // having no digits.
  if (digit(c) || c == '+' || c == '-' || c == '.' || c == 'n' || c == 'N' || c == 'i' || c == 'I')
    return number();
  if (c == ']')
    fail(offset(), "a key has no value before ']'");
  fail(offset(), "a value is expected: a number, a string in double quotes or a list");
}

Value Lexer::number() {
  const std::size_t start = at_;
  std::size_t i = at_;
  if (text_[i] == '+' || text_[i] == '-')
    ++i;
  std::size_t wordEnd = i;
  // The whole word is taken before comparing, so `nan1` does not pass as nan.
  while (has(wordEnd) && keyChar(text_[wordEnd]))
    ++wordEnd;
  const std::string_view word = text_.substr(i, wordEnd - i);
  if (equalsNoCase(word, "nan") || equalsNoCase(word, "inf")) {
    at_ = wordEnd;
    if (!delimiter(at_))
      fail(offset(), "a number must be followed by white space or a bracket");
    return {Kind::Real, text_.substr(start, at_ - start), base_ + start};
  }
  std::size_t digits = 0;
  while (has(i) && digit(text_[i]))
    ++i, ++digits;
  bool real = false;
  if (has(i) && text_[i] == '.') {
    real = true;
    ++i;
    while (has(i) && digit(text_[i]))
      ++i, ++digits;
  }
  // Digits on either side of the point will do: `5.` and `.5` are reals, a lone `.` or `-` is an
  // error.
  if (digits == 0)
    fail(base_ + start, "a value is expected: a number, a string in double quotes or a list");
  if (has(i) && (text_[i] == 'e' || text_[i] == 'E')) {
    std::size_t j = i + 1;
    if (has(j) && (text_[j] == '+' || text_[j] == '-'))
      ++j;
    // The exponent is taken only if a digit follows. In `1e` the number ends before the 'e', which
    // then fails the delimiter check.
    if (has(j) && digit(text_[j])) {
      real = true;
      i = j;
      while (has(i) && digit(text_[i]))
        ++i;
    }
  }
  at_ = i;
  if (!delimiter(at_))
    fail(offset(), "a number must be followed by white space or a bracket");
  // Taken after delimiter(), the last call here that may read on and move the buffer.
  const std::string_view t = text_.substr(start, at_ - start);
  if (real)
    return {Kind::Real, t, base_ + start};
  std::string_view d = t[0] == '+' ? t.substr(1) : t;
  std::int64_t n = 0;
  auto r = std::from_chars(d.data(), d.data() + d.size(), n);
  // The conversion serves only to test the range: 9223372036854775807 is an Int,
  // 9223372036854775808 a BigInt.
  return {r.ec == std::errc() ? Kind::Int : Kind::BigInt, t, base_ + start};
}

Value Lexer::string() {
  const std::size_t start = at_;
  // The next quote always ends the string, since a quote inside one is written as `&quot;`.
  std::size_t end = text_.find('"', start + 1);
  while (end == std::string_view::npos) {
    const std::size_t from = text_.size();
    if (!more(from))
      fail(base_ + start, "the string that starts here is not closed");
    // The search resumes where the new bytes begin, so a long string is not scanned again for each
    // block.
    end = text_.find('"', from);
  }
  const std::string_view s = text_.substr(start + 1, end - start - 1);
  std::size_t bad = 0;
  if (!isUtf8(s, bad))
    fail(base_ + start + 1 + bad, "the byte " + byteText(static_cast<unsigned char>(s[bad])) +
                                      " is not part of a valid UTF-8 character");
  at_ = end + 1;
  // The text leaves out the quotes, but the offset is that of the opening quote.
  return {Kind::String, s, base_ + start};
}

bool looksLikeGml(std::string_view head) {
  // A document cut short by the head is judged on what it shows: keys and
  // scalar values, the first list opened by `graph`.
  std::size_t i = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // The bound limits the work on a long run of scalar pairs; without a list among the first 64 the
  // answer is no.
  for (int pairs = 0; pairs < 64; ++pairs) {
    for (;;) {
      while (i < head.size() && Lexer::space(head[i]))
        ++i;
      if (i < head.size() && head[i] == '#') {
        while (i < head.size() && head[i] != '\n' && head[i] != '\r')
          ++i;
        continue;
      }
      break;
    }
    if (i == head.size() || !keyStart(head[i]))
      return false;
    const std::size_t keyAt = i;
    while (i < head.size() && keyChar(head[i]))
      ++i;
    const std::string_view key = head.substr(keyAt, i - keyAt);
    const std::size_t afterKey = i;
    while (i < head.size() && Lexer::space(head[i]))
      ++i;
    if (i == head.size() || i == afterKey)
      return false;
    // The first list decides. `Version 1 graph [` passes on its second pair, while `node [` is
    // refused at once.
    if (head[i] == '[')
      return key == "graph";
    if (head[i] == '"') {
      const std::size_t end = head.find('"', i + 1);
      if (end == std::string_view::npos)
        return false;
      i = end + 1;
    } else {
      const std::size_t start = i;
      while (i < head.size() && !Lexer::space(head[i]))
        ++i;
      const std::string_view v = head.substr(start, i - start);
      double d = 0;
      std::string_view n = !v.empty() && (v[0] == '+' || v[0] == '-') ? v.substr(1) : v;
      auto r = std::from_chars(n.data(), n.data() + n.size(), d);
      // The whole word must be a number, which turns down prose: in "hello world" the word "world"
      // would be the value of the key "hello".
      if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size())
        return false;
    }
  }
  return false;
}

} // namespace gml
} // namespace kvrb
