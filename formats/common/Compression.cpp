//===- Compression.cpp - gzip, bzip2, xz and zstd streams -----------------===//
#include "kvrb/Compression.h"

#include "kvrb/Format.h"

#include "Error.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace kvrb {
namespace {

// ==== names, magic numbers and extensions ==================================

struct Kind {
  Compression compression;
  const char *name;
  const char *extension; // lower case, with the dot
};

const Kind KINDS[] = {
    {Compression::Gzip, "gzip", ".gz"},
    {Compression::Bzip2, "bzip2", ".bz2"},
    {Compression::Xz, "xz", ".xz"},
    {Compression::Zstd, "zstd", ".zst"},
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

/// A data fault of a compressed stream, as every codec words it.
kvr::FormatError fault(Compression c, const std::string &what) {
  return kvr::FormatError(kvr::Where(), std::string("the ") + compressionName(c) + " data " + what);
}

kvr::FormatError corrupt(Compression c, const char *detail) {
  return fault(c, std::string("is corrupt (") + detail + ")");
}

kvr::FormatError truncated(Compression c) { return fault(c, "is truncated"); }

kvr::FormatError trailing(Compression c) {
  return fault(c, std::string("is followed by bytes that are no ") + compressionName(c) + " data");
}

// ==== decoders =============================================================

/// Compressed bytes from a borrowed streambuf, a chunk at a time; a chunk
/// handed out stays in place until the next fill().
class Source {
public:
  explicit Source(std::streambuf &source) : source_(source), buffer_(CHUNK) {}

  /// Reads the next chunk unless the current one has bytes left; false at
  /// the end of the source. What the source throws passes through.
  bool fill() {
    if (pos_ < end_)
      return true;
    if (ended_)
      return false;
    const std::streamsize got = source_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    pos_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    ended_ = got <= 0;
    return !ended_;
  }
  /// The rest of the chunk, taken whole.
  std::pair<std::uint8_t *, std::size_t> take() {
    std::pair<std::uint8_t *, std::size_t> rest(reinterpret_cast<std::uint8_t *>(buffer_.data()) + pos_, end_ - pos_);
    pos_ = end_;
    return rest;
  }

private:
  static constexpr std::size_t CHUNK = 1 << 17;
  std::streambuf &source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0; // the chunk's bytes not yet taken
  bool ended_ = false;
};

class Decoder {
public:
  virtual ~Decoder() = default;
  /// Fills out[0, cap) with decompressed bytes; returns how many, 0 only at
  /// the end of the data. Throws kvr::FormatError for data at fault.
  virtual std::size_t read(std::uint8_t *out, std::size_t cap) = 0;
};

/// gzip members one after another (as pigz and cat write them).
class GzipDecoder final : public Decoder {
public:
  explicit GzipDecoder(std::streambuf &source) : in_(source) {}

  std::size_t read(std::uint8_t *out, std::size_t cap) override {
    for (;;) {
      if (!inMember_ && !startMember())
        return 0;
      const bool more = feed();
      state_.next_out = out;
      state_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(cap, UINT32_MAX));
      const int r = isal_inflate(&state_);
      const std::size_t produced = static_cast<std::size_t>(state_.next_out - out);
      memberOutput_ += produced;
      if (r < 0)
        throw failure(r);
      if (state_.block_state == ISAL_BLOCK_FINISH)
        endMember();
      else if (produced == 0 && !more && state_.avail_in == 0)
        throw members_ > 1 && memberOutput_ == 0 ? trailing(Compression::Gzip) : truncated(Compression::Gzip);
      if (produced > 0)
        return produced;
    }
  }

private:
  /// A member starts at the next byte; false at the end of the data.
  bool startMember() {
    if (carry_.empty() && rest_.second == 0 && !in_.fill())
      return false;
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
    inMember_ = true;
    ++members_;
    memberOutput_ = 0;
    return true;
  }

  /// Gives the inflater its next input when it has used the last: the
  /// bytes the previous member left, then the source. False when there is
  /// no more input.
  bool feed() {
    if (state_.avail_in > 0)
      return true;
    std::pair<std::uint8_t *, std::size_t> next(nullptr, 0);
    inHeld_ = !carry_.empty();
    if (inHeld_) {
      held_.swap(carry_);
      carry_.clear();
      next = {held_.data(), held_.size()};
    } else if (rest_.second > 0) {
      next = rest_;
      rest_ = {nullptr, 0};
    } else if (in_.fill()) {
      next = in_.take();
    } else {
      return false;
    }
    state_.next_in = next.first;
    state_.avail_in = static_cast<std::uint32_t>(next.second);
    return true;
  }

  /// Keeps what follows the member: the whole bytes still in the inflater's
  /// bit buffer, then the input it did not reach.
  void endMember() {
    inMember_ = false;
    const int bits = state_.read_in_length;
    std::uint64_t buffered = state_.read_in >> (bits % 8);
    carry_.clear();
    for (int i = 0; i < bits / 8; ++i, buffered >>= 8)
      carry_.push_back(static_cast<std::uint8_t>(buffered));
    // The input not reached lies in held_ or in the source's chunk.
    std::vector<std::uint8_t> before(state_.next_in, state_.next_in + state_.avail_in);
    if (inHeld_) {
      carry_.insert(carry_.end(), before.begin(), before.end());
      if (rest_.second > 0) {
        carry_.insert(carry_.end(), rest_.first, rest_.first + rest_.second);
        rest_ = {nullptr, 0};
      }
    } else if (!before.empty()) {
      rest_ = {state_.next_in, state_.avail_in};
    }
    state_.avail_in = 0;
  }

  kvr::FormatError failure(int r) const {
    switch (r) {
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD:
      if (members_ > 1 && memberOutput_ == 0)
        return trailing(Compression::Gzip);
      return corrupt(Compression::Gzip, r == ISAL_INVALID_WRAPPER ? "an invalid header" : "an unknown method");
    case ISAL_INCORRECT_CHECKSUM:
      return corrupt(Compression::Gzip, "a wrong checksum");
    default:
      return corrupt(Compression::Gzip, "invalid deflate data");
    }
  }

  Source in_;
  inflate_state state_{};
  bool inMember_ = false;
  unsigned members_ = 0;           // members started
  std::size_t memberOutput_ = 0;   // bytes the current member gave
  std::vector<std::uint8_t> carry_; // bytes after a member, to give next
  std::vector<std::uint8_t> held_;  // the carried bytes being inflated
  bool inHeld_ = false;             // the inflater's input is held_
  std::pair<std::uint8_t *, std::size_t> rest_{nullptr, 0}; // the source chunk's bytes after a member
};

/// bzip2 streams one after another (as pbzip2 and cat write them).
class Bzip2Decoder final : public Decoder {
public:
  explicit Bzip2Decoder(std::streambuf &source) : in_(source) {}
  ~Bzip2Decoder() override { close(); }

