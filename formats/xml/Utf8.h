//===- Utf8.h - UTF-8 sequences ---------------------------------*- C++ -*-===//
#ifndef KVRB_XML_UTF8_H
#define KVRB_XML_UTF8_H

#include <cstddef>
#include <cstdint>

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

} // namespace kvrb

#endif // KVRB_XML_UTF8_H
