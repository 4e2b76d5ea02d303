//===- cli_test.cpp - the kvrb command, run as a process ------------------===//
#include "ChainDocument.h"
#include "CliFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kvrbtest;

// Runs the kvrb command as a process of its own and judges it by exit status, by what it prints on
// each stream and by the bytes it leaves in the test's directory. Most tests build a chain: a
// GraphML text or the sample is converted, the result feeds the next run, and the ends are
// compared byte for byte, so the order of runs matters. ASSERT guards steps whose output a later
// step reads, EXPECT the independent findings. Tables of cases share one loop where only arguments
// and messages differ.
TEST_F(Cli, ConvertsBothWaysAndBackToTheSameFile) {
  std::string kvrb = sampleKvrb();
  Result r = run({"convert", kvrb, path("back.graphml")});
  EXPECT_EQ(0, r.status) << r.err;
  r = run({"convert", path("back.graphml"), path("again.kvrb")});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(kvrb), slurp(path("again.kvrb")));
  EXPECT_EQ("", r.out);
  EXPECT_EQ((std::vector<std::string>{"again.kvrb", "back.graphml", "sample.kvrb"}), files());
}

// A chain of nested graphs goes to .kvrb and back nested, and the GraphML
// written back makes the same file again.
TEST_F(Cli, DeepChainsConvertBothWays) {
  // The last expected tree line below spells out 1999, so another depth needs that text changed
  // too.
  constexpr unsigned int DEPTH = 2000;
  spit(path("chain.graphml"), chainDocument(DEPTH));
  Result r = run({"convert", path("chain.graphml"), path("chain.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  r = run({"info", "--json", path("chain.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  const nlohmann::json info = nlohmann::json::parse(r.out);
  ASSERT_EQ(DEPTH, info["graphs"].size());
  // Each level adds two nodes and one edge, and a graph counts those of the graphs inside it.
  // Depth 0 therefore has 4000 nodes and 2000 edges, depth 1999 only 2 and 1. The index serves as
  // depth and id alike because the list runs from the outermost graph inwards.
  for (unsigned int d = 0; d < DEPTH; ++d) {
    SCOPED_TRACE(testing::Message() << "depth " << d);
    const nlohmann::json &g = info["graphs"][d];
    EXPECT_EQ(d, g["depth"]);
    EXPECT_EQ(d, g["id"]);
    EXPECT_EQ(2 * (DEPTH - d), g["nodes"]);
    EXPECT_EQ(DEPTH - d, g["edges"]);
  }
  // The text tree indents 16 levels at most, then names the depth.
  r = run({"info", path("chain.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  // The same 34 spaces stand before depths 16, 17 and 1999, which shows that the indent has
  // stopped growing; the bracketed depth begins at 17. The leading line break pins the indent
  // exactly, since a search for spaces alone would also match the tail of a longer run. Depth 16
  // has 2 * (2000 - 16) = 3968 nodes.
  const std::pair<unsigned int, std::string> lines[] = {
      {16, std::string(34, ' ') + "16: " + std::to_string(2 * (DEPTH - 16)) + " nodes"},
      {17, "\n" + std::string(34, ' ') + "[depth 17] 17: " + std::to_string(2 * (DEPTH - 17)) + " nodes"},
      {DEPTH - 1, "\n" + std::string(34, ' ') + "[depth 1999] 1999: 2 nodes, 1 edges\n"},
  };
  for (const auto &[depth, line] : lines)
    EXPECT_NE(std::string::npos, r.out.find(line)) << "depth " << depth;
  // The bound is 800,000 bytes. Two more spaces at each level without a cap would take about 4
  // million for indentation alone, so quadratic growth cannot pass.
  EXPECT_LT(r.out.size(), 400u * DEPTH) << "linear in the depth";
  r = run({"convert", path("chain.kvrb"), path("back.graphml")});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string back = slurp(path("back.graphml"));
  EXPECT_EQ(std::string::npos, back.find("kvrb.subgraphs")) << "nested, not flat";
  EXPECT_LT(back.size(), 400u * DEPTH) << "linear in the depth";
  r = run({"convert", path("back.graphml"), path("again.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(path("chain.kvrb")), slurp(path("again.kvrb")));
}

TEST_F(Cli, DashReadsStandardInputAndWritesStandardOutput) {
  std::string kvrb = sampleKvrb();
  // This file-to-file conversion is the reference for the cases below that write GraphML to
  // standard output.
  Result r = run({"convert", kvrb, path("file.graphml")});
  ASSERT_EQ(0, r.status) << r.err;
  // The field `in` is the file put on standard input. The case that names the sample as an
  // argument gets /dev/null there, so its bytes can only have come from the named file.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string in, expected;
  } cases[] = {
      {"graphml to kvrb", {"convert", "-", "-", "--from", "graphml", "--to", "kvrb"}, SAMPLE, slurp(kvrb)},
      {"kvrb to graphml", {"convert", "-", "-", "--from", "kvrb", "--to", "graphml"}, kvrb,
       slurp(path("file.graphml"))},
      {"input by its extension", {"convert", SAMPLE, "-", "--to", "kvrb", "-q"}, "/dev/null", slurp(kvrb)},
      {"GraphML by its first bytes", {"convert", "-", "-", "--to", "kvrb"}, SAMPLE, slurp(kvrb)},
      {".kvrb by its first bytes", {"convert", "-", "-", "--to", "graphml"}, kvrb, slurp(path("file.graphml"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result d = run(c.args, c.in, path("dash.out"));
    EXPECT_EQ(0, d.status) << d.err;
    EXPECT_EQ(c.expected, slurp(path("dash.out")));
  }
  // A pipe cannot be positioned, and the plugin positions its stream.
  std::string script = std::string("'") + KVRB_TOOL_PATH + "' convert - - --from graphml --to kvrb < '" + SAMPLE +
                       "' | cat > '" + path("piped.kvrb") + "'";
  // A shell pipeline reports the status of its last command, here cat, so a zero does not prove
  // that kvrb succeeded. The byte comparison after it does.
  ASSERT_EQ(0, std::system(script.c_str()));
  EXPECT_EQ(slurp(kvrb), slurp(path("piped.kvrb")));
}

TEST_F(Cli, AnInputOfNoKnownExtensionIsToldByItsFirstBytes) {
  std::string kvrb = sampleKvrb();
  fs::copy_file(SAMPLE, path("lesmis.xml"));
  fs::copy_file(kvrb, path("lesmis.bin"));
  Result r = run({"convert", path("lesmis.xml"), path("a.kvrb")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(kvrb), slurp(path("a.kvrb")));
  // The summaries can be compared whole because the JSON does not depend on the name the file was
  // opened under.
  Result named = run({"info", kvrb, "--json"});
  Result told = run({"info", path("lesmis.bin"), "--json"});
  ASSERT_EQ(0, told.status) << told.err;
  EXPECT_EQ(named.out, told.out);
  EXPECT_EQ(named.out, run({"info", "-", "--json"}, path("lesmis.xml")).out) << "the GraphML holds the same";
  Result out = run({"convert", kvrb, path("out.data")});
  EXPECT_EQ(2, out.status) << "an output is named by its extension or --to only";
  EXPECT_NE(std::string::npos, out.err.find("cannot tell the format of")) << out.err;
}

TEST_F(Cli, ExitCodesTellFailureFromBadUsage) {
  spit(path("broken.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n<graph>\n<node>\n");
  spit(path("junk.kvrb"), "not a kvrb file");
  spit(path("plain.xyz"), "");
  // Status 2 is for a command line that cannot be acted on, 1 for work that failed. The file
  // plain.xyz exists but is empty, so neither its name nor its first bytes tell a format, and that
  // counts as bad usage. /dev/zero has no end: it has to be refused at offset 0, because a reader
  // that first collected the whole input would not return. In the last case the directory exists
  // but has no plugin in it.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {"no command", {}, 2, "A subcommand is required"},
      {"unknown command", {"frobnicate"}, 2, "A subcommand is required"},
      {"missing output", {"convert", SAMPLE}, 2, "OUT"},
      {"dash without --from", {"convert", "-", path("x.kvrb")}, 2, "'-' needs --from"},
      {"unknown extension", {"convert", path("plain.xyz"), path("x.kvrb")}, 2, "cannot tell the format"},
      {"unknown format", {"convert", SAMPLE, path("x.out"), "--to", "neato"}, 2, "--to must be kvrb, graphml"},
      {"missing input", {"convert", path("nothing.graphml"), path("x.kvrb")}, 1, "cannot open"},
      {"broken GraphML", {"convert", path("broken.graphml"), path("x.kvrb")}, 1, "broken.graphml: line 3, column"},
      {"not a .kvrb file", {"info", path("junk.kvrb")}, 1, "junk.kvrb: offset "},
      {"an endless device", {"info", "/dev/zero", "--from", "kvrb"}, 1, "/dev/zero: offset 0: not a .kvrb file"},
      {"no plugin there", {"convert", SAMPLE, path("x.kvrb"), "--plugin-dir", dir_}, 1, "cannot load the plugin"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.args);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    // Messages belong on standard error alone; text on standard output would mix with converted
    // data in a pipe.
    EXPECT_EQ("", r.out);
  }
  // One check after the loop is enough: several cases name this output, none may create it, and a
  // file left by one of them would still be there.
  EXPECT_FALSE(fs::exists(path("x.kvrb")));

  // The variable is set in the child, so the environment of the test program and of later runs
  // stays as it was. The final 1 replaces a value inherited from the caller's shell, which would
  // otherwise decide the outcome.
  Result env = run({"convert", SAMPLE, path("x.kvrb")}, "/dev/null", "", [this] { ::setenv("KVRB_PLUGIN_DIR", dir_.c_str(), 1); });
  EXPECT_EQ(1, env.status) << "KVRB_PLUGIN_DIR names the directory";
  Result help = run({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("Exit status: 0 success, 1 failure, 2 bad usage")) << help.out;
}

TEST_F(Cli, FailedConversionsLeaveNoPartialOutput) {
  std::string kvrb = sampleKvrb();
  // The old content is the witness: a conversion that opened its target before it was sure of
  // success would have truncated it.
  spit(path("target.kvrb"), "old");
  spit(path("broken.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph><node id=\"a\"/>");
  auto smallFiles = [] {
    // Writes past 1 KiB fail with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 1024 bytes. An unprivileged process cannot raise a hard
    // limit again, so this must run in the child and not in the test program. The limit and the
    // ignored signal both survive exec and so reach the tool.
    struct rlimit limit = {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::function<void()> child;
    const char *message;
  } cases[] = {
      {"no such directory", {"convert", SAMPLE, path("nope/out.kvrb")}, {}, "cannot create a temporary file"},
      {"unreadable input", {"convert", path("broken.graphml"), path("target.kvrb")}, {}, "broken.graphml: line"},
      {"export cut short", {"convert", SAMPLE, path("target.kvrb")}, smallFiles, "File too large"},
      {"GraphML cut short", {"convert", kvrb, path("target.graphml")}, smallFiles, "File too large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.args, "/dev/null", "", c.child);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    EXPECT_EQ("old", slurp(path("target.kvrb")));
    // The exact list also shows that target.graphml was not created: a conversion cut short leaves
    // no new file, just as it leaves an old one unchanged.
    EXPECT_EQ((std::vector<std::string>{"broken.graphml", "sample.kvrb", "target.kvrb"}), files())
        << "no temporary file is left behind";
  }
  // On Linux, /dev/full can be opened but fails writes with ENOSPC, which gives a full disk
  // without filling one.
  Result full = run({"convert", SAMPLE, "-", "--to", "kvrb"}, "/dev/null", "/dev/full");
  EXPECT_EQ(1, full.status);
  EXPECT_NE(std::string::npos, full.err.find("cannot write to standard output: No space left on device")) << full.err;
}

TEST_F(Cli, BitmapDirIsTheOneTheFileForgets) {
  spit(path("t.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                          "<key id=\"t\" for=\"node\" attr.name=\"viewTexture\" attr.type=\"string\"/>"
                          "<graph><node id=\"a\"><data key=\"t\">/opt/pics/wood.png</data></node></graph></graphml>");
  Result r = run({"convert", path("t.graphml"), path("t.kvrb"), "--bitmap-dir", "/opt/pics"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, slurp(path("t.kvrb")).find("/opt/pics")) << "the directory is replaced by its marker";
  // The directory has a trailing slash here and had none when the file was written. Either form
  // must work: /opt/pics/wood.png comes back as /srv/bitmaps/wood.png, with one slash before the
  // name. The angle brackets in the search pin the whole value.
  r = run({"convert", path("t.kvrb"), path("u.graphml"), "--bitmap-dir", "/srv/bitmaps/"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, slurp(path("u.graphml")).find(">/srv/bitmaps/wood.png<")) << slurp(path("u.graphml"));

  // "" is the empty directory, not a missing option: it is found at the
  // start of every text, so each value gets the marker in front, and reading
  // with it takes the marker off again.
  spit(path("e.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                          "<key id=\"t\" for=\"node\" attr.name=\"viewTexture\" attr.type=\"string\"/>"
                          "<graph><node id=\"a\"><data key=\"t\">pics/wood.png</data></node></graph></graphml>");
  r = run({"convert", path("e.graphml"), path("e.kvrb"), "--bitmap-dir", ""});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, slurp(path("e.kvrb")).find("KavroBitmapDir/pics/wood.png"));
  r = run({"convert", path("e.kvrb"), path("e2.graphml"), "--bitmap-dir", ""});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, slurp(path("e2.graphml")).find(">pics/wood.png<")) << slurp(path("e2.graphml"));
}

TEST_F(Cli, SignedZerosAndNaNDefaultsSurviveBothWays) {
  // a: -0 beside a default of 0; b: 0 beside a default of -0; c: NaN beside
  // a NaN default, which is no value of its own.
  spit(path("z.graphml"),
       "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
       "<key id=\"a\" for=\"node\" attr.name=\"a\" attr.type=\"double\"><default>0</default></key>"
       "<key id=\"b\" for=\"node\" attr.name=\"b\" attr.type=\"double\"><default>-0</default></key>"
       "<key id=\"c\" for=\"node\" attr.name=\"c\" attr.type=\"double\"><default>NaN</default></key>"
       "<graph edgedefault=\"directed\"><node id=\"n0\"><data key=\"a\">-0</data><data key=\"b\">0</data>"
       "<data key=\"c\">NaN</data></node><node id=\"n1\"/></graph></graphml>");
  ASSERT_EQ(0, run({"convert", path("z.graphml"), path("z.kvrb")}).status);
  Result info = run({"info", "--json", path("z.kvrb")});
  ASSERT_EQ(0, info.status) << info.err;
  // Maps each property name to its node default and to the number of nodes with a value of their
  // own.
  std::map<std::string, std::pair<std::string, int>> props;
  nlohmann::json summary = nlohmann::json::parse(info.out);
  for (const nlohmann::json &p : summary["properties"])
    props[p["name"].get<std::string>()] = {p["nodeDefault"].get<std::string>(), p["nodeValues"].get<int>()};
  // Only n0 carries data, so a count is 1 or 0. An ordinary comparison fails in both directions
  // here: -0 == 0 would drop the values of a and b and give 0, while NaN != NaN would keep the one
  // of c and give 1. The sign of zero has to count as a difference and two NaNs as equal.
  EXPECT_EQ(std::make_pair(std::string("0"), 1), props["a"]);
  EXPECT_EQ(std::make_pair(std::string("-0"), 1), props["b"]);
  EXPECT_EQ(std::make_pair(std::string("nan"), 0), props["c"]);

  ASSERT_EQ(0, run({"convert", path("z.kvrb"), path("back.graphml")}).status);
  std::string back = slurp(path("back.graphml"));
  EXPECT_NE(std::string::npos, back.find("<default>-0</default>")) << back;
  EXPECT_NE(std::string::npos, back.find(">-0</data>")) << back;
  EXPECT_NE(std::string::npos, back.find(">0</data>")) << back;
  // The search includes the closing data tag, so NaN may still stand in the default of c; only a
  // value on a node is ruled out.
  EXPECT_EQ(std::string::npos, back.find("NaN</data>")) << back;
  ASSERT_EQ(0, run({"convert", path("back.graphml"), path("again.kvrb")}).status);
  EXPECT_EQ(slurp(path("z.kvrb")), slurp(path("again.kvrb")));
}

/// No byte of a terminal control: C0 (but the line ends), DEL, and C1 in
/// its UTF-8 form.
bool terminalSafe(const std::string &s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would pass
    // for C0 controls. In the test below, C2 opens U+0080 to U+00BF, and the mask keeps the top
    // three bits of the next byte: 0x9B gives 0x80 and is refused, 0xA9 gives 0xA0 and passes. The
    // size check keeps a C2 at the very end from reading past the text.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && i + 1 < s.size() && (s[i + 1] & 0xE0) == 0x80))
      return false;
  }
  return true;
}

TEST_F(Cli, NamesFromAFileReachTheTerminalEscaped) {
  // XML cannot carry an escape character, so the .kvrb file gets its ESC
  // bytes after the conversion: "QQQ" becomes ESC [ 3, of the same length.
  spit(path("c.graphml"), "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                          "<key id=\"t\" for=\"node\" attr.name=\"nQQQme&#x9B;2J\" attr.type=\"string\"/>"
                          "<key id=\"g\" for=\"graph\" attr.name=\"gQQQ\" attr.type=\"string\"/>"
                          "<graph><data key=\"g\">vQQQ</data><node id=\"a\"><data key=\"t\">x</data></node>"
                          "</graph></graphml>");
  ASSERT_EQ(0, run({"convert", path("c.graphml"), path("c.kvrb")}).status);
  std::string bytes = slurp(path("c.kvrb"));
  // Equal length matters because the file's recorded lengths and offsets must still fit after the
  // edit. The loop ends because the replacement has no Q in it, so each pass removes one match.
  for (std::size_t at; (at = bytes.find("QQQ")) != std::string::npos;)
    bytes.replace(at, 3, "\x1B[3");
  spit(path("e.kvrb"), bytes);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the 2
  // would become part of the escape.
  const std::string name = "n\x1B[3me\xC2\x9B" "2J";

  Result text = run({"info", path("e.kvrb")});
  EXPECT_EQ(0, text.status) << text.err;
  EXPECT_TRUE(terminalSafe(text.out)) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  n\\x1B[3me\\u009B2J: graph 0, string")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  0: g\\x1B[3, string")) << text.out;

  Result json = run({"info", "--json", path("e.kvrb")});
  EXPECT_EQ(0, json.status) << json.err;
  EXPECT_TRUE(terminalSafe(json.out)) << json.out;
  // The raw output has no control bytes, yet parsing must give the original name back, so the
  // escapes have to be JSON's own and not the visible ones of the text form.
  nlohmann::json summary = nlohmann::json::parse(json.out);
  bool found = false;
  for (const nlohmann::json &p : summary["properties"])
    found = found || p["name"] == name;
  EXPECT_TRUE(found) << "the JSON still carries the name itself: " << json.out;

  // The paths are of files that do not exist; the error message only has to quote them. Bytes that
  // are not valid UTF-8, such as FF or the pair C0 80, are shown one by one, while the valid pair
  // C3 A9 passes through unchanged.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *shown;
  } cases[] = {
      {"a name GraphML cannot carry", {"convert", path("e.kvrb"), path("e.graphml")}, "n\\x1B[3me\\u009B2J"},
      {"a path", {"info", path("no\x1B]0;title\x07.kvrb")}, "no\\x1B]0;title\\x07.kvrb"},
      {"a path not UTF-8, with an overlong NUL", {"info", path("no\xFF\xC0\x80\xC3\xA9.kvrb")},
       "no\\xFF\\xC0\\x80\xC3\xA9.kvrb"},
      {"bad usage", {"convert", path("x\r.txt"), path("y.kvrb")}, "x\\x0D.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.args);
    EXPECT_NE(0, r.status);
    EXPECT_TRUE(terminalSafe(r.err)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.shown)) << r.err;
  }
}

TEST_F(Cli, InfoOfTheSampleIsTheExpectedText) {
  Result r = run({"info", sampleKvrb()});
  EXPECT_EQ(0, r.status) << r.err;
  // The whole text is compared, so any change in the layout of info needs the expected file
  // changed with it.
  EXPECT_EQ(slurp(SAMPLE_INFO), r.out);
  Result graphml = run({"info", "-", "--from", "graphml"}, SAMPLE);
  EXPECT_EQ(r.out, graphml.out) << "the GraphML file holds what the .kvrb file holds";
}

TEST_F(Cli, InfoJsonParsesAndTellsTheSame) {
  Result r = run({"info", "--json", sampleKvrb()});
  ASSERT_EQ(0, r.status) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(84, j["nodes"]);
  EXPECT_EQ(254, j["edges"]);
  EXPECT_EQ(7, j["subgraphs"]);
  // The list counts the root as well: 7 subgraphs and the root make 8. The root comes first and is
  // the one whose parent is null.
  ASSERT_EQ(8u, j["graphs"].size());
  EXPECT_EQ(nullptr, j["graphs"][0]["parent"]);
  // Points into j, so j must stay unmodified while it is used. Searching by name keeps the test
  // independent of the order of properties.
  const nlohmann::json *weight = nullptr;
  for (const nlohmann::json &p : j["properties"])
    if (p["name"] == "weight")
      weight = &p;
  ASSERT_NE(nullptr, weight);
  EXPECT_EQ("int", (*weight)["type"]);
  EXPECT_EQ("1", (*weight)["edgeDefault"]);
  // Edges that hold the default are not counted, which is why this is below the 254 edges of the
  // graph.
  EXPECT_EQ(157, (*weight)["edgeValues"]);
  bool named = false;
  for (const nlohmann::json &a : j["attributes"])
    named = named || (a["graph"] == 0 && a["name"] == "name" && a["value"] == "Les Miserables");
  EXPECT_TRUE(named) << r.out;
}

} // namespace

// libxml2 reports a failing conversion from the document's encoding on its
// own channel, standard error by default; only our message may appear.
TEST_F(Cli, TheXmlLibrarySaysNothingOfItsOwn) {
  // The same bytes are declared in a different encoding on each pass, and every one of them must
  // end in a conversion failure.
  for (const char *encoding : {"Shift_JIS", "EUC-KR", "ISO-2022-JP", "UCS-4"}) {
    SCOPED_TRACE(encoding);
    spit(path("e.graphml"), std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                "\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph>"
                                "<node id=\"\xFF\xFE\x8E\xA2\x70\x68\"/></graph></graphml>\n");
    Result r = run({"convert", path("e.graphml"), path("e.kvrb")});
    EXPECT_EQ(1, r.status) << r.err;
    // A position of 0 means that our message opens the stream, so the library printed nothing
    // before it.
    EXPECT_EQ(0u, r.err.find("kvrb: " + path("e.graphml") + ": line ")) << r.err;
    // The first line break must be the last byte: in a message of 40 bytes it is found at 39. An
    // empty text would also satisfy this, as both sides wrap to npos, but the check above has
    // already ruled that out.
    EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << "one line: " << r.err;
  }
}
