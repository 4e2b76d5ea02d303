// GML documents as host graphs, and host graphs as GML: what each key
// becomes, what is refused and where, and what the writer gives back.
#include "kvrb/GML.h"

#include "GmlLexer.h"
#include "GmlRead.h"
#include "kvrb/AttributeText.h"
#include "kvrb/ElementIndex.h"
#include "kvrb/Identity.h"

#include "Error.h"
#include "FastPaths.h"
#include "PreOrder.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Goes through the public kvrb::readGML and checks the graph's invariants before handing it over,
// so a test built on this helper also notices a graph that is inconsistent inside yet would
// describe or write as expected. A refusal passes through to the caller as the exception the
// reader threw.
std::unique_ptr<kvr::Graph> readGml(const std::string &doc) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g = kvrb::readGML(in);
  g->assertInvariants();
  return g;
}

// Returns the whole output as one string, so the tests compare it byte for byte, indentation and
// line ends included. What the writer throws passes through to the caller.
std::string writeGml(const kvr::Graph &g) {
  std::ostringstream out;
  kvrb::writeGML(out, g);
  return out.str();
}

/// The root's properties ("name:type n0=v ... e0=v ...", values of the
/// elements that have one by kvrb.presence) and attributes ("name=text"),
/// a line each.
std::string describe(const kvr::Graph &g) {
  std::string s;
  // Nodes and edges are named by their position in this index and not by host id; the two can
  // differ once an element has been deleted.
  kvrb::ElementIndex index(g);
  // Each edge leaves a trailing space, so a single edge from node 0 to node 1 gives "0>1 " and the
  // expected strings carry that space before the newline.
  for (kvr::edge e : index.edges())
    s += std::to_string(index.nodeIndex(g.source(e))) + ">" + std::to_string(index.nodeIndex(g.target(e))) + " ";
  // A graph without edges gets no line here, not even an empty one, so its text begins with the
  // first property or attribute.
  if (!index.edges().empty())
    s += "\n";
  // Properties come out in the iterator's order, and the expected strings depend on it: the
  // graphics case lists viewLayout, viewSize and viewColor before the plain keys.
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    s += p->getName() + ":" + p->getPropertyTypeName();
    // Presence is asked for nodes and edges separately, because a key may be given on some nodes
    // and on no edge at all, as most of the node keys in READS are.
    for (auto side : {kvrb::identity::Side::Nodes, kvrb::identity::Side::Edges}) {
      const kvrb::identity::Presence pr = kvrb::identity::presence(g, p->getName(), side);
      const bool nodes = side == kvrb::identity::Side::Nodes;
      const std::size_t n = nodes ? index.nodes().size() : index.edges().size();
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned int id = nodes ? index.nodes()[i].id : index.edges()[i].id;
        const std::string v =
            nodes ? p->getNodeStringValue(kvr::node(id)) : p->getEdgeStringValue(kvr::edge(id));
        // Compared as text, so the same code serves properties of any type. A value equal to the
        // default says nothing yet about whether the document gave it; the presence record below
        // decides that.
        const bool def = v == (nodes ? p->getNodeDefaultStringValue() : p->getEdgeDefaultStringValue());
        const bool listed = std::find(pr.listed.begin(), pr.listed.end(), id) != pr.listed.end();
        // An element counts as having a value unless the record says otherwise. With AllBut the
        // list names those without one. With DefaultsListed a value other than the default speaks
        // for itself, and an element holding the default must be listed to count. That is how "w
        // 0" on node 0 is shown as n0=0 while node 1, which has no w, is left out.
        bool has = true;
        if (pr.form == kvrb::identity::Presence::Form::AllBut)
          has = !listed;
        else if (pr.form == kvrb::identity::Presence::Form::DefaultsListed)
          has = !def || listed;
        if (has)
          s += std::string(" ") + (nodes ? "n" : "e") + std::to_string(i) + "=" + v;
      }
    }
    s += "\n";
  }
  // Pre-order puts a group before the groups inside it, so the yEd case prints "graph 1 in 0" with
  // its attributes first and "graph 2 in 1" after them.
  kvr::walkPreOrder(g, [&](const kvr::Graph &sg, std::size_t parent) {
    // The root's elements are already covered by the lines above, so only subgraphs list their
    // members. The attributes below are printed for the root too.
    if (!sg.isRoot()) {
      s += "graph " + std::to_string(sg.getId()) + " in " + std::to_string(parent) + ":";
      std::unique_ptr<kvr::Iterator<kvr::node>> n(sg.getNodeIterator());
      while (n->hasNext())
        s += " n" + std::to_string(index.nodeIndex(n->next()));
      std::unique_ptr<kvr::Iterator<kvr::edge>> e(sg.getEdgeIterator());
      while (e->hasNext())
        s += " e" + std::to_string(index.edgeIndex(e->next()));
      s += "\n";
    }
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> a(sg.getAttributes().getValues());
    while (a->hasNext()) {
      auto e = a->next();
      // The presence record is itself kept as an attribute. Its content has already shown in which
      // values were printed, so it is left out here; otherwise the expected strings would have to
      // spell it out.
      if (e.first != kvrb::identity::PRESENCE)
        s += e.first + "=" + kvrb::attributeText(*e.second, index) + "\n";
    }
  });
  return s;
}

