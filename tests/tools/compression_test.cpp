//===- compression_test.cpp - compressed streams and the registry through them ===//
#include "kvrb/Compression.h"
#include "kvrb/Formats.h"

#include "Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kvrb::Compression;

// Sends text through the compressing and decompressing streams in memory, first by themselves and
// then below the format registry that reads and writes graphs. The helpers compress and decompress
// give the round trip that most tests build on; both end with finish(), which has to come last
// because it completes the data and reports faults. Small stream buffers stand in for a slow pipe,
// a full disk and a failing device. The loops over this list put each codec through the same
// cases.
const Compression CODECS[] = {Compression::Gzip, Compression::Bzip2, Compression::Xz, Compression::Zstd};

/// Hands out its bytes `piece` at a time, as a pipe does, so that every
/// codec meets its headers, blocks and trailers cut at any byte.
class PieceBuf : public std::streambuf {
public:
  // The piece must be at least 1, because underflow returns the first byte of the piece it has
  // just set up.
  PieceBuf(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

protected:
  // Exposes the next piece as the get area without copying, so bytes_ must not change while it is
  // being read. Ten bytes with a piece of 4 come as 4, 4 and 2, then end of file.
  int_type underflow() override {
    if (pos_ >= bytes_.size())
      return traits_type::eof();
    const std::size_t n = std::min(piece_, bytes_.size() - pos_);
    setg(&bytes_[pos_], &bytes_[pos_], &bytes_[pos_] + n);
    pos_ += n;
    return traits_type::to_int_type(*gptr());
  }
  // The inherited version would go on refilling until n bytes are there and so hide the cuts. This
  // one gives at most the rest of the current piece: a request for 4096 may return 7. A short
  // count is therefore not the end of the input; only 0 is.
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))
      return 0;
    const std::streamsize got = std::min<std::streamsize>(n, egptr() - gptr());
    std::copy(gptr(), gptr() + got, s);
    gbump(static_cast<int>(got));
    return got;
  }

private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

std::string compress(Compression c, const std::string &text) {
  std::ostringstream out;
  kvrb::CompressingStream z(c, *out.rdbuf());
  z << text;
  // The codec may hold back data and its trailer until now, so out is complete only after this
  // call.
  z.finish();
  return out.str();
}

/// What decompressing `bytes` gives, read `piece` bytes of input at a time.
std::string decompress(Compression c, const std::string &bytes, std::size_t piece = 1 << 20) {
  PieceBuf source(bytes, piece);
  kvrb::DecompressingStream in(c, source);
  std::ostringstream text;
  text << in.rdbuf();
  // Inserting a stream buffer into an ostream swallows exceptions thrown while it is read and
  // merely sets a failure bit. Calling finish() is what turns a truncated or corrupt input into an
  // exception the tests can see.
  in.finish();
  return text.str();
}

/// Text that compresses somewhat, as graph files do, with noise in it.
std::string sampleText(std::size_t size) {
  // The seed is fixed and the sequence of mt19937 is laid down by the standard, so every run
  // compresses the same text.
  std::mt19937 random(7);
  std::string s;
  while (s.size() < size)
    s += "<node id=\"n" + std::to_string(random() % 100000) + "\"/>\n";
  // The loop overshoots by up to a line. Cutting to the exact size may split the last element, so
  // the result is sample text and not a document to parse.
  s.resize(size);
  return s;
}

TEST(Compression, TellsCodecsByMagicAndPaths) {
  // The xz head is built with an explicit length because it contains NUL bytes. The other literals
  // end at their first NUL, so gzip is told from three bytes and the skippable frame from five.
  struct Case {
    const char *what;
    std::string head;
    Compression expected;
  } heads[] = {
      {"gzip", "\x1f\x8b\x08\x00", Compression::Gzip},
      {"xz", std::string("\xfd" "7zXZ\0\0\x04", 8), Compression::Xz},
      {"zstd frame", "\x28\xb5\x2f\xfd\x24", Compression::Zstd},
      {"zstd skippable frame", "\x5a\x2a\x4d\x18\x04\0\0\0", Compression::Zstd},
      {"bzip2 block", "BZh91AY&SY", Compression::Bzip2},
      {"bzip2 end of an empty stream", "BZh9\x17\x72\x45\x38\x50\x90", Compression::Bzip2},
      {"text starting BZh", "BZh9 is not bzip2", Compression::None},
      {"GraphML", "<?xml version=\"1.0\"?>", Compression::None},
      {".kvrb", "\x1B\x4C\x79\x22\x01\x00\x00\x00", Compression::None},
      {"one byte of gzip's magic", "\x1f", Compression::None},
      {"empty", "", Compression::None},
  };
  for (const Case &c : heads) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, kvrb::compressionOfHead(c.head));
  }
  // Only the last extension counts, in either case, and the stem keeps the spelling of the path. A
  // .gz in a directory name or before .graphml names no codec, and .tgz is not taken as a short
  // form of one.
  struct PathCase {
    const char *path;
    Compression expected;
    const char *stem;
    const char *format; // what the registry makes of the path; null for none
  } paths[] = {
      {"g.graphml.gz", Compression::Gzip, "g.graphml", "graphml"},
      {"G.GRAPHML.BZ2", Compression::Bzip2, "G.GRAPHML", "graphml"},
      {"dir.gz/g.kvrb.xz", Compression::Xz, "dir.gz/g.kvrb", "kvrb"},
      {"g.kvrb.zst", Compression::Zstd, "g.kvrb", "kvrb"},
      {"g.gz", Compression::Gzip, "g", nullptr},
      {"g.graphml", Compression::None, "g.graphml", "graphml"},
      {"g.tgz", Compression::None, "g.tgz", nullptr},
      {"g.gz.graphml", Compression::None, "g.gz.graphml", "graphml"},
  };
  for (const PathCase &c : paths) {
    SCOPED_TRACE(c.path);
    std::string_view stem;
    EXPECT_EQ(c.expected, kvrb::compressionOfPath(c.path, &stem));
    EXPECT_EQ(c.stem, stem);
    const kvrb::Format *f = kvrb::formatOfPath(c.path);
    EXPECT_EQ(c.format == nullptr, f == nullptr);
    if (c.format != nullptr && f != nullptr) {
      EXPECT_STREQ(c.format, f->name);
    }
  }
}

