//===- kvrb/Compression.h - compressed input and output for every format -*- C++ -*-===//
//
// Any format may come compressed: gzip, bzip2, xz or zstd, told apart on
// input by their magic numbers and chosen on output by the file name's last
// extension ("g.graphml.gz"). The codecs are Debian's libraries: ISA-L for
// gzip (it inflates several times faster than zlib), libbz2, liblzma and
// libzstd.
//
// A decompressing stream inflates in a thread of its own while its reader
// parses, so reading a compressed file costs little more than inflating it.
// A fault of the compressed data (corrupt, truncated, trailing bytes that
// are no further stream) ends the stream early; the reader that sees its
// short or failed input is then told the real cause by checkRead().
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_COMPRESSION_H
#define KVRB_COMPRESSION_H

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string_view>

namespace kvrb {

enum class Compression : std::uint8_t { None, Gzip, Bzip2, Xz, Zstd };

/// "gzip", "bzip2", "xz", "zstd"; "none".
const char *compressionName(Compression c);

/// The compression whose magic number `head` (a stream's first bytes: 8 of
/// them tell, 10 tell bzip2 from text surely) starts with; None for none.
Compression compressionOfHead(std::string_view head);

/// The compression `path`'s last extension names (".gz", ".bz2", ".xz",
/// ".zst", in any case); None for none. `stem`, when given, gets `path`
/// without that extension (all of it for None).
Compression compressionOfPath(std::string_view path, std::string_view *stem = nullptr);

class Inflater;

/// The decompressed bytes of what `source` (borrowed, read by this stream's
/// thread alone until it is destroyed) holds, one or more concatenated
/// streams of `compression` (not None).
class DecompressingStream : public std::istream {
public:
  DecompressingStream(Compression compression, std::streambuf &source);
  ~DecompressingStream() override;
  DecompressingStream(const DecompressingStream &) = delete;
  DecompressingStream &operator=(const DecompressingStream &) = delete;

  /// Throws what ended the stream before its end, if anything did: a
  /// kvr::FormatError for data at fault ("the gzip data is truncated"), a
  /// kvr::InputError when `source` failed.
  void checkRead() const;
  /// Reads what the reader left to the end, so that the data's checks (the
  /// last checksum, truncation) are made, then checkRead().
  void finish();

private:
  std::unique_ptr<Inflater> buf_;
};

class Deflater;

/// Compresses what is written to it into `sink` (borrowed).
class CompressingStream : public std::ostream {
public:
  CompressingStream(Compression compression, std::streambuf &sink);
  ~CompressingStream() override;
  CompressingStream(const CompressingStream &) = delete;
  CompressingStream &operator=(const CompressingStream &) = delete;

  /// Ends the compressed data and writes all of it to the sink. Throws
  /// kvrb::WriteError when a write to the sink failed (then or before).
  void finish();

private:
  std::unique_ptr<Deflater> buf_;
};

} // namespace kvrb

#endif // KVRB_COMPRESSION_H