struct ReadCase {
  const char *name, *doc;
  // A std::string and not a C string because one case expects a NUL inside a value: its literal is
  // given with its length of 38 bytes, and without that it would end after "n0=a".
  std::string expected; // describe() of the graph read
};
const ReadCase READS[] = {
    {"ids at their positions are no ids of their own",
     "graph [ directed 1 node [ id 0 ] node [ id 1 ] edge [ source 0 target 1 ] ]", "0>1 \n"},
    {"other ids are kept; no directed is said neither",
     "graph [ node [ id 5 ] node [ id 3000000000 ] edge [ source 5 target 3000000000 ] ]",
     "0>1 \nkvrb.id:long n0=5 n1=3000000000\nkvrb.edgedefault=\n"},
    {"string ids, and edge ids", "graph [ directed 0 node [ id \"a\" ] node [ id \"b\" ] edge [ id 7 source \"b\" target \"a\" ] ]",
     "1>0 \nkvrb.id:string n0=a n1=b e0=7\nkvrb.edgedefault=undirected\n"},
    {"types from every value of a key",
     "graph [ directed 1 node [ id 0 a 1 b 1 c 1 d \"x\" ] node [ id 1 a 2 b 2.5 c 4294967296 d 3 ] ]",
     "a:int n0=1 n1=2\nb:double n0=1 n1=2.5\nc:long n0=1 n1=4294967296\nd:string n0=x n1=3\n"},
    {"networkx's integers past 32 bits, written as strings",
     "graph [ directed 1 node [ id 0 c 3 s \"4294967296\" t 1 ] node [ id 1 c \"-4294967296\" t \"04294967296\" ] ]",
     "c:long n0=3 n1=-4294967296\ns:string n0=4294967296\nt:string n0=1 n1=04294967296\n"},
    {"a key only some elements have",
     "graph [ directed 1 node [ id 0 w 0 ] node [ id 1 ] node [ id 2 w 3 ] edge [ source 0 target 1 w 0.5 ] ]",
     "0>1 \nw:double n0=0 n2=3 e0=0.5\n"},
    {"nested lists on elements are paths, repeated keys vectors",
     "graph [ directed 1 node [ id 0 d [ a 1 b [ c \"x\" ] ] r 1 r 2 ] node [ id 1 r \"_networkx_list_start\" r 3 ] ]",
     "d.a:int n0=1\nd.b.c:string n0=x\nr:vector<double> n0=(1, 2) n1=(3)\n"},
    {"entities and UTF-8 in strings",
     "graph [ directed 1 node [ id 0 label \"&#233;&amp;&quot;&lt;&#x263A;&nope; \xC3\xA9\" ] ]",
     "label:string n0=\xC3\xA9&\"<\xE2\x98\xBA&nope; \xC3\xA9\n"},
    {"a NUL as the writer gives it; surrogates and numbers past Unicode stay as written",
     "graph [ directed 1 node [ id 0 label \"a&#0;b&#xD800;&#1114112;\" ] ]",
     std::string("label:string n0=a\0b&#xD800;&#1114112;\n", 38)},
    {"reals: NaN, infinities, exponents",
     "graph [ directed 1 node [ id 0 f NAN g -INF h 1.5E3 i nan j +2.5 ] ]",
     "f:double n0=nan\ng:double n0=-inf\nh:double n0=1500\ni:double n0=nan\nj:double n0=2.5\n"},
    {"graphics become the view",
     "graph [ directed 1 node [ id 0 graphics [ x 1.5 y -2 w 30 h 20 fill \"#FF8000\" outline \"#000000\" type \"ellipse\" ] ]"
     " node [ id 1 ] edge [ source 0 target 1 graphics [ fill \"#00FF0080\" ] ] ]",
     "0>1 \nviewLayout:layout n0=(1.5,-2,0)\nviewSize:size n0=(30,20,1)\nviewColor:color n0=(255,128,0,255) e0=(0,255,0,128)\n"
     "graphics.outline:string n0=#000000\ngraphics.type:string n0=ellipse\n"},
    {"yEd's bends, z on every point of an edge or none",
     "graph [ directed 1 node [ id 0 ] edge [ source 0 target 0 graphics [ Line [ point [ x 1.5 y 2 ] point [ x 3 y 4 ] ] ] ]"
     " edge [ source 0 target 0 graphics [ Line [ point [ x 9 y 8 z 7 ] ] ] ] edge [ source 0 target 0 ] ]",
     "0>0 0>0 0>0 \nviewLayout:layout e0=((1.5,2,0), (3,4,0)) e1=((9,8,7))\n"},
    {"bends with z on some points only stay plain keys",
     "graph [ directed 1 node [ id 0 ] edge [ source 0 target 0 graphics [ Line [ point [ x 1 y 2 z 3 ] point [ x 4 y 5 ] ] ] ] ]",
     "0>0 \ngraphics.Line.point.x:vector<double> e0=(1, 4)\ngraphics.Line.point.y:vector<double> e0=(2, 5)\n"
     "graphics.Line.point.z:int e0=3\n"},
    {"bends stay plain keys where the nodes' x or y does",
     "graph [ directed 1 node [ id 0 graphics [ x 1 x 2 ] ] edge [ source 0 target 0 graphics [ Line [ point [ x 3 y 4 ] ] ] ] ]",
     "0>0 \ngraphics.x:vector<double> n0=(1, 2)\ngraphics.Line.point.x:int e0=3\ngraphics.Line.point.y:int e0=4\n"},
    {"graph keys, nested lists and repeated keys",
     "Creator \"igraph\" Version 1 graph [ directed 1 name \"G\" big 9007199254740993 n [ a 1 a 2 ] l \"_networkx_list_start\" l 4 ]",
     "gml.head={Creator=igraph, Version=1}\nname=G\nbig=9007199254740993\nn={a={kvrb.list=true, 0=1, 1=2}}\n"
     "l={kvrb.list=true, 0=4}\n"},
    {"names of ours are kept as a user's",
     "graph [ directed 1 node [ id 0 kvrb [ id 3 ] ] graph_ 1 ]", "user:kvrb.id:int n0=3\ngraph_=1\n"},
    {"multigraph is kept unless the edges say it",
     "graph [ multigraph 1 directed 1 node [ id 0 ] edge [ source 0 target 0 ] edge [ source 0 target 0 ] ]",
     "0>0 0>0 \n"},
    {"edges either way round are parallel where undirected",
     "graph [ multigraph 1 directed 0 node [ id 0 ] node [ id 1 ] edge [ source 0 target 1 ] edge [ source 1 target 0 ] ]",
     "0>1 1>0 \nkvrb.edgedefault=undirected\n"},
    {"and not where directed",
     "graph [ multigraph 1 directed 1 node [ id 0 ] node [ id 1 ] edge [ source 0 target 1 ] edge [ source 1 target 0 ] ]",
     "0>1 1>0 \nmultigraph=1\n"},
    {"a multigraph without parallel edges",
     "graph [ multigraph 1 directed 1 node [ id 0 ] edge [ source 0 target 0 ] ]", "0>0 \nmultigraph=1\n"},
    {"yEd's groups: gid names the group's node, in any order",
     "graph [ directed 1 node [ id 2 gid 1 ] node [ id 1 isGroup 1 kvrb_graph [ name \"A\" directed 0 ] ]"
     " node [ id 3 gid 1 isGroup 1 ] node [ id 4 gid 3 ] node [ id 5 isGroup 1 ] edge [ source 2 target 4 ] ]",
     "0>3 \nkvrb.id:int n0=2 n1=1 n2=3 n3=4 n4=5\nisGroup:int n4=1\ngraphml.subgraph:graph n0=4294967295 n1=1 n2=2 n3=4294967295 n4=4294967295 e0=()\n"
     "graph 1 in 0: n0 n2 n3 e0\nname=A\nkvrb.edgedefault=undirected\ngraph 2 in 1: n3\n"},
    {"an empty string, the first value kept", "graph [ directed 1 node [ label \"\" ] ]", "label:string n0=\n"},
    {"comments, a byte order mark, edges before their nodes",
     "\xEF\xBB\xBF# made by hand\ngraph [ directed 1 # the edge\n edge [ source 1 target 0 ] node [ id 1 ] node [ id 0 ] ]",
     "0>1 \nkvrb.id:int n0=1 n1=0\n"},
};

