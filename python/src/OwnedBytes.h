//===- OwnedBytes.h - bytes the module owns for a read ----------*- C++ -*-===//
//
// The reader works on one buffer, which must hold still while it runs: it
// checks a record in one pass and loads it again in the next. kvrb.read of a
// path loads the whole file here; kvrb.read of a buffer that another thread
// or process may write meanwhile copies it here first.
//
// Python's own f.read() puts 80 MB into fresh 4 KB pages, 20,000 page
// faults that cost as much as the reading; this memory asks for transparent
// huge pages instead. A file is read with read(2), never mapped, so a file
// that shrinks meanwhile is read as far as it goes and cannot fault the
// process.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_OWNEDBYTES_H
#define KVRB_PYTHON_OWNEDBYTES_H

#include <cstddef>
#include <string>

namespace kvrbpy {

/// Owns a private anonymous mapping holding a file's bytes or a copy; gives
/// it, when it ends, to the next load to fill.
class OwnedBytes {
public:
  /// The result of load() and copy(): the bytes, or why there are none.
  enum class Outcome { Loaded, Failed };

  OwnedBytes() = default;
  ~OwnedBytes();
  OwnedBytes(const OwnedBytes &) = delete;
  OwnedBytes &operator=(const OwnedBytes &) = delete;

  /// Checks the first bytes of an input; throws to refuse it.
  typedef void (*StartCheck)(const void *data);

  /// Loads the file at `path` to its end: a regular file, a FIFO or a
  /// device. The first `startSize` bytes go to `checkStart` as soon as they
  /// are in, before the rest is read, and what it throws passes through.
  /// Failed with error() set to errno when the file cannot be opened or
  /// read. Call once.
  Outcome load(const std::string &path, std::size_t startSize, StartCheck checkStart);

  /// Copies data[0, size), each byte read once, so that what another
  /// thread writes there meanwhile can tear values but never change the
  /// copy after. Failed with error() set when there is no memory. Call once.
  Outcome copy(const void *data, std::size_t size);

  const void *data() const { return data_; }
  std::size_t size() const { return size_; }
  int error() const { return error_; }

private:
  /// A new mapping of at least `capacity` bytes holding the first size_
  /// bytes of the old one.
  bool grow(std::size_t capacity);
  /// Takes a mapping that an ended load left, of at least `capacity`
  /// bytes; false when none is kept.
  bool reuse(std::size_t capacity);

  void *data_ = nullptr;     // the mapping; null when none
  std::size_t capacity_ = 0; // its length
  std::size_t size_ = 0;     // bytes held, at most capacity_
  int error_ = 0;
};

} // namespace kvrbpy

#endif // KVRB_PYTHON_OWNEDBYTES_H