  std::size_t read(std::uint8_t *out, std::size_t cap) override {
    for (;;) {
      if (!open_ && !openStream())
        return 0;
      bool more = true;
      if (stream_.avail_in == 0) {
        more = in_.fill();
        if (more) {
          auto chunk = in_.take();
          stream_.next_in = reinterpret_cast<char *>(chunk.first);
          stream_.avail_in = static_cast<unsigned>(chunk.second);
        }
      }
      stream_.next_out = reinterpret_cast<char *>(out);
      stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(cap, UINT32_MAX));
      const int r = BZ2_bzDecompress(&stream_);
      const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<std::uint8_t *>(stream_.next_out) - out);
      streamOutput_ += produced;
      if (r == BZ_STREAM_END) {
        close();
      } else if (r == BZ_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (r != BZ_OK) {
        if (streams_ > 1 && streamOutput_ == 0)
          throw trailing(Compression::Bzip2);
        throw corrupt(Compression::Bzip2, r == BZ_DATA_ERROR_MAGIC ? "an invalid header" : "invalid data");
      } else if (produced == 0 && !more) {
        throw streams_ > 1 && streamOutput_ == 0 ? trailing(Compression::Bzip2) : truncated(Compression::Bzip2);
      }
      if (produced > 0)
        return produced;
    }
  }

private:
  bool openStream() {
    if (stream_.avail_in == 0 && !in_.fill())
      return false;
    char *next = stream_.next_in;
    const unsigned avail = stream_.avail_in;
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK)
      throw std::bad_alloc();
    stream_.next_in = next;
    stream_.avail_in = avail;
    open_ = true;
    ++streams_;
    streamOutput_ = 0;
    return true;
  }
  void close() {
    if (open_)
      BZ2_bzDecompressEnd(&stream_);
    open_ = false;
  }

  Source in_;
  bz_stream stream_{};
  bool open_ = false;
  unsigned streams_ = 0;
  std::size_t streamOutput_ = 0;
};