struct Refusal {
  // The message is compared whole, its place included, so a change of wording or of the reported
  // column shows up as a failure.
  const char *doc, *message;
};
// Lines and columns count from 1, and the place is that of the offending token or character, not
// of the element around it. In "graph [ node [ id 0 x 12ab ] ]" the number starts at column 23 and
// the letter that spoils it stands at column 25, which is what the message names. For something
// left open, the place is where it starts: column 7 is the bracket after "graph".
const Refusal REFUSALS[] = {
    {"", "line 1, column 1: the document holds no graph [ ... ]"},
    {"graph [ node [ id 0 ]", "line 1, column 7: the list that opens here is not closed"},
    {"graph [\n node [ id 0 ]\n node [ id 0 ] ]", "line 3, column 12: the node id 0 is given twice"},
    {"graph [\n  edge [ source 0 target 1 ] ]", "line 2, column 17: the edge source 0 names no node"},
    {"graph [ edge [ source 0 ] ]", "line 1, column 9: the edge that starts here has no target"},
    {"graph [ node [ id 0 label \"x ] ]", "line 1, column 27: the string that starts here is not closed"},
    {"graph [ node [ id 0 label \"\xC3\x28\" ] ]", "line 1, column 28: the byte 0xC3 is not part of a valid UTF-8 character"},
    {"graph [ node [ id 0 x 12ab ] ]", "line 1, column 25: a number must be followed by white space or a bracket"},
    {"graph [ node [ id 0 x ] ]", "line 1, column 23: a key has no value before ']'"},
    {"graph [ node [ 1 2 ] ]", "line 1, column 16: a key is expected, not '1'"},
    {"graph [ ] graph [ ]", "line 1, column 11: a document holding more than one graph is not supported"},
    {"graph [ directed 2 ]", "line 1, column 18: directed must be 0 or 1"},
    {"graph [ node [ id 1.5 ] ]", "line 1, column 19: an id must be an integer or a string"},
    {"graph [ node [ id 0 id 1 ] ]", "line 1, column 24: the node has a second id"},
    {"graph [ node [ id 0 gid 9 ] ]", "line 1, column 25: the parent \"9\" names no node"},
    {"graph [ node [ id 0 kvrb_graph [ a 1 ] ] ]", "line 1, column 32: the node holds no group for its kvrb_graph"},
};

} // namespace