TEST(Compression, RoundTripsAndReadsConcatenatedStreamsCutAnywhere) {
  // Several of the reader's blocks, so that the ring wraps.
  const std::string texts[] = {"", "x", sampleText(5000), sampleText(3 << 19)};
  // A piece of 1 splits every header and trailer, 7 cuts them at shifting places, and 1 MiB hands
  // over a small stream whole. The largest text, 3 << 19 or 1,572,864 bytes, does not fit even
  // that piece before compression.
  const std::size_t pieces[] = {1, 7, 4096, std::size_t(1) << 20};
  for (Compression c : CODECS) {
    SCOPED_TRACE(kvrb::compressionName(c));
    for (const std::string &text : texts) {
      SCOPED_TRACE(text.size());
      // Even the empty text must pack to a stream with its magic bytes, or the check after this
      // would fail for it.
      const std::string packed = compress(c, text);
      ASSERT_EQ(c, kvrb::compressionOfHead(packed));
      for (std::size_t piece : pieces) {
        if (piece < 4096 && text.size() > 5000)
          continue; // a byte at a time through megabytes says nothing more
        SCOPED_TRACE(piece);
        EXPECT_EQ(text, decompress(c, packed, piece));
        // Streams one after another are one text, as pigz and cat make them.
        EXPECT_EQ(text + "second" + text, decompress(c, packed + compress(c, "second") + packed, piece));
      }
    }
  }
}

TEST(Compression, RefusesTruncatedCorruptAndTrailingData) {
  const std::string text = sampleText(200000);
  for (Compression c : CODECS) {
    SCOPED_TRACE(kvrb::compressionName(c));
    const std::string packed = compress(c, text);
    std::string flipped = packed;
    // XOR with a nonzero value always changes the byte, and the middle of the stream lies in
    // compressed data, away from the header.
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
    // An empty `says` is found in every message, so for trailing bytes only the opening words,
    // which name the codec, are checked.
    struct Case {
      const char *what;
      std::string bytes;
      const char *says;
    } cases[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2), "truncated"},
        {"cut before the last byte", packed.substr(0, packed.size() - 1), "truncated"},
        {"cut after the header", packed.substr(0, 12), "truncated"},
        {"a byte changed", flipped, "corrupt"},
        {"trailing bytes", packed + "junk that is no stream", ""},
    };
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      try {
        decompress(c, k.bytes, 4096);
        ADD_FAILURE() << "read without a fault";
      } catch (const kvr::FormatError &e) {
        const std::string message = e.what();
        EXPECT_EQ(0u, message.find(std::string("the ") + kvrb::compressionName(c) + " data ")) << message;
        EXPECT_NE(std::string::npos, message.find(k.says)) << message;
      }
    }
  }
}

/// A streambuf that fails after `limit` bytes, as a full disk does.
class FullBuf : public std::streambuf {
public:
  explicit FullBuf(std::size_t limit) : limit_(limit) {}

protected:
  // Counts the bytes and drops them. Taking no more than the remaining room keeps written_ from
  // passing limit_, so the subtraction cannot wrap: with a limit of 100, a write of 4096 takes 100
  // and the next takes 0.
  std::streamsize xsputn(const char *, std::streamsize n) override {
    const std::streamsize room = static_cast<std::streamsize>(limit_ - written_);
    const std::streamsize took = std::min(n, room);
    written_ += static_cast<std::size_t>(took);
    return took;
  }
  // There is no put area, so single characters arrive here; sending them through xsputn holds them
  // to the same limit.
  int_type overflow(int_type c) override {
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? traits_type::not_eof(c) : traits_type::eof();
  }

private:
  std::size_t limit_, written_ = 0;
};

