//===- kvrb/Utf8.h - UTF-8 sequences ----------------------------*- C++ -*-===//
//
// The text formats check the UTF-8 they read and write, and turn character
// references (XML's, GML's &#N;) into it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_UTF8_H
#define KVRB_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvrb {

/// Length of the well-formed UTF-8 sequence at `p` (of `n` bytes left), with
/// its code point in `cp`; 0 when the bytes are not UTF-8. Overlong forms,
/// surrogates and values past U+10FFFF are not.
inline std::size_t utf8Sequence(const unsigned char *p, std::size_t n, std::uint32_t &cp) {
  unsigned char b = p[0];
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b > 0xF4 || n < len)
    return 0;
  cp = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  static const std::uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

/// Whether the `n` bytes at `p`, fewer than their lead byte announces, are
/// the start of some well-formed sequence: text cut inside a character.
inline bool utf8Begun(const unsigned char *p, std::size_t n) {
  unsigned char b = p[0];
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || n >= len)
    return false;
  // Only the second byte narrows what may follow; 0x80 completes the rest.
  unsigned char full[4] = {b, 0x80, 0x80, 0x80};
  if (n > 1)
    full[1] = p[1];
  if (n > 2)
    full[2] = p[2];
  std::uint32_t cp = 0;
  return utf8Sequence(full, len, cp) == len;
}

/// Appends the UTF-8 of the code point `cp`. Precondition: `cp` is at most
/// U+10FFFF.
inline void appendUtf8(std::string &out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

} // namespace kvrb

#endif // KVRB_UTF8_H