TEST(GMLReader, KeysBecomeTypedPropertiesAndAttributes) {
  for (const ReadCase &c : READS) {
    // The case's name goes into any failure message below, since the loop would otherwise not tell
    // which row failed.
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = readGml(c.doc);
    EXPECT_EQ(c.expected, describe(*g));
  }
}

// The documents here are refused through the public entry point; the next test repeats them with
// other block sizes and with the shortcuts off.
TEST(GMLReader, RefusalsNameTheirPlace) {
  for (const Refusal &c : REFUSALS) {
    SCOPED_TRACE(c.doc);
    try {
      readGml(c.doc);
      // Reached only if the reader accepted the document. Only kvr::FormatError is caught below,
      // so an exception of another type also fails the test.
      ADD_FAILURE() << "read without complaint";
    } catch (const kvr::FormatError &e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(GMLReader, ReadsTheSameInBlocksOfAnySizeAndEitherPath) {
  // Tokens, line ends ("\r\n" too) and characters split between the
  // stream's blocks; places named long after the text that held them went;
  // ids at their positions (the shortcut) and others.
  const std::string longComment = "# " + std::string(100, 'c') + "\n";
  const std::string longString = "\"" + std::string(200, 's') + "\"";
  std::string manyCharacters;
  // Builds 3000 characters of two bytes each. Columns count characters, so the refusal after them
  // is at 27 + 3000 + 7 = column 3034, where counting bytes would give 6034.
  for (int i = 0; i < 3000; ++i)
    manyCharacters += "\xC3\xA9";
  // Pairs of document and message. They pin down how places are counted: "\r\n" is one line end, a
  // lone "\r" is one as well, so "\r\r" makes two, and a leading byte order mark takes no column.
  // The edge source 01 is refused although nodes 0 and 1 exist, because ids are matched as written
  // and not by value.
  const std::string refused[][2] = {
      {"graph [\r\n node [ id 0 ]\r\n node [ id 0 ] ]", "line 3, column 12: the node id 0 is given twice"},
      {"graph [\r node [ id 0 ]\r\r node [ id 0 ] ]", "line 4, column 12: the node id 0 is given twice"},
      {"graph [ node [ id 0 label \"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\" x 12ab ] ]",
       "line 1, column 44: a number must be followed by white space or a bracket"},
      {longComment + "graph [ node [ id 0 label " + longString + " ] node [ id 0 ] ]",
       "line 2, column 242: the node id 0 is given twice"},
      {"graph [\n edge [ source 0 target 9 ]\n node [ id 0 ] ]", "line 2, column 25: the edge target 9 names no node"},
      {"graph [\n node [ id 0 ]\n node [ id 1 gid 0 ", "line 3, column 2: the node that starts here is not closed"},
      {"graph [ node [ id 0 ] node [ id 1 ] edge [ source 01 target 0 ] ]",
       "line 1, column 51: the edge source 01 names no node"},
      {"\xEF\xBB\xBFgraph [ node [ id 0 ] node [ id 0 ] ]", "line 1, column 33: the node id 0 is given twice"},
      {std::string(5000, '\n') + "graph [ node [ id 0 ] node [ id 0 ] ]",
       "line 5001, column 33: the node id 0 is given twice"},
      {"graph [ node [ id 0 label \"" + manyCharacters + "\" x 12ab ] ]",
       "line 1, column 3034: a number must be followed by white space or a bracket"},
  };
  // Accepted and refused documents share one list, since either way the outcome is a single string
  // to compare.
  std::vector<std::pair<std::string, std::string>> cases; // document, describe() or refusal
  for (const ReadCase &c : READS)
    cases.emplace_back(c.doc, c.expected);
  // The comment and the string are each longer than the largest of the small blocks, 64 bytes, so
  // both must be carried across a block's end.
  cases.emplace_back(longComment + "graph [ directed 1 node [ id 0 label " + longString + " ] ]",
                     "label:string n0=" + std::string(200, 's') + "\n");
  // Ids at their positions for a while, then not.
  cases.emplace_back("graph [ directed 1 node [ id 0 ] node [ id 1 ] edge [ source 1 target 0 ] node [ id 5 ]"
                     " edge [ source 5 target 1 ] node [ id \"2\" ] edge [ source 2 target 0 ] ]",
                     "1>0 2>1 3>0 \nkvrb.id:string n0=0 n1=1 n2=5 n3=2\n");
  // A node without an id ends the run: no id names it.
  cases.emplace_back("graph [ node [ id 0 ] node [ ] node [ id 2 ] edge [ source 0 target 1 ] ]",
                     "line 1, column 69: the edge target 1 names no node");
  // The refusals join the list as well, so their places must not depend on how the input was cut
  // up.
  for (const Refusal &c : REFUSALS)
    cases.emplace_back(c.doc, c.message);
  for (const auto &r : refused)
    cases.emplace_back(r[0], r[1]);
  // Both settings run with each block size, since a shortcut may meet a block's end at another
  // point than the general path does.
  for (bool fast : {true, false}) {
    kvr::FastPathsScope paths(fast);
    // A block of one byte cuts between any two bytes of a token, a "\r\n" or a UTF-8 character;
    // two and three bytes cut the same text at other places, and the odd sizes shift the cuts
    // along the document. The lexer's own BLOCK is tried last.
    for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), std::size_t(8),
                              std::size_t(13), std::size_t(64), kvrb::gml::Lexer::BLOCK}) {
      for (const auto &c : cases) {
        SCOPED_TRACE(std::string(fast ? "shortcuts" : "general") + ", block " + std::to_string(block) + ": " +
                     c.first);
        // Reading uses the stream up, so each combination gets a new one.
        std::istringstream in(c.first);
        std::string got;
        try {
          // Calls the inner reader directly, because the block size is an argument here and
          // readGml does not pass one. The invariants are therefore checked here again. The empty
          // braces stand for default options.
          std::unique_ptr<kvr::Graph> g = kvrb::gml::read(in, {}, block);
          g->assertInvariants();
          got = describe(*g);
        } catch (const kvr::FormatError &e) {
          // The message takes the place of the description, so a document that should have been
          // refused fails below with the description of what was read instead.
          got = e.what();
        }
        EXPECT_EQ(c.second, got);
      }
    }
  }
}