/// xz streams one after another, with their padding.
class XzDecoder final : public Decoder {
public:
  explicit XzDecoder(std::streambuf &source) : in_(source) {
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream_); }

  std::size_t read(std::uint8_t *out, std::size_t cap) override {
    while (!done_) {
      if (stream_.avail_in == 0 && !finishing_) {
        if (in_.fill()) {
          auto chunk = in_.take();
          stream_.next_in = chunk.first;
          stream_.avail_in = chunk.second;
        } else {
          finishing_ = true;
        }
      }
      stream_.next_out = out;
      stream_.avail_out = cap;
      const lzma_ret r = lzma_code(&stream_, finishing_ ? LZMA_FINISH : LZMA_RUN);
      const std::size_t produced = static_cast<std::size_t>(stream_.next_out - out);
      switch (r) {
      case LZMA_OK:
        break;
      case LZMA_STREAM_END:
        done_ = true;
        break;
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      case LZMA_BUF_ERROR:
        throw truncated(Compression::Xz);
      case LZMA_OPTIONS_ERROR:
        throw corrupt(Compression::Xz, "options this library does not take");
      case LZMA_DATA_ERROR:
        throw corrupt(Compression::Xz, "invalid data or trailing bytes");
      default:
        throw corrupt(Compression::Xz, "an invalid header");
      }
      if (produced > 0)
        return produced;
    }
    return 0;
  }

private:
  Source in_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool finishing_ = false; // the source has ended
  bool done_ = false;
};

/// zstd frames one after another, skippable frames among them.
class ZstdDecoder final : public Decoder {
public:
  explicit ZstdDecoder(std::streambuf &source) : in_(source), stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr)
      throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  std::size_t read(std::uint8_t *out, std::size_t cap) override {
    for (;;) {
      bool more = true;
      if (input_.pos == input_.size) {
        more = in_.fill();
        if (more) {
          auto chunk = in_.take();
          input_ = {chunk.first, chunk.second, 0};
        } else if (left_ == 0) {
          return 0;
        }
      }
      ZSTD_outBuffer output = {out, cap, 0};
      const std::size_t r = ZSTD_decompressStream(stream_, &output, &input_);
      if (ZSTD_isError(r))
        throw corrupt(Compression::Zstd, ZSTD_getErrorName(r));
      left_ = r;
      if (output.pos > 0)
        return output.pos;
      if (!more)
        throw truncated(Compression::Zstd);
    }
  }

private:
  Source in_;
  ZSTD_DStream *stream_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  std::size_t left_ = 1; // 0 between frames: what the last call returned
};

std::unique_ptr<Decoder> decoderOf(Compression c, std::streambuf &source) {
  switch (c) {
  case Compression::Gzip:
    return std::make_unique<GzipDecoder>(source);
  case Compression::Bzip2:
    return std::make_unique<Bzip2Decoder>(source);
  case Compression::Xz:
    return std::make_unique<XzDecoder>(source);
  case Compression::Zstd:
    return std::make_unique<ZstdDecoder>(source);
  case Compression::None:
    break;
  }
  assert(false && "a compression, not None");
  return nullptr;
}

// ==== encoders =============================================================

/// Compressed bytes to a borrowed streambuf; a failed write is kept and
/// later bytes dropped.
class Sink {
public:
  explicit Sink(std::streambuf &sink) : sink_(sink) {}
  void put(const std::uint8_t *data, std::size_t size) {
    if (!failed_ && size > 0 &&
        sink_.sputn(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size)) !=
            static_cast<std::streamsize>(size))
      failed_ = true;
  }
  bool failed() const { return failed_; }

private:
  std::streambuf &sink_;
  bool failed_ = false;
};

