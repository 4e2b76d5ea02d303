//===- cli_gml_test.cpp - GML through the kvrb command --------------------===//
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvrbtest;

// A .kvrb written as GML and read back is the same file, for what GML holds.
TEST_F(Cli, KvrbToGmlAndBackIsTheSameFile) {
  // The cases cover several dialects and their number ranges. 1099511627776 is 2 to the power of
  // 40, quoted in the first case and bare in the second; the id 3000000000 is past the signed
  // 32-bit limit of 2147483647. A repeated key such as lst makes a list, and networkx's start
  // marker keeps a list of one item from reading as a single value. In the groups case node 3 lies
  // in 2, which lies in 1, and one edge leads from node 3 to the group around it.
  struct Case {
    const char *name, *gml;
  } cases[] = {
      {"networkx's form",
       "graph [\n  multigraph 1\n  name \"G\"\n  node [\n    id 0\n    label \"a&#233;\"\n    w \"1099511627776\"\n"
       "    lst 1\n    lst 2\n    d [ a 1 b \"x\" ]\n  ]\n  node [\n    id 1\n    label \"b\"\n    w \"1\"\n"
       "    lst \"_networkx_list_start\"\n    lst 3\n  ]\n  edge [\n    source 0\n    target 1\n    key 0\n"
       "    weight 1.5\n  ]\n  edge [\n    source 0\n    target 1\n    key 1\n  ]\n]\n"},
      {"igraph's form",
       "Creator \"igraph version 0.10.2\"\nVersion 1\ngraph\n[\n  directed 1\n  big 1099511627776\n  node\n  [\n"
       "    id 4\n    name \"x\"\n    f NaN\n  ]\n  node\n  [\n    id 9\n    name \"y\"\n  ]\n  edge\n  [\n"
       "    source 9\n    target 4\n    weight 2\n  ]\n]\n"},
      {"a drawing",
       "graph [ directed 0 node [ id 1 label \"n\" graphics [ x 10.5 y -3 w 30 h 20 type \"ellipse\" "
       "fill \"#FF8000\" outline \"#000000\" ] LabelGraphics [ text \"n\" ] ] node [ id 2 graphics [ x 0 y 0 ] ] "
       "edge [ source 1 target 2 graphics [ fill \"#00000080\" width 2 Line [ point [ x 1 y 2 ] point [ x 3 y 4 ] ] ] ] "
       "edge [ source 2 target 1 graphics [ Line [ point [ x 5 y 6 z 7 ] ] ] ] ]"},
      {"string ids and ids past 32 bits",
       "graph [ node [ id \"a\" ] node [ id \"b\" ] edge [ id \"e\" source \"a\" target \"b\" ] ]"},
      {"yEd's groups", "graph [ node [ id 1 isGroup 1 ] node [ id 2 gid 1 isGroup 1 ] node [ id 3 gid 2 ] "
                       "node [ id 4 ] edge [ source 3 target 4 ] edge [ source 3 target 2 ] ]"},
      {"long ids", "graph [ node [ id 3000000000 ] node [ id 5 ] edge [ source 5 target 3000000000 ] ]"},
  };
  // The path is in.gml, a.kvrb, x.gml, b.kvrb. The files are reused by each case, so every step is
  // asserted before the next one reads its result.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    spit(path("in.gml"), c.gml);
    Result r = run({"convert", path("in.gml"), path("a.kvrb")});
    ASSERT_EQ(0, r.status) << r.err;
    r = run({"convert", path("a.kvrb"), path("x.gml")});
    ASSERT_EQ(0, r.status) << r.err;
    r = run({"convert", path("x.gml"), path("b.kvrb")});
    ASSERT_EQ(0, r.status) << r.err;
    // The two .kvrb files are compared and not the GML texts, as in.gml has the layout of another
    // program. On a mismatch the GML between them is printed, which shows which side lost
    // something.
    EXPECT_EQ(slurp(path("a.kvrb")), slurp(path("b.kvrb"))) << slurp(path("x.gml"));
    // Told by its first bytes too.
    r = run({"convert", "-", path("c.kvrb")}, path("x.gml"));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(slurp(path("a.kvrb")), slurp(path("c.kvrb")));
  }
}

// The sample's groups go to GML as yEd's and come back as they went.
TEST_F(Cli, GroupsOfTheSampleGoThroughGml) {
  // The comparisons start from a.gml and a.kvrb, not from the sample, so the first step may drop
  // what GML has no place for. From there on a further trip must change nothing.
  std::string kvrb = sampleKvrb();
  ASSERT_EQ(0, run({"convert", kvrb, path("a.gml")}).status);
  ASSERT_EQ(0, run({"convert", path("a.gml"), path("a.kvrb")}).status);
  ASSERT_EQ(0, run({"convert", path("a.kvrb"), path("b.gml")}).status);
  ASSERT_EQ(0, run({"convert", path("b.gml"), path("b.kvrb")}).status);
  EXPECT_EQ(slurp(path("a.gml")), slurp(path("b.gml")));
  EXPECT_EQ(slurp(path("a.kvrb")), slurp(path("b.kvrb")));
  Result r = run({"info", path("a.kvrb")});
  // Equal files would also result if all groups were lost in the first step, so the count shows
  // that they arrived.
  EXPECT_NE(std::string::npos, r.out.find("subgraphs: 7")) << r.out;
}

TEST_F(Cli, WhatGmlCannotReadOrHoldFailsWithNoOutput) {
  spit(path("bad.gml"), "graph [\n  node [ id 0 ]\n  edge [ source 0 target 7 ]\n]\n");
  Result r = run({"convert", path("bad.gml"), path("out.kvrb")});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("kvrb: " + path("bad.gml") + ": line 3, column 26: the edge target 7 names no node\n", r.err);
  // Despite the file's name, what is refused here is a subgraph without nodes, not an overlap. GML
  // states a group through its nodes, so an empty one has nothing to carry it.
  spit(path("overlap.graphml"), "<graphml><key id=\"h\" for=\"graph\" attr.name=\"kvrb.hierarchy\" attr.type=\"string\" "
                                "xmlns:kvrb=\"urn:x-kvrb:graphml\" kvrb:type=\"hierarchy\"/><graph><data key=\"h\">1:0</data>"
                                "<node id=\"a\"/></graph></graphml>");
  r = run({"convert", path("overlap.graphml"), path("out.gml")});
  EXPECT_EQ(1, r.status);
  // The whole error text is compared, so a second message or a warning on standard error fails the
  // test too.
  EXPECT_EQ("kvrb: cannot write " + path("out.gml") + " as GML: GML holds only groups of nodes, and subgraph 1 holds no node\n",
            r.err);
  // Only the two inputs remain: neither failure left an output or a temporary.
  EXPECT_EQ((std::vector<std::string>{"bad.gml", "overlap.graphml"}), files());
}

} // namespace