TEST(GMLReader, DeepListsAreRefusedNotRecursedInto) {
  // Opens 100000 lists and closes none. The expected message speaks of depth and not of an
  // unclosed list, so the reader has to stop at the limit and not first run to the end of the
  // document. Recursing once a level could exhaust the stack here.
  std::string deep = "graph [ x [ ";
  for (int i = 0; i < 100000; ++i)
    deep += "a [ ";
  try {
    readGml(deep);
    ADD_FAILURE() << "read without complaint";
  } catch (const kvr::FormatError &e) {
    // Only the reason is looked for; the place before it is left open.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("nested more than 64 deep")) << e.what();
  }
}

TEST(GMLReader, TheBudgetBoundsWhatADocumentMakes) {
  kvr::ReadOptions options;
  // With nothing added per byte the allowance stays at the base of 10, however long the document
  // is, so the 20 nodes below must run past it.
  options.baseElements = 10;
  options.elementsPerByte = 0;
  std::string doc = "graph [";
  for (int i = 0; i < 20; ++i)
    doc += " node [ id " + std::to_string(i) + " ]";
  doc += " ]";
  std::istringstream in(doc);
  try {
    // Called directly because readGml takes no options.
    kvrb::readGML(in, options);
    ADD_FAILURE() << "read without complaint";
  } catch (const kvr::FormatError &e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("line 1, column ")) << e.what();
  }
}