class Encoder {
public:
  explicit Encoder(std::streambuf &sink) : sink_(sink), out_(CHUNK) {}
  virtual ~Encoder() = default;
  /// Compresses data[0, size); `last` ends the compressed data.
  virtual void write(const std::uint8_t *data, std::size_t size, bool last) = 0;
  bool failed() const { return sink_.failed(); }

protected:
  static constexpr std::size_t CHUNK = 1 << 17;
  Sink sink_;
  std::vector<std::uint8_t> out_;
};

/// The threads xz and zstd compress with: most of what a file gains from
/// more, without taking the machine.
unsigned compressingThreads() { return std::max(1u, std::min(4u, std::thread::hardware_concurrency())); }

class GzipEncoder final : public Encoder {
public:
  explicit GzipEncoder(std::streambuf &sink) : Encoder(sink), level_(ISAL_DEF_LVL2_DEFAULT) {
    isal_deflate_init(&stream_);
    // Level 2 of ISA-L: within a few percent of zlib's default size at
    // several times its speed.
    stream_.level = 2;
    stream_.level_buf = level_.data();
    stream_.level_buf_size = static_cast<std::uint32_t>(level_.size());
    stream_.gzip_flag = IGZIP_GZIP;
  }
  void write(const std::uint8_t *data, std::size_t size, bool last) override {
    stream_.next_in = const_cast<std::uint8_t *>(data);
    stream_.avail_in = static_cast<std::uint32_t>(size);
    stream_.end_of_stream = last;
    do {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<std::uint32_t>(out_.size());
      [[maybe_unused]] const int r = isal_deflate(&stream_);
      assert(r == COMP_OK && "a level and buffer ISA-L takes");
      sink_.put(out_.data(), static_cast<std::size_t>(stream_.next_out - out_.data()));
    } while (stream_.avail_in > 0 || stream_.avail_out == 0 ||
             (last && stream_.internal_state.state != ZSTATE_END));
  }

private:
  std::vector<std::uint8_t> level_;
  isal_zstream stream_{};
};

class Bzip2Encoder final : public Encoder {
public:
  explicit Bzip2Encoder(std::streambuf &sink) : Encoder(sink) {
    if (BZ2_bzCompressInit(&stream_, 9, 0, 0) != BZ_OK)
      throw std::bad_alloc();
  }
  ~Bzip2Encoder() override { BZ2_bzCompressEnd(&stream_); }
  void write(const std::uint8_t *data, std::size_t size, bool last) override {
    stream_.next_in = const_cast<char *>(reinterpret_cast<const char *>(data));
    stream_.avail_in = static_cast<unsigned>(size);
    for (;;) {
      stream_.next_out = reinterpret_cast<char *>(out_.data());
      stream_.avail_out = static_cast<unsigned>(out_.size());
      const int r = BZ2_bzCompress(&stream_, last ? BZ_FINISH : BZ_RUN);
      assert(r >= 0 && "a sequence of calls libbz2 takes");
      sink_.put(out_.data(), static_cast<std::size_t>(reinterpret_cast<std::uint8_t *>(stream_.next_out) - out_.data()));
      if (last ? r == BZ_STREAM_END : stream_.avail_in == 0)
        return;
    }
  }

private:
  bz_stream stream_{};
};

