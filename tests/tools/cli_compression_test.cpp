//===- cli_compression_test.cpp - kvrb convert and info through compressed files ===//
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace kvrbtest;

// Runs convert and info on gzip, bzip2, xz and zstd files and holds the results against those of
// uncompressed files. The codecs' own commands decompress what kvrb wrote, so the check does not
// rest on kvrb reading its own output. Further tests cut or damage the input, or limit the size of
// a file, and compare the folder's listing to see that no output or temporary is left.
struct Codec {
  const char *extension;
  const char *peer; // the Debian command that decompresses to standard output
};

// The order matters: the test of the CSV tables takes zstd as CODECS[3], so a codec added before
// it shifts that index.
const Codec CODECS[] = {{".gz", "gzip -dc"}, {".bz2", "bzip2 -dc"}, {".xz", "xz -dc"}, {".zst", "zstd -dcq"}};

class CliCompression : public Cli {
protected:
  /// What the peer command makes of `file`.
  std::string peerDecompressed(const Codec &codec, const std::string &file) {
    // The shell redirects both ends, so the peer sees only a byte stream and never the file's
    // extension. The paths stand in single quotes and must hold none themselves.
    const std::string out = path(".peer");
    const std::string command = std::string(codec.peer) + " < '" + file + "' > '" + out + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::string bytes = slurp(out);
    fs::remove(out);
    return bytes;
  }
};

