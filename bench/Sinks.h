//===- Sinks.h - where the benchmarks write exported files -----*- C++ -*-===//
//
// Two sinks, opened anew for every export:
//   mem  a stream buffer that keeps no byte and only counts them: what the
//        export costs by itself;
//   shm  a file in KVRB_BENCH_DIR (else the temporary folder), written
//        through std::ofstream: the host's usual case, without a disk in
//        the way where that folder is memory-backed.
// The floor of a sink is the time it takes to receive the same number of
// bytes from memory in 8000-byte writes, the size of the export's own
// record batches.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_SINKS_H
#define KVRB_BENCH_SINKS_H

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace kvrbbench {

enum class SinkKind { MEM, SHM };

inline const char *sinkName(SinkKind k) { return k == SinkKind::MEM ? "mem" : "shm"; }

/// Counts the bytes written and follows the write position, so the export
/// can patch counts through tellp and seekp. Keeps no byte.
class CountingBuf final : public std::streambuf {
public:
  /// The length of what was written: the highest position reached.
  std::uint64_t size() const { return size_; }

protected:
  std::streamsize xsputn(const char *, std::streamsize n) override {
    advance(static_cast<std::uint64_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      advance(1);
    return traits_type::not_eof(c);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if ((which & std::ios_base::out) == 0)
      return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? static_cast<off_type>(pos_)
                                                      : static_cast<off_type>(size_);
    if (base + off < 0)
      return pos_type(off_type(-1));
    pos_ = static_cast<std::uint64_t>(base + off);
    return pos_type(static_cast<off_type>(pos_));
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode which) override {
    return seekoff(off_type(p), std::ios_base::beg, which);
  }

private:
  void advance(std::uint64_t n) {
    pos_ += n;
    size_ = std::max(size_, pos_);
  }

  std::uint64_t pos_ = 0;
  std::uint64_t size_ = 0;
};

/// The directory of the shm sink's file.
inline std::string benchDir() {
  const char *dir = std::getenv("KVRB_BENCH_DIR");
  if (dir != nullptr && *dir != '\0')
    return dir;
  const char *tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

/// The file of the shm sink, one per process.
inline const std::string &benchFile() {
  static const std::string path = benchDir() + "/kvrb-bench-" + std::to_string(getpid()) + ".kvrb";
  return path;
}

/// A freshly opened sink: an empty counting buffer, or the bench file
/// truncated. The file is left behind; removeBenchFile() deletes it.
class SinkStream {
public:
  explicit SinkStream(SinkKind kind) : kind_(kind) {
    if (kind_ == SinkKind::MEM) {
      counted_ = std::make_unique<std::ostream>(&buf_);
    } else {
      file_ = std::make_unique<std::ofstream>(benchFile(), std::ios::binary | std::ios::trunc);
      if (!*file_)
        throw std::ios_base::failure("cannot open " + benchFile());
    }
  }
  std::ostream &stream() { return kind_ == SinkKind::MEM ? *counted_ : *file_; }
  /// Bytes written so far; flushes a file first.
  std::uint64_t bytes() {
    if (kind_ == SinkKind::MEM)
      return buf_.size();
    file_->flush();
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(file_->tellp()));
  }

private:
  SinkKind kind_;
  CountingBuf buf_;
  std::unique_ptr<std::ostream> counted_;
  std::unique_ptr<std::ofstream> file_;
};

inline void removeBenchFile() { std::remove(benchFile().c_str()); }

/// Writes `bytes` bytes from one 8000-byte block of memory to `os`, in
/// 8000-byte writes and one for the rest.
inline void writeFloor(std::ostream &os, std::uint64_t bytes) {
  static const std::string block(8000, '\x5a');
  for (; bytes >= block.size(); bytes -= block.size())
    os.write(block.data(), static_cast<std::streamsize>(block.size()));
  os.write(block.data(), static_cast<std::streamsize>(bytes));
}

} // namespace kvrbbench

#endif // KVRB_BENCH_SINKS_H