// A property's type has to survive the round trip, which shows in the details: a whole number in a
// real property is written as 1.0, and a vector of one element or none needs the
// "_networkx_list_start" entry, as a lone value would be read as a plain number and an empty
// vector would leave no trace. A document that does not say directed must come back without it.
TEST(GMLWriter, WritesWhatItReadsBack) {
  // Each document as our writer writes it: read and written again, the same.
  const char *docs[] = {
      "graph [\n  directed 1\n  node [\n    id 0\n  ]\n  node [\n    id 1\n  ]\n  edge [\n    source 0\n    target 1\n  ]\n]\n",
      "graph [\n  directed 0\n  name \"&#233;&quot;&amp;\"\n  n [\n    a 1\n    a 2\n  ]\n  l \"_networkx_list_start\"\n"
      "  l 4\n  node [\n    id 5\n    w 1.0\n    r \"_networkx_list_start\"\n    r 1.5\n    graphics [\n      x 1.5\n"
      "      y 2.0\n      w 30.0\n      h 20.0\n      fill \"#FF800080\"\n      type \"ellipse\"\n    ]\n  ]\n"
      "  node [\n    id 7\n    w NAN\n    r \"_networkx_list_start\"\n  ]\n  edge [\n    source 7\n    target 5\n    id 3\n"
      "    w -INF\n  ]\n]\n",
      "Creator \"x\"\ngraph [\n  kvrb_ids \"label\"\n  node [\n    id 0\n    label \"a\"\n  ]\n  node [\n    id 1\n"
      "    label \"b\"\n  ]\n  edge [\n    source 0\n    target 1\n    label \"e\"\n  ]\n]\n",
      "graph [\n  directed 1\n  node [\n    id 1\n    isGroup 1\n    kvrb_graph [\n      name \"A\"\n      directed 0\n"
      "    ]\n  ]\n  node [\n    id 2\n    gid 1\n  ]\n  node [\n    id 3\n    isGroup 1\n    gid 1\n  ]\n  node [\n"
      "    id 4\n    gid 3\n  ]\n  node [\n    id 5\n    isGroup 1\n  ]\n  edge [\n    source 2\n    target 4\n  ]\n]\n",
      "graph [\n  directed 1\n  node [\n    id 0\n    target 1\n    source \"x\"\n  ]\n]\n",
      "graph [\n  directed 1\n  multigraph 1\n  node [\n    id 0\n  ]\n  edge [\n    source 0\n    target 0\n  ]\n"
      "  edge [\n    source 0\n    target 0\n  ]\n]\n",
  };
  for (const char *doc : docs) {
    SCOPED_TRACE(doc);
    // The graph is a temporary that lives until the full expression ends, long enough for
    // writeGml, whose result is a string of its own. The comparison is by content, as one side is
    // a std::string.
    EXPECT_EQ(doc, writeGml(*readGml(doc)));
  }
}