TEST_F(CliCompression, EveryFormatGoesThroughEveryCodecAndPeersReadIt) {
  const std::string kvrb = sampleKvrb();
  ASSERT_EQ(0, run({"convert", kvrb, path("plain.graphml")}).status);
  // plain[f] is the uncompressed form of formats[f], so both arrays keep the same order; plain[0]
  // is also what every way back to .kvrb must give.
  const std::string plain[] = {slurp(kvrb), slurp(path("plain.graphml"))};
  const char *formats[] = {".kvrb", ".graphml"};
  for (const Codec &codec : CODECS) {
    for (int f = 0; f < 2; ++f) {
      const std::string name = std::string("out") + formats[f] + codec.extension;
      SCOPED_TRACE(name);
      Result r = run({"convert", kvrb, path(name)});
      ASSERT_EQ(0, r.status) << r.err;
      // The compressed bytes may differ between codec releases and levels, so the comparison is
      // made on the decompressed ones.
      EXPECT_EQ(plain[f], peerDecompressed(codec, path(name))) << "the codec's own command reads it";
      r = run({"convert", path(name), path("back.kvrb")});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(plain[0], slurp(path("back.kvrb")));
      // The JSON must be the same for the plain .kvrb and for, say, out.graphml.gz, so it may not
      // depend on the input's name, format or codec.
      Result info = run({"info", path(name), "--json"});
      EXPECT_EQ(run({"info", kvrb, "--json"}).out, info.out) << info.err;
      fs::remove(path(name));
    }
  }
  // Told by its first bytes, as a plain input is: no extension, or standard input.
  ASSERT_EQ(0, run({"convert", kvrb, path("g.graphml.xz")}).status);
  fs::rename(path("g.graphml.xz"), path("g.data"));
  Result r = run({"convert", path("g.data"), path("told.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(plain[0], slurp(path("told.kvrb")));
  // Here --from gives the format, while the codec still has to be found from the bytes on standard
  // input.
  r = run({"convert", "-", path("piped.kvrb"), "--from", "graphml"}, path("g.data"));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(plain[0], slurp(path("piped.kvrb")));
}

TEST_F(CliCompression, CutOrDamagedInputIsRefusedWithNoOutput) {
  const std::string kvrb = sampleKvrb();
  ASSERT_EQ(0, run({"convert", kvrb, path("g.graphml.gz")}).status);
  ASSERT_EQ(0, run({"convert", kvrb, path("g.kvrb.zst")}).status);
  const std::string gz = slurp(path("g.graphml.gz")), zst = slurp(path("g.kvrb.zst"));
  std::string damaged = gz;
  // Flips a single bit in the middle and keeps the length, so the data is corrupt and not short.
  damaged[gz.size() / 2] = static_cast<char>(damaged[gz.size() / 2] ^ 0x20);
  // A gzip file ends in a 4-byte checksum and a 4-byte length. Dropping 4 bytes loses just the
  // length: all the compressed data is there, and the file must still count as truncated.
  spit(path("cut.graphml.gz"), gz.substr(0, gz.size() - 4));
  spit(path("damaged.graphml.gz"), damaged);
  spit(path("cut.kvrb.zst"), zst.substr(0, zst.size() / 2));
  spit(path("target.kvrb"), "old");
  // The cut zstd file comes twice, as the message must be the same whether kvrb works out the
  // format itself or is given it by --from.
  struct Case {
    const char *input;
    std::vector<std::string> extra;
    const char *message;
  } cases[] = {
      {"cut.graphml.gz", {}, "cut.graphml.gz: the gzip data is truncated"},
      {"damaged.graphml.gz", {}, "damaged.graphml.gz: the gzip data is corrupt"},
      {"cut.kvrb.zst", {}, "cut.kvrb.zst: the zstd data is truncated"},
      {"cut.kvrb.zst", {"--from", "kvrb"}, "cut.kvrb.zst: the zstd data is truncated"},
  };
  // Taken after the inputs and the old target are in place and before the first run, so a file
  // added or removed by a failed run shows as a difference.
  const std::vector<std::string> before = files();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    // One output exists already and must keep its old bytes; the other is new, and compressed
    // itself, and must not appear.
    for (const char *out : {"target.kvrb", "new.graphml.bz2"}) {
      std::vector<std::string> args = {"convert", path(c.input), path(out)};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      Result r = run(args);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
      EXPECT_EQ("old", slurp(path("target.kvrb")));
      EXPECT_EQ(before, files()) << "no output and no temporary file";
    }
    Result info = run({"info", path(c.input)});
    EXPECT_EQ(1, info.status);
    EXPECT_NE(std::string::npos, info.err.find(c.message)) << info.err;
  }
}

TEST_F(CliCompression, AFullDiskLeavesNoCompressedOutput) {
  const std::string kvrb = sampleKvrb();
  // Given to run() to prepare the kvrb process. An ignored signal and a resource limit both stay
  // in force across exec.
  auto smallFiles = [] {
    // Writes past 512 bytes fail with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 512 bytes. The compressed sample has to be larger than
    // that, or the write would succeed and the test would fail.
    struct rlimit limit = {512, 512};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  for (const char *out : {"out.graphml.gz", "out.kvrb.xz"}) {
    SCOPED_TRACE(out);
    Result r = run({"convert", kvrb, path(out)}, "/dev/null", "", smallFiles);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("File too large")) << r.err;
    EXPECT_EQ(std::vector<std::string>{"sample.kvrb"}, files());
  }
}

} // namespace

// A CSV output is three tables in one folder: naming edges.csv.zst also makes nodes.csv.zst and
// subgraphs.csv.zst, and each must be a complete zstd file that the peer can read alone.
TEST_F(CliCompression, TablesBesideEachOtherAreEachCompressed) {
  // Node b has no label and the edge from b to c has no weight, so both tables have to carry a
  // missing value.
  spit(path("t.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                          "<key id=\"w\" for=\"edge\" attr.name=\"w\" attr.type=\"double\"/>"
                          "<key id=\"l\" for=\"node\" attr.name=\"l\" attr.type=\"string\"/>"
                          "<graph edgedefault=\"directed\"><node id=\"a\"><data key=\"l\">A</data></node>"
                          "<node id=\"b\"/><node id=\"c\"><data key=\"l\">C</data></node>"
                          "<edge source=\"a\" target=\"b\"><data key=\"w\">1.5</data></edge>"
                          "<edge source=\"b\" target=\"c\"/></graph></graphml>");
  const std::string kvrb = path("t.kvrb");
  ASSERT_EQ(0, run({"convert", path("t.graphml"), kvrb}).status);
  Result plain = run({"convert", kvrb, path("edges.csv")});
  ASSERT_EQ(0, plain.status) << plain.err;
  // The reference is a .kvrb read from the plain tables, not t.kvrb itself. That way the later
  // comparison asks only whether compressed tables read like plain ones, not whether CSV holds all
  // of the graph.
  ASSERT_EQ(0, run({"convert", path("edges.csv"), path("plain.kvrb")}).status);
  const Codec &zstd = CODECS[3];
  Result r = run({"convert", kvrb, path("edges.csv.zst")});
  ASSERT_EQ(0, r.status) << r.err;
  for (const char *table : {"edges", "nodes", "subgraphs"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(slurp(path(std::string(table) + ".csv")), peerDecompressed(zstd, path(std::string(table) + ".csv.zst")));
  }
  r = run({"convert", path("edges.csv.zst"), path("back.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(path("plain.kvrb")), slurp(path("back.kvrb")));
  const std::string nodes = slurp(path("nodes.csv.zst"));
  // Only the neighbour is cut; the edges table named on the command line stays whole. The error
  // must name the file at fault, and no output may be made from the tables that could be read.
  spit(path("nodes.csv.zst"), nodes.substr(0, nodes.size() - 3));
  r = run({"convert", path("edges.csv.zst"), path("cut.kvrb")});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("nodes.csv.zst: the zstd data is truncated")) << r.err;
  EXPECT_FALSE(fs::exists(path("cut.kvrb")));
}
