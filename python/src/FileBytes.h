//===- FileBytes.h - a file's bytes in memory -------------------*- C++ -*-===//
//
// kvrb.read of a path loads the whole file before the reader checks it, as
// the reader works on one buffer. Python's own f.read() puts 80 MB into
// fresh 4 KB pages, 20,000 page faults that cost as much as the reading;
// this loads it into memory that asks for transparent huge pages instead.
// The file is read with read(2), never mapped, so a file that shrinks
// meanwhile is read as far as it goes and cannot fault the process.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_FILEBYTES_H
#define KVRB_PYTHON_FILEBYTES_H

#include <cstddef>
#include <string>

namespace kvrbpy {

/// Owns a private anonymous mapping holding a file's bytes.
class FileBytes {
public:
  /// The result of load(): the file's bytes, or why there are none.
  enum class Outcome { Loaded, Failed };

  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  /// Checks the first bytes of an input; throws to refuse it.
  typedef void (*StartCheck)(const void *data);

  /// Loads the file at `path` to its end: a regular file, a FIFO or a
  /// device. Of a FIFO or a device, whose end may never come, the first
  /// `startSize` bytes go to `checkStart` as soon as they are in, and what
  /// it throws passes through. Failed with error() set to errno when the
  /// file cannot be opened or read. Call once.
  Outcome load(const std::string &path, std::size_t startSize, StartCheck checkStart);

  const void *data() const { return data_; }
  std::size_t size() const { return size_; }
  int error() const { return error_; }

private:
  /// A new mapping of at least `capacity` bytes holding the first size_
  /// bytes of the old one.
  bool grow(std::size_t capacity);

  void *data_ = nullptr;     // the mapping; null when none
  std::size_t capacity_ = 0; // its length
  std::size_t size_ = 0;     // bytes loaded, at most capacity_
  int error_ = 0;
};

} // namespace kvrbpy

#endif // KVRB_PYTHON_FILEBYTES_H