TEST(GMLWriter, WritesTheSameBytesEitherPath) {
  // The shortcut: ids that are the host's own need no table.
  for (const ReadCase &c : READS) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kvr::Graph> g = readGml(c.doc);
    // Indexed by the bool itself: 0 holds the general path's output and 1 the shortcut's.
    std::string written[2];
    // The same graph is written both times, so a difference can only come from the path taken or
    // from writing having changed the graph.
    for (bool fast : {true, false}) {
      kvr::FastPathsScope paths(fast);
      written[fast] = writeGml(*g);
    }
    EXPECT_EQ(written[false], written[true]);
  }
  // A node gone: the ids are positions, no longer the host's.
  std::unique_ptr<kvr::Graph> g =
      readGml("graph [ directed 1 node [ id 0 ] node [ id 1 ] node [ id 2 ] edge [ source 0 target 2 ] ]");
  // Node 2 keeps its host id but moves to position 1. The edge from 0 to 2 must therefore go out
  // with target 1; a shortcut that still used host ids would write target 2, an id that no node
  // has in the output.
  g->delNode(kvr::node(1));
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "shortcuts" : "general");
    kvr::FastPathsScope paths(fast);
    // The four leading spaces match the indentation inside an edge, which keeps the search to
    // whole lines.
    EXPECT_NE(std::string::npos, writeGml(*g).find("    source 0\n    target 1\n"));
  }
}

