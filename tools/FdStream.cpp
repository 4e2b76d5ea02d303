//===- FdStream.cpp - std::streams over a file descriptor -----------------===//
#include "FdStream.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <system_error>
#include <unistd.h>

namespace kvrbtool {
namespace {

/// 64 KiB: large enough that a write call moves a good amount, small enough
/// to be no memory concern.
constexpr std::size_t BUFFER_SIZE = 1 << 16;

} // namespace

// The whole buffer becomes the put area, so overflow() is first needed after 65536 bytes.
FdBuf::FdBuf(int fd) : fd_(fd), buffer_(BUFFER_SIZE) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

// The result is dropped here, so a caller who must know of a write error has to flush beforehand.
// The descriptor is not closed.
FdBuf::~FdBuf() { drain(); }

// write() may take only part: of 65536 bytes it may accept 40000, and the loop then sends the
// other 25536.
bool FdBuf::drain() {
  const char *p = pbase();
  while (p < pptr()) {
    ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Keeps the first error, and since it is not cleared here, later drains also return false.
      if (error_ == 0)
        error_ = errno;
      // Drops the unsent bytes; otherwise the destructor would try them again.
      setp(buffer_.data(), buffer_.data() + buffer_.size());
      return false;
    }
    p += n;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

FdBuf::int_type FdBuf::overflow(int_type c) {
  if (!drain())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdBuf::xsputn(const char *s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    // Drains only when more bytes are waiting for room. The short count tells the stream that the
    // write failed.
    if (pptr() == epptr() && !drain())
      return done;
    std::streamsize room = epptr() - pptr();
    std::streamsize take = room < n - done ? room : n - done;
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  return done;
}

int FdBuf::sync() { return drain() ? 0 : -1; }

// Buffered bytes go out first, so that the offset lseek() reports includes them.
FdBuf::pos_type FdBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
  if ((which & std::ios_base::out) == 0 || !drain())
    return pos_type(off_type(-1));
  int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
  // A pipe cannot seek; that is an answer, not a write error.
  return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

FdBuf::pos_type FdBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

FdInBuf::FdInBuf(int fd) : fd_(fd), buffer_(BUFFER_SIZE) {}

FdInBuf::int_type FdInBuf::underflow() {
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  ssize_t n;
  do
    n = ::read(fd_, buffer_.data(), buffer_.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = errno;
    // Throwing keeps a read error distinct from end of file; an istream turns it into badbit.
    throw std::ios_base::failure("read", std::error_code(error_, std::system_category()));
  }
  if (n == 0)
    return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

} // namespace kvrbtool
