//===- RecordBatch.h - pairs of file integers, written 1000 at a time -*- C++ -*-===//
//
// The edge section and every range list of the hierarchy section are runs of
// 8-byte records, each two unsigned 32-bit little-endian integers. Writing
// them one by one would cost a stream call per record, and holding a whole
// list would cost memory in proportion to the graph; a batch keeps at most
// 1000 records in one fixed buffer and hands each full buffer to the stream
// with a single write.
//
// Example: 2500 records go out as writes of 8000, 8000 and 4000 bytes.
//
//===----------------------------------------------------------------------===//
#ifndef KVRBEXPORT_RECORDBATCH_H
#define KVRBEXPORT_RECORDBATCH_H

#include "ByteOrder.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

namespace kvr {

class RecordBatch {
public:
  static constexpr std::size_t CAPACITY = 1000;
  static constexpr std::size_t RECORD_SIZE = 8;
  static constexpr std::size_t BUFFER_SIZE = CAPACITY * RECORD_SIZE; // 8000

  /// `os` is borrowed and must outlive the batch. Records still held when
  /// the batch is destroyed are dropped: call flush() to keep them.
  explicit RecordBatch(std::ostream &os)
      // Left uninitialised: only the records stored are ever written, and a
      // hierarchy can have a range list per subgraph, most of them empty.
      : os_(os), buffer_(new unsigned char[BUFFER_SIZE]) {}
  RecordBatch(const RecordBatch &) = delete;
  RecordBatch &operator=(const RecordBatch &) = delete;

  /// Stores the record (first, second); a batch that becomes full goes out
  /// at once as one 8000-byte write.
  void add(std::uint32_t first, std::uint32_t second) {
    if (stage(first, second))
      flush();
  }

  /// Stores the record without writing anything: true when the batch is now
  /// full, and must be written with flush() before the next record.
  bool stage(std::uint32_t first, std::uint32_t second) {
    assert(held_ < CAPACITY && "a full batch is written before the next record");
    unsigned char *record = buffer_.get() + held_ * RECORD_SIZE;
    // One 64-bit store: first in the low half, so its bytes come first.
    storeLE64(record, static_cast<std::uint64_t>(second) << 32 | first);
    return ++held_ == CAPACITY;
  }

  /// Stores the `n` records (v[0], v[1]), (v[2], v[3]), ..., writing every
  /// batch that becomes full as it fills; what add() does for each.
  void addAll(const std::uint32_t *v, std::size_t n) {
    while (n != 0) {
      const std::size_t take = std::min(n, CAPACITY - held_);
      unsigned char *record = buffer_.get() + held_ * RECORD_SIZE;
      for (std::size_t k = 0; k < take; ++k)
        storeLE64(record + k * RECORD_SIZE, static_cast<std::uint64_t>(v[2 * k + 1]) << 32 | v[2 * k]);
      held_ += take;
      v += 2 * take;
      n -= take;
      if (held_ == CAPACITY)
        flush();
    }
  }

  /// True when no record is held: the next record starts a new write.
  bool empty() const { return held_ == 0; }

  /// Writes the CAPACITY records at `records`, already in the file's byte
  /// form, with the one write that adding them to an empty batch would
  /// make, without copying them into the batch first.
  void writeFull(const unsigned char *records) {
    assert(held_ == 0 && "held records go out before a full batch");
    os_.write(reinterpret_cast<const char *>(records), static_cast<std::streamsize>(BUFFER_SIZE));
  }

  /// Writes the records held, with one write; nothing when there are none.
  void flush() {
    if (held_ == 0)
      return;
    os_.write(reinterpret_cast<const char *>(buffer_.get()),
              static_cast<std::streamsize>(held_ * RECORD_SIZE));
    held_ = 0;
  }

private:
  std::ostream &os_;
  std::unique_ptr<unsigned char[]> buffer_; // owned, BUFFER_SIZE bytes
  std::size_t held_ = 0;
};

} // namespace kvr

#endif // KVRBEXPORT_RECORDBATCH_H
