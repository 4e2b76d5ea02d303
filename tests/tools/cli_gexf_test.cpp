//===- cli_gexf_test.cpp - GEXF through .kvrb and back, by the command ----===//
//
// Each document goes GEXF -> .kvrb -> GEXF -> .kvrb -> GEXF: both .kvrb
// files are the same bytes, and so are both written documents, wherever
// GEXF carries what the document holds.
//
//===----------------------------------------------------------------------===//
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kvrbtest;

std::string gexf(const std::string &ns, const std::string &graph) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gexf xmlns=\"" + ns + "\" xmlns:viz=\"" + ns +
         "/viz\" version=\"1.2\">\n" + graph + "\n</gexf>\n";
}

// The viz namespace is made from these by adding /viz, so they carry no slash at the end.
const char *const V12 = "http://www.gexf.net/1.2draft";
const char *const V13 = "http://gexf.net/1.3";

TEST_F(Cli, GexfThroughKvrbAndBackIsTheSameKvrb) {
  // The cases aim at what is easily lost on the way. Values equal to a declared default are also
  // written out (0.5 in the first case, 7 in the second), and 9000000000 does not fit 32 bits. In
  // the pid case node c comes before its parent b, so parents cannot be resolved while nodes are
  // still being read. Its edges join nodes of different levels, and one starts at the group a
  // itself.
  const struct {
    const char *what, *ns, *graph;
  } cases[] = {
      {"networkx's layout", V12, R"(<meta lastmodifieddate="2026-01-01"><creator>NetworkX</creator><description>d</description><keywords>k</keywords></meta>
<graph defaultedgetype="undirected" mode="static" name="">
<attributes mode="static" class="edge"><attribute id="2" title="s" type="string"/></attributes>
<attributes mode="static" class="node"><attribute id="0" title="w" type="double"><default>0.5</default></attribute><attribute id="1" title="s" type="string"/></attributes>
<nodes><node id="a" label="A"><viz:color r="10" g="20" b="30" a="0.6"/><viz:size value="3.0"/><viz:position x="1.0" y="2.5" z="0.0"/>
<attvalues><attvalue for="0" value="0.5"/><attvalue for="1" value="x"/></attvalues></node>
<node id="b" label="b"><attvalues><attvalue for="0" value="2.0"/></attvalues></node></nodes>
<edges><edge source="a" target="b" id="0" weight="2.5"><attvalues><attvalue for="2" value="e"/></attvalues></edge>
<edge source="b" target="b" id="1"/></edges></graph>)"},
      {"every type, lists in 1.3's form", V13, R"(<graph>
<attributes class="node"><attribute id="b" title="b" type="boolean"/><attribute id="i" title="i" type="integer"><default>7</default></attribute>
<attribute id="l" title="l" type="long"/><attribute id="f" title="f" type="float"/><attribute id="u" title="u" type="anyURI"/>
<attribute id="ls" title="ls" type="liststring"/><attribute id="li" title="li" type="listinteger"/><attribute id="o" title="o" type="string"><options>x|y</options></attribute></attributes>
<nodes><node id="1"><attvalues><attvalue for="b" value="true"/><attvalue for="i" value="-3"/><attvalue for="l" value="9000000000"/>
<attvalue for="f" value="0.1"/><attvalue for="u" value="http://x/"/><attvalue for="ls" value="[a, b c]"/><attvalue for="li" value="[1, 2]"/><attvalue for="o" value="x"/></attvalues></node>
<node id="2"><attvalues><attvalue for="i" value="7"/></attvalues></node></nodes></graph>)"},
      {"groups by pid, children first, edges between levels", V13, R"(<graph defaultedgetype="directed">
<nodes><node id="c" label="C" pid="b"/><node id="a" label="A"/><node id="b" label="B" pid="a"/><node id="d" pid="a"/></nodes>
<edges><edge source="c" target="d" type="undirected"/><edge id="x" source="a" target="c" kind="k"/></edges></graph>)"},
      {"nested groups", V12, R"(<graph><nodes><node id="a"><nodes><node id="b"><nodes><node id="c"/></nodes></node><node id="d"/></nodes></node>
<node id="e"/></nodes><edges><edge source="c" target="d"/><edge source="b" target="e"/></edges></graph>)"},
      {"mutual edges, shapes and images", V12, R"(<graph defaultedgetype="mutual" timeformat="double">
<nodes><node id="a" start="1" end="2"><viz:shape value="image" uri="http://x/a.png"/></node><node id="b"><viz:shape value="disc"/></node></nodes>
<edges><edge source="a" target="b"><viz:color r="1" g="2" b="3"/><viz:thickness value="2.5"/><viz:shape value="dashed"/></edge></edges></graph>)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    spit(path("a.gexf"), gexf(c.ns, c.graph));
    // Each step reads what the step before wrote, so the order is fixed. a.kvrb holds what was
    // read from the original document, and b.kvrb what was left of it after one trip through GEXF.
    const char *steps[][2] = {
        {"a.gexf", "a.kvrb"}, {"a.kvrb", "b.gexf"}, {"b.gexf", "b.kvrb"}, {"b.kvrb", "c.gexf"}};
    for (const auto &step : steps) {
      Result r = run({"convert", path(step[0]), path(step[1])});
      // An assertion, as a failed step would leave the next one without its input, or with a file
      // from the case before.
      ASSERT_EQ(0, r.status) << step[0] << ": " << r.err;
    }
    // The original a.gexf is not compared with b.gexf, since its layout and spelling need not be
    // those of the writer. A loss between the .kvrb and the GEXF shows here.
    EXPECT_EQ(slurp(path("a.kvrb")), slurp(path("b.kvrb")));
    // Both documents come from the writer, so they must agree to the byte: writing what was read
    // back changes nothing more.
    EXPECT_EQ(slurp(path("b.gexf")), slurp(path("c.gexf")));
  }
}

TEST_F(Cli, GexfThatCannotBeReadOrWrittenLeavesNothing) {
  spit(path("dynamic.gexf"), gexf(V13, "<graph>\n<nodes><node id=\"a\"><spells/></node></nodes></graph>"));
  // One case fails while reading and one while writing: the first document holds times, and the
  // second is a valid .kvrb whose subgraphs do not form groups.
  const struct {
    const char *what;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {"a dynamic graph", {"convert", path("dynamic.gexf"), path("x.kvrb")},
       "dynamic.gexf: line 4, column 28: dynamic graphs are not supported: <spells> gives times of an element"},
      {"a .kvrb hierarchy no groups make", {"convert", KVRB_GOLDEN_PATH, path("x.gexf")},
       "the hierarchy is no forest of groups GEXF can hold"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Result r = run(c.args);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
  }
  // Checked after both runs, so a partly written output of either direction would be found.
  EXPECT_FALSE(fs::exists(path("x.kvrb")));
  EXPECT_FALSE(fs::exists(path("x.gexf")));
}

} // namespace
