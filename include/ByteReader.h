//===- ByteReader.h - bounded reading of serialized bytes -------*- C++ -*-===//
//
// A cursor over bytes in memory that never reads past its end. Every read
// that does not fit throws FormatError naming the absolute byte offset where
// it failed, so a reader of untrusted files reports what and where instead of
// crashing. The cursor borrows the bytes; they must outlive it.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_BYTEREADER_H
#define KVR_BYTEREADER_H

#include "ByteOrder.h"
#include "Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr {

class ByteReader {
public:
  /// `base` is the offset of data[0] in the whole file, used in messages.
  ByteReader(const void *data, std::size_t size, std::uint64_t base = 0)
      : begin_(static_cast<const unsigned char *>(data)), pos_(begin_),
        end_(begin_ + size), base_(base) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  bool atEnd() const { return pos_ == end_; }
  /// Absolute offset of the next byte to read.
  std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(pos_ - begin_); }

  [[noreturn]] void fail(const std::string &message) const { throw FormatError(offset(), message); }

  /// Throws unless `n` more bytes are there; `what` names the field.
  void require(std::size_t n, const char *what) const {
    if (remaining() < n)
      fail(std::string("truncated ") + what + ": needs " + std::to_string(n) +
           " bytes, " + std::to_string(remaining()) + " left");
  }

  /// Throws unless `count` items of at least `minItemSize` bytes each can
  /// still follow. Called before allocating anything for a count read from
  /// the input, so a hostile count cannot make a huge allocation.
  void requireItems(std::uint64_t count, std::size_t minItemSize, const char *what) const {
    if (minItemSize != 0 && count > remaining() / minItemSize)
      fail(std::string(what) + " count " + std::to_string(count) + " needs at least " +
           std::to_string(count * minItemSize) + " bytes, " + std::to_string(remaining()) +
           " left");
  }

  std::uint8_t u8(const char *what = "byte") {
    require(1, what);
    return *pos_++;
  }
  std::uint32_t u32(const char *what = "32-bit integer") {
    require(4, what);
    std::uint32_t v = loadLE32(pos_);
    pos_ += 4;
    return v;
  }
  std::uint64_t u64(const char *what = "64-bit integer") {
    require(8, what);
    std::uint64_t v = loadLE64(pos_);
    pos_ += 8;
    return v;
  }
  float f32(const char *what = "float") { return floatFromBits(u32(what)); }
  double f64(const char *what = "double") { return doubleFromBits(u64(what)); }

  /// Returns a pointer to the next `n` bytes and moves past them.
  const unsigned char *bytes(std::size_t n, const char *what = "bytes") {
    require(n, what);
    const unsigned char *p = pos_;
    pos_ += n;
    return p;
  }

  /// A string in its length-prefixed form: 4-byte length, then the bytes.
  std::string lengthPrefixed(const char *what = "string") {
    std::uint32_t n = u32(what);
    const unsigned char *p = bytes(n, what);
    return std::string(reinterpret_cast<const char *>(p), n);
  }

private:
  const unsigned char *begin_;
  const unsigned char *pos_;
  const unsigned char *end_;
  std::uint64_t base_;
};

} // namespace kvr

#endif // KVR_BYTEREADER_H
