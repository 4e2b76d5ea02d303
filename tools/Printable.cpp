//===- Printable.cpp - text from files made safe for a terminal -----------===//
#include "Printable.h"

#include <cstdio>

namespace kvrbtool {
namespace {

void appendHex(std::string &out, const char *form, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  out += buf;
}

/// The length of the well-formed UTF-8 sequence at `s[i]` (2 to 4 bytes) and
/// its code point, or 0 when there is none (a stray, overlong, surrogate or
/// cut sequence).
std::size_t utf8Sequence(std::string_view s, std::size_t i, unsigned &cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size())
    return 0;
  cp = c & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80)
      return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  // The shortest form only, no surrogates, nothing past U+10FFFF.
  static const unsigned LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < LEAST[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  return n;
}

} // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        appendHex(out, "\\x%02X", c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    unsigned cp = 0;
    std::size_t n = utf8Sequence(s, i, cp);
    if (n == 0) {
      appendHex(out, "\\x%02X", c);
      ++i;
    } else if (cp <= 0x9F) {
      appendHex(out, "\\u%04X", cp);
      i += n;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

} // namespace kvrbtool