TEST(GMLWriter, MapsWhatGmlCannotHoldOrRefusesIt) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  kvr::node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  g->getLocalProperty<kvr::BooleanProperty>("flag")->setNodeValue(a, true);
  // A dot in a name opens a nested list and a space becomes an underscore, so this goes out as
  // my_name [ x_y ... ]. The value holds a character beyond ASCII, a line break and a quote,
  // written as &#9786;, &#10; and &quot;.
  g->getLocalProperty<kvr::StringProperty>("my name.x y")->setNodeValue(b, "\xE2\x98\xBA\n\"");
  // Ids shared by two nodes cannot serve as GML ids. The writer numbers the nodes 0 and 1 instead,
  // puts the stored 7 under label, and says so with kvrb_ids at the head of the graph.
  g->getLocalProperty<kvr::IntegerProperty>("kvrb.id")->setAllNodeValue(7); // not all different
  // The name starts with a digit, which a GML key cannot, so it goes out as k1st. The value keeps
  // its decimal point as 2.0.
  g->setAttribute("1st", 2.0f);
  const std::string doc = writeGml(*g);
  // Values equal to the default are written too, such as flag 0 on node 1 and on the edge, since
  // the graph carries no presence record that would leave them out.
  EXPECT_EQ("graph [\n  directed 1\n  kvrb_ids \"label\"\n  k1st 2.0\n  node [\n    id 0\n    label 7\n    flag 1\n"
            "    my_name [\n      x_y \"\"\n    ]\n  ]\n  node [\n    id 1\n    label 7\n    flag 0\n    my_name [\n"
            "      x_y \"&#9786;&#10;&quot;\"\n    ]\n  ]\n  edge [\n    source 0\n    target 1\n    label 0\n    flag 0\n"
            "    my_name [\n      x_y \"\"\n    ]\n  ]\n]\n",
            doc);

  struct Case {
    const char *name, *message;
    // Adds to a graph that already holds node 0 the one thing the writer must refuse.
    std::function<void(kvr::Graph &)> make;
  } cases[] = {
      {"subgraphs that are no groups", "GML holds only groups of nodes, and subgraph 1 holds no node",
       [](kvr::Graph &h) { h.addSubGraph()->addSubGraph(); }},
      {"a graph property", "GML cannot hold the graph-valued property \"meta\"",
       [](kvr::Graph &h) { h.getLocalProperty<kvr::GraphProperty>("meta"); }},
      {"two names as one key", "the property \"a b\" would go out as the GML key a_b, which another name takes",
       [](kvr::Graph &h) {
         // This name already is a valid key and goes out unchanged. The second one becomes a_b as
         // well, and the message names that second property.
         h.getLocalProperty<kvr::IntegerProperty>("a_b");
         h.getLocalProperty<kvr::IntegerProperty>("a b");
       }},
      {"a name taking the ids", "the property \"id\" would go out as the GML key id, which another name takes",
       [](kvr::Graph &h) { h.getLocalProperty<kvr::IntegerProperty>("id"); }},
      {"a name taking the edges' ends", "the property \"target\" would go out as the edges' key target, which their ends take",
       [](kvr::Graph &h) {
         // The edge is needed for the clash: without one, a property named target is written on
         // the nodes, as one of the round-trip documents above shows.
         h.addEdge(kvr::node(0), kvr::node(0));
         h.getLocalProperty<kvr::IntegerProperty>("target");
       }},
      {"a node-valued attribute", "GML cannot hold the graph attribute \"n\", a value of type node",
       [](kvr::Graph &h) { h.setAttribute("n", kvr::node(0)); }},
      {"text that is not UTF-8", "the value of \"s\" of node 0 is not UTF-8 text",
       [](kvr::Graph &h) { h.getLocalProperty<kvr::StringProperty>("s")->setNodeValue(kvr::node(0), "\xFF"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new graph, so that nothing refused in one can be the reason for a
    // refusal in the next.
    std::unique_ptr<kvr::Graph> h = kvr::newGraph();
    h->addNode();
    c.make(*h);
    try {
      writeGml(*h);
      ADD_FAILURE() << "written without complaint";
    } catch (const kvrb::WriteError &e) {
      // The writer reports through its own kvrb::WriteError. The message has no line or column but
      // names the property, attribute, node or subgraph at fault.
      EXPECT_STREQ(c.message, e.what());
    }
  }
}