TEST(Compression, AFailingSinkIsAWriteError) {
  const std::string text = sampleText(1 << 20);
  for (Compression c : CODECS) {
    SCOPED_TRACE(kvrb::compressionName(c));
    // A hundred bytes is far less than a mebibyte of this text packs to, so each codec runs into
    // the limit.
    FullBuf full(100);
    kvrb::CompressingStream z(c, full);
    z << text;
    EXPECT_THROW(z.finish(), kvrb::WriteError);
    EXPECT_TRUE(z.bad());
  }
}

// Needs at least two nodes, since the edge at the end refers to n0 and n1.
std::string graphmlOf(int nodes) {
  std::string doc = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph>";
  for (int i = 0; i < nodes; ++i)
    doc += "<node id=\"n" + std::to_string(i) + "\"/>";
  return doc + "<edge source=\"n0\" target=\"n1\"/></graph></graphml>";
}

TEST(Compression, TheRegistryReadsAndWritesThroughEveryCodec) {
  const std::string doc = graphmlOf(3000);
  const kvrb::Format &graphml = *kvrb::formatNamed("graphml");
  for (Compression c : CODECS) {
    SCOPED_TRACE(kvrb::compressionName(c));
    const std::string packed = compress(c, doc);
    {
      std::istringstream in(packed);
      const kvrb::Format *found = nullptr;
      std::unique_ptr<kvr::Graph> g = kvrb::readRecognised(in, {}, found);
      ASSERT_NE(nullptr, g);
      EXPECT_STREQ("graphml", found->name);
      EXPECT_EQ(3000u, g->nodeCount());
      std::istringstream again(packed);
      EXPECT_EQ(3000u, kvrb::readAs(again, {}, graphml)->nodeCount()) << "a named format looks through it too";

      // Written compressed, it reads back to what the plain writer writes.
      std::ostringstream plain, out;
      kvrb::writeAs(plain, graphml, Compression::None, *g, {});
      kvrb::writeAs(out, graphml, c, *g, {});
      EXPECT_EQ(plain.str(), decompress(c, out.str()));
    }
    // The reader's own fault of the inflated text keeps its place; a cut
    // stream says it is cut, whatever the reader made of its short text.
    std::istringstream bad(compress(c, "<?xml version=\"1.0\"?>\n<graphml><graph><node/>"));
    try {
      kvrb::readAs(bad, {}, graphml);
      ADD_FAILURE() << "read a broken document";
    } catch (const kvr::DataError &e) {
      EXPECT_EQ(kvr::Where::Kind::LineColumn, e.where().kind()) << e.what();
    }
    // For gzip these three bytes belong to the trailer of eight, so the whole document has been
    // inflated and may parse well. The cut is noticed only if the stream is checked to its end
    // after the reader is done.
    std::istringstream cut(packed.substr(0, packed.size() - 3));
    try {
      kvrb::readAs(cut, {}, graphml);
      ADD_FAILURE() << "read a cut stream";
    } catch (const kvr::FormatError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("truncated")) << e.what();
    }
    std::istringstream junk(compress(c, "neither format"));
    const kvrb::Format *found = nullptr;
    // Content that no format claims gives null and not an exception, even though its compression
    // was recognised.
    EXPECT_EQ(nullptr, kvrb::readRecognised(junk, {}, found));
  }
}

/// Gives `bytes`, then fails as a read error does (FdInBuf throws).
class FailingSource : public std::streambuf {
public:
  explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
  // Gives everything in one piece, then throws on the next call. It does not report end of file,
  // so a failed read cannot be taken for a short but complete input.
  int_type underflow() override {
    if (given_ || bytes_.empty())
      throw std::runtime_error("read: Input/output error");
    given_ = true;
    setg(&bytes_[0], &bytes_[0], &bytes_[0] + bytes_.size());
    return traits_type::to_int_type(*gptr());
  }

private:
  std::string bytes_;
  bool given_ = false;
};

TEST(Compression, AFailingSourceIsAnInputError) {
  const std::string packed = compress(Compression::Gzip, graphmlOf(20000));
  const kvrb::Format &graphml = *kvrb::formatNamed("graphml");
  // The failures fall before the first byte, inside gzip's ten-byte header and in the midst of the
  // compressed data. Each must surface as an input error and not as a truncated stream, though the
  // bytes received look the same.
  for (std::size_t given : {std::size_t(0), std::size_t(5), packed.size() / 2}) {
    SCOPED_TRACE(given);
    FailingSource source(packed.substr(0, given));
    std::istream in(&source);
    EXPECT_THROW(kvrb::readAs(in, {}, graphml), kvr::InputError);
    EXPECT_TRUE(in.bad());
  }
}

} // namespace