class XzEncoder final : public Encoder {
public:
  explicit XzEncoder(std::streambuf &sink) : Encoder(sink) {
    lzma_mt mt{};
    mt.threads = compressingThreads();
    mt.preset = LZMA_PRESET_DEFAULT;
    mt.check = LZMA_CHECK_CRC64;
    if (lzma_stream_encoder_mt(&stream_, &mt) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzEncoder() override { lzma_end(&stream_); }
  void write(const std::uint8_t *data, std::size_t size, bool last) override {
    stream_.next_in = data;
    stream_.avail_in = size;
    for (;;) {
      stream_.next_out = out_.data();
      stream_.avail_out = out_.size();
      const lzma_ret r = lzma_code(&stream_, last ? LZMA_FINISH : LZMA_RUN);
      if (r == LZMA_MEM_ERROR)
        throw std::bad_alloc();
      assert((r == LZMA_OK || r == LZMA_STREAM_END) && "a sequence of calls liblzma takes");
      sink_.put(out_.data(), static_cast<std::size_t>(stream_.next_out - out_.data()));
      if (last ? r == LZMA_STREAM_END : stream_.avail_in == 0 && stream_.avail_out > 0)
        return;
    }
  }

private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class ZstdEncoder final : public Encoder {
public:
  explicit ZstdEncoder(std::streambuf &sink) : Encoder(sink), stream_(ZSTD_createCCtx()) {
    if (stream_ == nullptr)
      throw std::bad_alloc();
    // A checksum, as the zstd command writes, so that a damaged file is
    // refused rather than read as other data.
    ZSTD_CCtx_setParameter(stream_, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(stream_, ZSTD_c_nbWorkers, static_cast<int>(compressingThreads()));
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(stream_); }
  void write(const std::uint8_t *data, std::size_t size, bool last) override {
    ZSTD_inBuffer input = {data, size, 0};
    for (;;) {
      ZSTD_outBuffer output = {out_.data(), out_.size(), 0};
      const std::size_t r = ZSTD_compressStream2(stream_, &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(r))
        throw std::bad_alloc(); // its only failure past the parameters
      sink_.put(out_.data(), output.pos);
      if (last ? r == 0 : input.pos == input.size)
        return;
    }
  }

private:
  ZSTD_CCtx *stream_;
};

std::unique_ptr<Encoder> encoderOf(Compression c, std::streambuf &sink) {
  switch (c) {
  case Compression::Gzip:
    return std::make_unique<GzipEncoder>(sink);
  case Compression::Bzip2:
    return std::make_unique<Bzip2Encoder>(sink);
  case Compression::Xz:
    return std::make_unique<XzEncoder>(sink);
  case Compression::Zstd:
    return std::make_unique<ZstdEncoder>(sink);
  case Compression::None:
    break;
  }
  assert(false && "a compression, not None");
  return nullptr;
}

} // namespace

// ==== the streambufs =======================================================

/// Decompresses in a thread of its own, a ring of blocks ahead of the
/// reader.
class Inflater final : public std::streambuf {
public:
  Inflater(Compression c, std::streambuf &source) : decoder_(decoderOf(c, source)) {
    for (Block &b : blocks_)
      b.bytes.reset(new char[BLOCK]);
    worker_ = std::thread([this] { run(); });
  }
  ~Inflater() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  void checkRead() const {
    std::exception_ptr error;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      error = error_;
    }
    if (!error)
      return;
    try {
      std::rethrow_exception(error);
    } catch (const kvr::DataError &) {
      throw;
    } catch (const std::bad_alloc &) {
      throw;
    } catch (...) {
      throw kvr::InputError("cannot read the compressed input");
    }
  }

protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
      ++taken_;
      holding_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return made_ > taken_ || ended_; });
    if (made_ == taken_) {
      setg(nullptr, nullptr, nullptr);
      if (error_)
        std::rethrow_exception(error_); // the istream turns it into badbit
      return traits_type::eof();
    }
    Block &b = blocks_[taken_ % BLOCKS];
    holding_ = true;
    setg(b.bytes.get(), b.bytes.get(), b.bytes.get() + b.size);
    return traits_type::to_int_type(*gptr());
  }

private:
  void run() {
    try {
      for (bool end = false; !end;) {
        std::size_t index;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [this] { return stop_ || made_ - taken_ < BLOCKS; });
          if (stop_)
            return;
          index = made_ % BLOCKS;
        }
        Block &b = blocks_[index];
        std::size_t size = 0;
        while (size < BLOCK) {
          const std::size_t n =
              decoder_->read(reinterpret_cast<std::uint8_t *>(b.bytes.get()) + size, BLOCK - size);
          if (n == 0) {
            end = true;
            break;
          }
          size += n;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          b.size = size;
          if (size > 0)
            ++made_;
          ended_ = end;
        }
        changed_.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::current_exception();
        ended_ = true;
      }
      changed_.notify_all();
    }
  }

  struct Block {
    std::unique_ptr<char[]> bytes; // BLOCK of them
    std::size_t size = 0;          // filled
  };
  // 16 MB ahead: a reader that parses a block of that size side by side
  // (the CSV reader) finds the next one inflated while it did.
  static constexpr std::size_t BLOCK = 1 << 18;
  static constexpr std::size_t BLOCKS = 64;

  std::unique_ptr<Decoder> decoder_; // the worker's alone
  Block blocks_[BLOCKS];
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: blocks made by the worker and taken back from the reader
  // (taken_ <= made_ <= taken_ + BLOCKS); the reader holds block
  // taken_ % BLOCKS while holding_.
  std::size_t made_ = 0, taken_ = 0;
  bool holding_ = false;
  bool ended_ = false; // the worker has made its last block
  bool stop_ = false;
  std::exception_ptr error_; // what ended the data early
  std::thread worker_;       // last: starts once the rest is built
};

