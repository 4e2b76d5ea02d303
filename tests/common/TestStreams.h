//===- TestStreams.h - stream buffers that show how a writer writes -*- C++ -*-===//
//
// RecordingStreamBuf keeps every byte and the size of each write call, so a
// test can check that records go out in batches. NoPositionStreamBuf accepts
// writes but cannot report a position. FailingStreamBuf accepts a fixed
// number of bytes and then fails. ThrowingStreamBuf records like
// RecordingStreamBuf and throws InjectedFault at a chosen write.
// BrokenInput gives a document's first bytes and then throws.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_TESTSTREAMS_H
#define KVRB_TESTS_TESTSTREAMS_H

#include <algorithm>
#include <cstddef>
#include <ios>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace kvrbtest {

/// Unbuffered: every ostream::write reaches xsputn as one call, recorded in
/// writes(). Supports seekp/tellp like a string stream.
class RecordingStreamBuf : public std::streambuf {
public:
  const std::string &bytes() const { return data_; }
  const std::vector<std::size_t> &writes() const { return writes_; }
  void clearWrites() { writes_.clear(); }
  /// tellp() calls that reached the buffer.
  std::size_t positionQueries() const { return positionQueries_; }
  /// seekp() calls that reached the buffer.
  std::size_t moves() const { return moves_; }

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    writes_.push_back(static_cast<std::size_t>(n));
    std::size_t end = pos_ + static_cast<std::size_t>(n);
    if (end > data_.size())
      data_.resize(end);
    data_.replace(pos_, static_cast<std::size_t>(n), s, static_cast<std::size_t>(n));
    pos_ = end;
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  /// Where the next byte goes.
  std::size_t position() const { return pos_; }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    // tellp() asks for the offset 0 from the current position.
    if (off == 0 && dir == std::ios_base::cur)
      ++positionQueries_;
    else
      ++moves_;
    return moveTo(off, dir);
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode) override {
    ++moves_;
    return moveTo(off_type(p), std::ios_base::beg);
  }

private:
  pos_type moveTo(off_type off, std::ios_base::seekdir dir) {
    off_type base = dir == std::ios_base::beg ? 0
                    : dir == std::ios_base::cur ? static_cast<off_type>(pos_)
                                                : static_cast<off_type>(data_.size());
    off_type target = base + off;
    if (target < 0 || target > static_cast<off_type>(data_.size()))
      return pos_type(off_type(-1));
    pos_ = static_cast<std::size_t>(target);
    return pos_type(target);
  }

  std::string data_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> writes_;
  std::size_t positionQueries_ = 0;
  std::size_t moves_ = 0;
};

/// A sink like a pipe: takes every byte, cannot tell or change its position.
class NoPositionStreamBuf : public std::streambuf {
public:
  const std::string &bytes() const { return data_; }

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    data_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      data_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

private:
  std::string data_;
};

/// Takes the first `limit` bytes, then refuses every write; positions work
/// like RecordingStreamBuf's within what was taken.
class FailingStreamBuf : public RecordingStreamBuf {
public:
  explicit FailingStreamBuf(std::size_t limit) : limit_(limit) {}

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    std::size_t room = position() >= limit_ ? 0 : limit_ - position();
    std::size_t take = std::min(room, static_cast<std::size_t>(n));
    if (take != 0)
      RecordingStreamBuf::xsputn(s, static_cast<std::streamsize>(take));
    return static_cast<std::streamsize>(take);
  }

private:
  std::size_t limit_;
};

/// The exception that test doubles throw on purpose.
struct InjectedFault : std::runtime_error {
  InjectedFault() : std::runtime_error("injected fault") {}
};

/// Throws InjectedFault from its `failAt`-th write call (counting from 1;
/// 0 never throws). A stream over it lets the exception through when its
/// exceptions() include badbit. A run with 0 tells through writes().size()
/// how many calls a full run makes.
class ThrowingStreamBuf : public RecordingStreamBuf {
public:
  explicit ThrowingStreamBuf(std::size_t failAt) : failAt_(failAt) {}

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    if (++calls_ == failAt_)
      throw InjectedFault();
    return RecordingStreamBuf::xsputn(s, n);
  }

private:
  std::size_t failAt_;
  std::size_t calls_ = 0;
};

/// An input that gives the first `limit` bytes of `doc` in pieces of 4096
/// bytes, then throws, as a disk that goes away does.
class BrokenInput : public std::streambuf {
public:
  BrokenInput(const std::string &doc, std::size_t limit) : doc_(doc), limit_(limit) {}

protected:
  int_type underflow() override {
    if (at_ >= limit_)
      throw std::runtime_error("the disk went away");
    std::size_t n = std::min<std::size_t>(4096, limit_ - at_);
    setg(&doc_[at_], &doc_[at_], &doc_[at_] + n);
    at_ += n;
    return traits_type::to_int_type(doc_[at_ - n]);
  }

private:
  std::string doc_;
  std::size_t limit_, at_ = 0;
};

} // namespace kvrbtest

#endif // KVRB_TESTS_TESTSTREAMS_H
