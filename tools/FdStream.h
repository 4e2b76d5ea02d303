//===- FdStream.h - std::streams over a file descriptor ---------*- C++ -*-===//
//
// The plugin writes to a std::ostream that it positions (it patches counts
// in place), and the output files are made with mkstemp, which hands out a
// descriptor. This buffer writes to that descriptor and seeks it; it
// remembers the first system error, so a failed write can be reported with
// its cause. It borrows the descriptor.
//
// Standard input is read through FdInBuf rather than std::cin, whose
// stdio buffer turns a failed read (a directory as input, EIO) into the
// end of the input, so that a read error would pass for a short document.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_FDSTREAM_H
#define KVRB_TOOLS_FDSTREAM_H

#include <ostream>
#include <streambuf>
#include <vector>

namespace kvrbtool {

class FdBuf final : public std::streambuf {
public:
  explicit FdBuf(int fd);
  ~FdBuf() override;
  FdBuf(const FdBuf &) = delete;
  FdBuf &operator=(const FdBuf &) = delete;
  /// errno of the first failed write or seek; 0 if none.
  int error() const { return error_; }

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  bool drain();

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

/// An ostream on its own FdBuf.
class FdStream final : public std::ostream {
public:
  explicit FdStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }
  int error() const { return buf_.error(); }

private:
  FdBuf buf_;
};

/// Reads a descriptor for a std::istream. A failed read throws, which the
/// istream turns into badbit (a failed stream, never the end of the input),
/// and keeps its errno. Borrows the descriptor.
class FdInBuf final : public std::streambuf {
public:
  explicit FdInBuf(int fd);
  FdInBuf(const FdInBuf &) = delete;
  FdInBuf &operator=(const FdInBuf &) = delete;
  /// errno of the failed read; 0 if none.
  int error() const { return error_; }

protected:
  int_type underflow() override;

private:
  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

} // namespace kvrbtool

#endif // KVRB_TOOLS_FDSTREAM_H