class Deflater final : public std::streambuf {
public:
  Deflater(Compression c, std::streambuf &sink) : encoder_(encoderOf(c, sink)), sink_(sink), buffer_(BUFFER) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  /// Ends the data; false if a write to the sink failed.
  bool finish() {
    if (!finished_) {
      finished_ = true;
      drain(true);
      if (sink_.pubsync() != 0)
        return false;
    }
    return !encoder_->failed();
  }

protected:
  int_type overflow(int_type c) override {
    if (finished_ || !drain(false))
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

private:
  bool drain(bool last) {
    encoder_->write(reinterpret_cast<const std::uint8_t *>(pbase()), static_cast<std::size_t>(pptr() - pbase()), last);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return !encoder_->failed();
  }

  static constexpr std::size_t BUFFER = 1 << 18;
  std::unique_ptr<Encoder> encoder_;
  std::streambuf &sink_;
  std::vector<char> buffer_;
  bool finished_ = false;
};

// ==== the public face ======================================================

const char *compressionName(Compression c) {
  for (const Kind &k : KINDS)
    if (k.compression == c)
      return k.name;
  return "none";
}

Compression compressionOfHead(std::string_view head) {
  if (startsWith(head, "\x1f\x8b"))
    return Compression::Gzip;
  if (startsWith(head, std::string_view("\xfd" "7zXZ\0", 6)))
    return Compression::Xz;
  if (startsWith(head, "\x28\xb5\x2f\xfd"))
    return Compression::Zstd;
  // A skippable zstd frame: 0x184D2A50 to 0x184D2A5F, little-endian.
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 && head.substr(1, 3) == "\x2a\x4d\x18")
    return Compression::Zstd;
  // "BZh", the block size, then a block's or the end's magic: ten bytes no
  // text starts with, compared as far as `head` goes (a whole stream is 14
  // bytes at least, so a shorter head is a truncated stream).
  if (head.size() >= 8 && startsWith(head, "BZh") && head[3] >= '1' && head[3] <= '9' &&
      (startsWith("\x31\x41\x59\x26\x53\x59", head.substr(4, 6)) ||
       startsWith("\x17\x72\x45\x38\x50\x90", head.substr(4, 6))))
    return Compression::Bzip2;
  return Compression::None;
}

Compression compressionOfPath(std::string_view path, std::string_view *stem) {
  for (const Kind &k : KINDS)
    if (hasExtension(path, k.extension)) {
      if (stem != nullptr)
        *stem = path.substr(0, path.size() - std::strlen(k.extension));
      return k.compression;
    }
  if (stem != nullptr)
    *stem = path;
  return Compression::None;
}

DecompressingStream::DecompressingStream(Compression compression, std::streambuf &source)
    : std::istream(nullptr), buf_(std::make_unique<Inflater>(compression, source)) {
  rdbuf(buf_.get());
}

DecompressingStream::~DecompressingStream() = default;

void DecompressingStream::checkRead() const { buf_->checkRead(); }

void DecompressingStream::finish() {
  std::vector<char> scratch(1 << 16);
  try {
    while (buf_->sgetn(scratch.data(), static_cast<std::streamsize>(scratch.size())) > 0) {
    }
  } catch (...) {
    // What ended the data is kept; checkRead says it.
  }
  checkRead();
}

CompressingStream::CompressingStream(Compression compression, std::streambuf &sink)
    : std::ostream(nullptr), buf_(std::make_unique<Deflater>(compression, sink)) {
  rdbuf(buf_.get());
}

CompressingStream::~CompressingStream() = default;

void CompressingStream::finish() {
  if (!buf_->finish() || bad()) {
    setstate(std::ios::badbit);
    throw WriteError("the output failed");
  }
}

} // namespace kvrb
