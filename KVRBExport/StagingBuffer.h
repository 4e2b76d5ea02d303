//===- StagingBuffer.h - in-memory staging of value record batches -*- C++ -*-===//
//
// The property section gathers up to 1000 value records in memory and hands
// them to the output with one write. StagingBuffer is the std::streambuf the
// records are written into, by the section writer itself (the file index)
// and by the host's value writers (through a std::ostream over the buffer).
//
// It works in one of two ways, chosen at construction:
//   fixed     one block of exactly the capacity given, allocated once and
//             reused for every batch; bytes that would go past its end are
//             dropped and overrun() turns true, so a writer that writes more
//             than it announced can never run past the block;
//   growable  storage that grows as records need it and keeps its size
//             across batches, so it stops allocating once it fits the
//             largest batch.
//
// Neither way makes the stream over it fail: a refused write would turn into
// an exception once the stream throws on badbit, which the section writer
// needs for allocation failures. Whether a record came out whole is for the
// writer to tell from size() and overrun().
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_STAGINGBUFFER_H
#define KVRB_STAGINGBUFFER_H

#include "ByteOrder.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>

namespace kvr {

class StagingBuffer final : public std::streambuf {
public:
  /// A fixed block of `fixedCapacity` bytes; 0, or a block that cannot be
  /// allocated, gives growable storage instead.
  explicit StagingBuffer(std::size_t fixedCapacity) {
    if (fixedCapacity == 0)
      return;
    storage_.reset(new (std::nothrow) char[fixedCapacity]);
    if (storage_ != nullptr) {
      capacity_ = fixedCapacity;
      fixed_ = true;
      setp(storage_.get(), storage_.get() + capacity_);
    }
  }
  StagingBuffer(const StagingBuffer &) = delete;
  StagingBuffer &operator=(const StagingBuffer &) = delete;

  bool isFixed() const { return fixed_; }
  /// Bytes staged since the last flush.
  std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }
  /// True once a write did not fit into a fixed block.
  bool overrun() const { return overrun_; }

  /// Stages `v` as 4 little-endian bytes: what sputn of those bytes does,
  /// without the virtual call and the copy of a length known only at run
  /// time. The section writer stages the file index of every record so.
  void putLE32(std::uint32_t v) {
    if (epptr() - pptr() >= 4) {
      storeLE32(reinterpret_cast<unsigned char *>(pptr()), v);
      pbump(4);
      return;
    }
    unsigned char b[4];
    storeLE32(b, v);
    xsputn(reinterpret_cast<const char *>(b), 4);
  }

  /// Stages the `n` bytes at `p`: what sputn does, without the stream and
  /// the virtual call.
  void putBytes(const char *p, std::size_t n) {
    if (static_cast<std::size_t>(epptr() - pptr()) >= n) {
      copySmall(pptr(), p, n);
      advance(n);
      return;
    }
    xsputn(p, static_cast<std::streamsize>(n));
  }

  /// Replaces the 4 staged bytes at `offset` by `v`, little-endian.
  void overwriteLE32(std::size_t offset, std::uint32_t v) {
    assert(offset + 4 <= size() && "only bytes already staged are replaced");
    storeLE32(reinterpret_cast<unsigned char *>(pbase() + offset), v);
  }

  /// Hands the staged bytes to `os` in one write and starts the next batch
  /// at the start of the storage.
  void flushTo(std::ostream &os) {
    if (size() != 0)
      os.write(pbase(), static_cast<std::streamsize>(size()));
    setp(storage_.get(), storage_.get() + capacity_);
  }

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    std::size_t want = static_cast<std::size_t>(n);
    std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    if (want > room) {
      if (fixed_) {
        overrun_ = true;
        want = room;
      } else {
        grow(want);
      }
    }
    if (want != 0)
      std::memcpy(pptr(), s, want);
    advance(want);
    return n;
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }

private:
  /// memcpy, with the short lengths of most labels copied by two fixed
  /// moves that overlap instead of a call: 11 bytes go as bytes 0-7 and
  /// 3-10. Never reads or writes outside the `n` bytes.
  static void copySmall(char *to, const char *from, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n != 0) {
      std::memcpy(to, from, n);
    }
  }

  /// Makes room for `extra` more bytes; what is staged stays in place.
  void grow(std::size_t extra) {
    const std::size_t used = size();
    // Doubling keeps the copies linear in the batch size; 4096 saves the
    // first few tiny steps.
    const std::size_t wanted = std::max({used + extra, capacity_ * 2, std::size_t(4096)});
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (used != 0)
      std::memcpy(bigger.get(), pbase(), used);
    storage_ = std::move(bigger);
    capacity_ = wanted;
    setp(storage_.get(), storage_.get() + capacity_);
    advance(used);
  }

  /// pbump takes an int; a batch of long strings may exceed it.
  void advance(std::size_t n) {
    while (n > static_cast<std::size_t>(INT_MAX)) {
      pbump(INT_MAX);
      n -= static_cast<std::size_t>(INT_MAX);
    }
    pbump(static_cast<int>(n));
  }

  std::unique_ptr<char[]> storage_; // owned; null until a growable buffer first grows
  std::size_t capacity_ = 0;
  bool fixed_ = false;
  bool overrun_ = false;
};

} // namespace kvr

#endif // KVRB_STAGINGBUFFER_H
