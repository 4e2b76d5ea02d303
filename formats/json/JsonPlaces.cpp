//===- JsonPlaces.cpp - faults and paths found in a document's text -------===//
#include "JsonPlaces.h"

#include "kvrb/Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kvrb {
namespace json {
namespace {

// Reads JSON text a byte at a time, for messages only. The grammar of strings, numbers and
// literals sits in Scanner, whose single position moves past each token and whose methods return
// false with the reason in `fault` and the offset kept for faultAt(). firstFault drives it with a
// three-state loop and a stack of open containers, checking everything; placeOf drives it down a
// path and, being given a whole document, checks next to nothing. pathText is the counterpart for
// people, turning the same path into words with the two small helpers that decide on and write
// quoted keys.
bool identifierLike(std::string_view key) {
  if (key.empty())
    return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    // A digit counts only after the first character: `n1` can follow a dot, while `1n` is written
    // `["1n"]`.
    if (!letter && !(i > 0 && c >= '0' && c <= '9'))
      return false;
  }
  return true;
}

// Only the quote and the backslash are escaped, enough to show where the key ends; other bytes,
// control characters among them, go into the message as they are.
void quoted(std::string &out, std::string_view key) {
  out += '"';
  for (char c : key) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  out += '"';
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// A scan of a document's text; pos_ moves forward only.
class Scanner {
public:
  explicit Scanner(std::string_view text) : t_(text) {}

  std::size_t pos() const { return pos_; }
  void skipSpace() {
    while (pos_ < t_.size() && space(t_[pos_]))
      ++pos_;
  }
  bool atEnd() const { return pos_ >= t_.size(); }
  char peek() const { return t_[pos_]; }
  void advance() { ++pos_; }

  /// A string at pos_ (its opening quote), its content unescaped into
  /// `out` when given; false with `fault` set for a bad one.
  bool string(std::string *out, std::string &fault) {
    // The caller has already seen the opening quote, so it is stepped over unchecked. A quote met
    // in the loop closes the string, as an escaped one is consumed whole by escape().
    ++pos_;
    while (true) {
      if (pos_ >= t_.size())
        return failed(fault, "the document ends inside a string");
      const unsigned char c = static_cast<unsigned char>(t_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20)
        return failed(fault, "a control character stands unescaped in a string");
      if (c == '\\') {
        if (!escape(out, fault))
          return false;
        continue;
      }
      // A multi-byte character is checked as a unit and copied as the bytes it took, so a bad
      // sequence is reported at its first byte.
      if (c >= 0x80) {
        const std::size_t start = pos_;
        if (!utf8(fault))
          return false;
        if (out != nullptr)
          out->append(t_.substr(start, pos_ - start));
        continue;
      }
      if (out != nullptr)
        *out += static_cast<char>(c);
      ++pos_;
    }
  }

  // Precondition: pos_ is on a minus or a digit, as firstFault sees to. The grammar is checked by
  // hand first, since strtod and its kin accept more than JSON does, and only the finished token
  // is handed to them for its range.
  bool number(std::string &fault) {
    const std::size_t start = pos_;
    if (t_[pos_] == '-')
      ++pos_;
    if (pos_ >= t_.size() || !digit(t_[pos_]))
      return failed(fault, "a number needs a digit here");
    if (t_[pos_] == '0') {
      ++pos_;
      if (pos_ < t_.size() && digit(t_[pos_]))
        return failed(fault, "a number does not start with 0 followed by digits");
    } else {
      while (pos_ < t_.size() && digit(t_[pos_]))
        ++pos_;
    }
    bool integer = true;
    if (pos_ < t_.size() && t_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (pos_ >= t_.size() || !digit(t_[pos_]))
        return failed(fault, "a number needs a digit after its decimal point");
      while (pos_ < t_.size() && digit(t_[pos_]))
        ++pos_;
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-'))
        ++pos_;
      if (pos_ >= t_.size() || !digit(t_[pos_]))
        return failed(fault, "a number needs a digit in its exponent");
      while (pos_ < t_.size() && digit(t_[pos_]))
        ++pos_;
    }
    const std::string token(t_.substr(start, pos_ - start));
    errno = 0;
    // Negative integers are held to the signed range and the others to the unsigned one, so
    // 18446744073709551615 passes and 18446744073709551616 is a fault, placed at the number's
    // first character.
    if (integer) {
      if (token[0] == '-')
        (void)std::strtoll(token.c_str(), nullptr, 10);
      else
        (void)std::strtoull(token.c_str(), nullptr, 10);
      if (errno == ERANGE)
        return failedAt(fault, start, "an integer beyond 64 bits");
    } else {
      const double v = std::strtod(token.c_str(), nullptr);
      // strtod may set ERANGE for a result too small as well; only an infinite result is refused,
      // so 1e999 is a fault and 1e-999 is not.
      if (errno == ERANGE && std::fabs(v) == HUGE_VAL)
        return failedAt(fault, start, "a number beyond the range of doubles");
    }
    return true;
  }

  // Only the word itself is compared. For `truex` this succeeds, and the `x` is then reported by
  // firstFault as something that cannot follow a value.
  bool literal(std::string &fault) {
    for (std::string_view word : {"true", "false", "null"})
      if (t_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    return failed(fault, "not a JSON value (true, false, null, a number, a string, an array or an object)");
  }

  /// Past the value at pos_ of a document known to be whole.
  void skipValue() {
    std::string none;
    // Brackets are counted without being matched by type, which suffices in a whole document.
    // Strings go through string(), so a bracket inside one is not counted. A scalar leaves depth
    // at 0 and ends the loop after one round; the final skipSpace leaves pos_ on the comma or the
    // closing bracket.
    std::size_t depth = 0;
    do {
      skipSpace();
      const char c = t_[pos_];
      if (c == '{' || c == '[') {
        ++depth;
        ++pos_;
      } else if (c == '}' || c == ']') {
        --depth;
        ++pos_;
      } else if (c == '"') {
        string(nullptr, none);
      } else if (c == ',' || c == ':') {
        ++pos_;
      } else {
        while (pos_ < t_.size() && !space(t_[pos_]) && t_[pos_] != ',' && t_[pos_] != '}' && t_[pos_] != ']')
          ++pos_;
      }
      skipSpace();
    } while (depth > 0 && pos_ < t_.size());
  }

  std::size_t faultAt() const { return faultAt_; }

private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool failed(std::string &fault, const char *why) { return failedAt(fault, pos_, why); }
  bool failedAt(std::string &fault, std::size_t at, const char *why) {
    fault = why;
    faultAt_ = at;
    return false;
  }

  // pos_ is on the backslash. Faults found after pos_ has moved are still placed at `start`, so
  // the message points to the escape as a whole.
  bool escape(std::string *out, std::string &fault) {
    const std::size_t start = pos_;
    if (pos_ + 1 >= t_.size())
      return failed(fault, "the document ends inside a string");
    const char c = t_[pos_ + 1];
    // The two strings run in parallel: the character at one index of `plain` stands for the one at
    // that index of `meant`. Keep them equally long and in the same order.
    const char *plain = "\"\\/bfnrt";
    const char *meant = "\"\\/\b\f\n\r\t";
    for (int i = 0; plain[i] != '\0'; ++i)
      if (c == plain[i]) {
        if (out != nullptr)
          *out += meant[i];
        pos_ += 2;
        return true;
      }
    if (c != 'u')
      return failed(fault, "not an escape JSON has");
    unsigned int u = 0;
    if (!hex4(pos_ + 2, u))
      return failedAt(fault, start, "\\u needs four hexadecimal digits");
    pos_ += 6;
    if (u >= 0xDC00 && u <= 0xDFFF)
      return failedAt(fault, start, "a low surrogate without a high one before it");
    if (u >= 0xD800 && u <= 0xDBFF) {
      unsigned int low = 0;
      if (t_.substr(pos_, 2) != "\\u" || !hex4(pos_ + 2, low) || low < 0xDC00 || low > 0xDFFF)
        return failedAt(fault, start, "a high surrogate without a low one after it");
      pos_ += 6;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr)
      appendUtf8(*out, u);
    return true;
  }

  // `u` is the number only when this returns true; a bad digit leaves it partly built.
  bool hex4(std::size_t at, unsigned int &u) const {
    if (at + 4 > t_.size())
      return false;
    u = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = t_[i];
      const int v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (v < 0)
        return false;
      u = u * 16 + static_cast<unsigned int>(v);
    }
    return true;
  }

  // The caller has joined surrogate pairs, so no lone surrogate arrives here. 0xE9 takes the
  // two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  static void appendUtf8(std::string &out, unsigned int u) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }

  /// One UTF-8 character at pos_.
  bool utf8(std::string &fault) {
    std::uint32_t cp;
    const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char *>(t_.data()) + pos_, t_.size() - pos_, cp);
    if (n == 0)
      return failed(fault, "bytes that are not UTF-8");
    pos_ += n;
    return true;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  std::size_t faultAt_ = 0;
};

} // namespace

// A dot goes before a plain key only when something stands before it: index 17 then key `a` gives
// `[17].a`, and a leading `a` stands alone. An empty path is the top value.
std::string pathText(const Path &path) {
  std::string s;
  for (const Step &step : path) {
    if (step.isIndex) {
      s += '[';
      s += std::to_string(step.index);
      s += ']';
    } else if (identifierLike(step.key)) {
      if (!s.empty())
        s += '.';
      s += step.key;
    } else {
      s += '[';
      quoted(s, step.key);
      s += ']';
    }
  }
  return s.empty() ? "the document" : s;
}

// Returns true when there IS a fault, which is why the `fail` helper returns true; `offset` and
// `message` are untouched when it returns false. The stack `open` stands in for recursion, so deep
// nesting costs one character a level.
bool firstFault(std::string_view text, std::size_t &offset, std::string &message) {
  Scanner s(text);
  std::vector<char> open; // '{' or '[' of each container around the scan
  const auto fail = [&](std::size_t at, const std::string &why) {
    offset = at;
    message = why;
    return true;
  };
  const auto inside = [&]() -> std::string {
    return open.empty() ? "" : open.back() == '{' ? " inside an object" : " inside an array";
  };
  enum { Value, Key, After } state = Value;
  s.skipSpace();
  if (s.atEnd())
    return fail(s.pos(), "the document holds no JSON value");
  std::string fault;
  while (true) {
    s.skipSpace();
    if (state == Value) {
      if (s.atEnd())
        return fail(s.pos(), "the document ends where a value is expected");
      const char c = s.peek();
      if (c == '{' || c == '[') {
        // Tested before the push: 1024 containers may be open at once, and the bracket of the
        // 1025th is the fault.
        if (open.size() == MAX_DEPTH)
          return fail(s.pos(), "values nest deeper than " + std::to_string(MAX_DEPTH) + " levels");
        open.push_back(c);
        s.advance();
        s.skipSpace();
        // Only here may a container close without a value. After a comma the state is Key or
        // Value, so in `[1,]` the `]` is refused as no value, and in `{"a":1,}` the `}` as no key.
        if (!s.atEnd() && s.peek() == (c == '{' ? '}' : ']')) {
          s.advance();
          open.pop_back();
          state = After;
        } else {
          state = c == '{' ? Key : Value;
        }
        continue;
      }
      const bool ok = c == '"' ? s.string(nullptr, fault)
                      : c == '-' || (c >= '0' && c <= '9') ? s.number(fault)
                                                           : s.literal(fault);
      if (!ok)
        return fail(s.faultAt(), fault);
      state = After;
    } else if (state == Key) {
      if (s.atEnd())
        return fail(s.pos(), "the document ends inside an object");
      if (s.peek() != '"')
        return fail(s.pos(), "an object's key in double quotes is expected here");
      if (!s.string(nullptr, fault))
        return fail(s.faultAt(), fault);
      s.skipSpace();
      if (s.atEnd() || s.peek() != ':')
        return fail(s.pos(), "':' is expected after an object's key");
      s.advance();
      state = Value;
    } else {
      // With no container open the top value is complete, and only space may follow it.
      if (open.empty()) {
        if (!s.atEnd())
          return fail(s.pos(), "there is more after the document's value");
        return false;
      }
      if (s.atEnd())
        return fail(s.pos(), "the document ends" + inside());
      const char c = s.peek();
      const char close = open.back() == '{' ? '}' : ']';
      if (c == ',') {
        s.advance();
        state = open.back() == '{' ? Key : Value;
      } else if (c == close) {
        s.advance();
        open.pop_back();
      } else {
        return fail(s.pos(), std::string("',' or '") + close + "' is expected" + inside());
      }
    }
  }
}

// For `{"a":[10,20]}` and the path a, 1: the key matches and the scan stops at offset 5, the `[`;
// item 0 is skipped, and item 1 matches at offset 9. An empty path gives the first character that
// is not space.
std::size_t placeOf(std::string_view text, const Path &path) {
  Scanner s(text);
  std::string fault;
  s.skipSpace();
  for (const Step &step : path) {
    if (s.atEnd() || s.peek() != (step.isIndex ? '[' : '{'))
      return text.size();
    s.advance();
    s.skipSpace();
    bool found = false;
    for (std::size_t i = 0; !s.atEnd() && s.peek() != ']' && s.peek() != '}'; ++i) {
      if (!step.isIndex) {
        // The key is unescaped before it is compared, as the path holds keys in their parsed form.
        std::string key;
        s.string(&key, fault);
        s.skipSpace();
        s.advance(); // ':'
        s.skipSpace();
        found = key == step.key;
      } else {
        found = i == step.index;
      }
      if (found)
        break;
      s.skipValue();
      if (!s.atEnd() && s.peek() == ',') {
        s.advance();
        s.skipSpace();
      }
    }
    if (!found)
      return text.size();
  }
  return s.pos();
}

} // namespace json
} // namespace kvrb
