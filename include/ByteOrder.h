//===- ByteOrder.h - little-endian integers, the same on every machine -*- C++ -*-===//
//
// Every integer of a .kvrb file and of the host's serialized forms is stored
// little-endian, whatever the byte order of the machine: shifted into
// bytes, or copied where the machine's own order is little-endian. Doubles and floats
// travel as their IEEE bit patterns through memcpy.
//
// Example: storeLE32(p, 0x22794C1B) writes the bytes 1B 4C 79 22.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_BYTEORDER_H
#define KVR_BYTEORDER_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>

namespace kvr {

// A little-endian machine stores the value's own bytes with one memcpy,
// which the compiler makes one store even inside a loop it vectorises;
// byte by byte, it often keeps the eight shifts and byte stores. Any other
// machine shifts the bytes out.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool NATIVE_LITTLE_ENDIAN = true;
#else
constexpr bool NATIVE_LITTLE_ENDIAN = false;
#endif

inline void storeLE32(unsigned char *p, std::uint32_t v) {
  if (NATIVE_LITTLE_ENDIAN) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void storeLE64(unsigned char *p, std::uint64_t v) {
  if (NATIVE_LITTLE_ENDIAN) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  for (int k = 0; k < 8; ++k)
    p[k] = static_cast<unsigned char>(v >> (8 * k));
}

inline std::uint32_t loadLE32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t loadLE64(const unsigned char *p) {
  return static_cast<std::uint64_t>(loadLE32(p)) |
         static_cast<std::uint64_t>(loadLE32(p + 4)) << 32;
}

inline std::uint32_t floatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline std::uint64_t doubleBits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
inline float floatFromBits(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline double doubleFromBits(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

namespace detail {

/// The put area of any stream buffer. Its operations are protected members
/// of std::streambuf; a pointer to member formed in a derived class still
/// points into std::streambuf, so it applies to every buffer.
struct PutArea : std::streambuf {
  static char *next(std::streambuf &b) { return (b.*&PutArea::pptr)(); }
  static char *end(std::streambuf &b) { return (b.*&PutArea::epptr)(); }
  static void advance(std::streambuf &b, int n) { (b.*&PutArea::pbump)(n); }
};

} // namespace detail

/// Writes `n` bytes to `os` as os.write(p, n) does. A few bytes at a time,
/// the sentry and the virtual call of os.write cost more than the copy, so
/// when the stream is good, flushes no tied stream, has no unitbuf flag and
/// its buffer has room, the bytes go straight into the buffer's put area:
/// what sputc does for one byte.
inline void writeBytes(std::ostream &os, const void *p, std::size_t n) {
  std::streambuf *b = os.rdbuf();
  const bool plain = os.good() && os.tie() == nullptr && (os.flags() & std::ios_base::unitbuf) == 0;
  if (plain && b != nullptr && n <= static_cast<std::size_t>(INT_MAX)) {
    char *next = detail::PutArea::next(*b);
    if (n <= static_cast<std::size_t>(detail::PutArea::end(*b) - next)) {
      std::memcpy(next, p, n);
      detail::PutArea::advance(*b, static_cast<int>(n));
      return;
    }
  }
  os.write(static_cast<const char *>(p), static_cast<std::streamsize>(n));
}

/// Writes `v` as 4 little-endian bytes with one stream write.
inline void writeLE32(std::ostream &os, std::uint32_t v) {
  unsigned char b[4];
  storeLE32(b, v);
  writeBytes(os, b, 4);
}

inline void writeLE64(std::ostream &os, std::uint64_t v) {
  unsigned char b[8];
  storeLE64(b, v);
  writeBytes(os, b, 8);
}

} // namespace kvr

#endif // KVR_BYTEORDER_H
