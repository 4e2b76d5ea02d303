//===- formats_test.cpp - the format registry -----------------------------===//
#include "kvrb/Formats.h"
#include "kvrb/ViewProperties.h"
#include "kvrb/XmlHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>
#include <string>

namespace {

// The root's name comes back without its namespace prefix, and as an empty string when the head
// does not settle it. The prolog rows check that a > inside a comment or inside an entity's quoted
// value does not end the construct early.
TEST(XmlHead, FindsTheRootElementPastTheProlog) {
  struct Case {
    const char *name;
    // The head may be cut off anywhere in the document. "<graph" gives nothing because the next
    // bytes could still turn it into graphml.
    std::string head;
    const char *root;
  } cases[] = {
      {"bare", "<graphml>", "graphml"},
      {"declaration and space", "<?xml version=\"1.0\"?>\n  <graphml xmlns=\"x\">", "graphml"},
      {"byte order mark", "\xEF\xBB\xBF<graphml/>", "graphml"},
      {"comments and instructions", "<!-- a > b --><?pi x?>\n<!--c--><gexf version=\"1.3\">", "gexf"},
      {"prefixed", "<g:graphml xmlns:g=\"x\">", "graphml"},
      {"doctype with a subset holding >", "<!DOCTYPE graphml [<!ENTITY a \"x>y\">]>\n<graphml>", "graphml"},
      {"name cut by the head's end", "<graph", ""},
      {"comment cut by the head's end", "<!-- no end", ""},
      {"not XML", "1B4C7922", ""},
      {"empty", "", ""},
      {"text before the root", "hello <graphml>", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.root, kvrb::xmlRootName(c.head));
  }
}

// Six hex digits give an opaque colour and eight add the alpha: 80 is 128 and 40 is 64. Letters of
// either case are taken, but the # is required, and so is a length of exactly six or eight digits.
TEST(ViewProperties, ColoursAsDrawingsWriteThem) {
  struct Case {
    const char *text;
    bool parsed;
    kvr::Color color;
  } cases[] = {
      {"#FF8000", true, kvr::Color(255, 128, 0, 255)},  {"#ff800040", true, kvr::Color(255, 128, 0, 64)},
      {"#FF80", false, kvr::Color(1, 2, 3, 4)},         {"FF8000", false, kvr::Color(1, 2, 3, 4)},
      {"#FF80G0", false, kvr::Color(1, 2, 3, 4)},       {"#FF8000A", false, kvr::Color(1, 2, 3, 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The failing rows expect this very colour, so the comparison below proves that a refused text
    // has not written some of the channels before giving up.
    kvr::Color got(1, 2, 3, 4);
    EXPECT_EQ(c.parsed, kvrb::view::parseHexColor(c.text, got));
    EXPECT_TRUE(got == c.color) << "left alone when not parsed";
  }
  const double nan = std::nan("");
  // Values are rounded to the nearest whole number and held between 0 and 255. NaN needs a row of
  // its own, because it fails each comparison and could slip past a clamp into a conversion that
  // C++ leaves undefined.
  const std::pair<double, int> channels[] = {{-3, 0}, {nan, 0}, {0.4, 0}, {127.5, 128}, {254.6, 255}, {300, 255}};
  for (const auto &[v, expected] : channels) {
    SCOPED_TRACE(v);
    EXPECT_EQ(expected, kvrb::view::channel(v));
  }
}

TEST(Formats, ChosenByNameExtensionAndFirstBytes) {
  // The length is given because the bytes include zeros, and a string built from the literal alone
  // would stop at the first one.
  const std::string kvrbHead("\x1B\x4C\x79\x22\x01\x00\x00\x00", 8);
  // GML and DOT can both begin with the word graph, and what follows decides: a [ means GML, a {
  // or a name means DOT. For a path only the last extension counts, so dir.graphml/a.kvrb is kvrb.
  struct Case {
    const char *what;
    const kvrb::Format *found;
    const char *name; // null for none
  } cases[] = {
      {"name kvrb", kvrb::formatNamed("kvrb"), "kvrb"},
      {"name graphml", kvrb::formatNamed("graphml"), "graphml"},
      {"unknown name", kvrb::formatNamed("neato"), nullptr},
      {"name dot", kvrb::formatNamed("dot"), "dot"},
      {"extension .gv in upper case", kvrb::formatOfPath("a.GV"), "dot"},
      {"a DOT document", kvrb::formatOfHead("/* x */ strict digraph G {"), "dot"},
      {"extension .kvrb", kvrb::formatOfPath("dir.graphml/a.kvrb"), "kvrb"},
      {"extension in upper case", kvrb::formatOfPath("A.GraphML"), "graphml"},
      {"no extension", kvrb::formatOfPath("graphml"), nullptr},
      {"magic number", kvrb::formatOfHead(kvrbHead), "kvrb"},
      {"magic number of another version", kvrb::formatOfHead(std::string("\x1B\x4C\x79\x22\x07", 5)), "kvrb"},
      {"GraphML root", kvrb::formatOfHead("<?xml version=\"1.0\"?><graphml>"), "graphml"},
      {"GEXF root", kvrb::formatOfHead("<?xml version=\"1.0\"?><gexf>"), "gexf"},
      {"another XML root", kvrb::formatOfHead("<?xml version=\"1.0\"?><svg>"), nullptr},
      {"extension .gexf", kvrb::formatOfPath("a.gexf"), "gexf"},
      {"three bytes", kvrb::formatOfHead("\x1B\x4C\x79"), nullptr},
      {"extension .gml", kvrb::formatOfPath("a.GML"), "gml"},
      {"GML", kvrb::formatOfHead("graph [\n  node [ id 0 ]"), "gml"},
      {"GML after comments and igraph's head", kvrb::formatOfHead("# x\nCreator \"igraph\"\nVersion 1\ngraph\n["), "gml"},
      {"GML cut before its graph", kvrb::formatOfHead("Creator \"igraph"), nullptr},
      {"DOT", kvrb::formatOfHead("graph G {\n a -- b }"), "dot"},
      {"DOT without a name", kvrb::formatOfHead("graph {"), "dot"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, c.found);
    } else {
      ASSERT_NE(nullptr, c.found) << "expected " << c.name;
      EXPECT_STREQ(c.name, c.found->name);
    }
  }
  // Every name in the registry's order, the last after "or".
  std::string all, to;
  const std::vector<const kvrb::Format *> &every = kvrb::formats();
  for (std::size_t i = 0; i < every.size(); ++i) {
    // The order of the tests matters for a registry of one, where the first name is also the last
    // and must get no "or". Three names would read "a, b or c".
    const char *sep = i == 0 ? "" : i + 1 == every.size() ? " or " : ", ";
    all += sep + std::string(every[i]->name);
    to += sep + std::string("--to ") + every[i]->name;
  }
  // Ties the list to two known names at its start. The comparisons below build on the same
  // registry and would also hold if it were empty or in another order.
  EXPECT_EQ(0u, all.find("kvrb, graphml")) << all;
  EXPECT_EQ(all, kvrb::formatNames());
  // The prefix is repeated before each name, after the separator, as in "--to kvrb, --to graphml".
  EXPECT_EQ(to, kvrb::formatNames("--to "));
}

TEST(Formats, ARecognisedDocumentIsReadWholeFromAStream) {
  // Longer than the head, so that the reader gets the head and the rest.
  std::string doc = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph>";
  for (int i = 0; i < 2000; ++i)
    doc += "<node id=\"n" + std::to_string(i) + "\"/>";
  doc += "<edge source=\"n0\" target=\"n1999\"/></graph></graphml>";
  // Guards the point of the test: with a document no longer than the head, the passage from the
  // head to the rest of the stream would not be exercised.
  ASSERT_GT(doc.size(), kvrb::HEAD_SIZE);
  std::istringstream in(doc);
  const kvrb::Format *found = nullptr;
  std::unique_ptr<kvr::Graph> g = kvrb::readRecognised(in, {}, found);
  ASSERT_NE(nullptr, g);
  EXPECT_STREQ("graphml", found->name);
  // Bytes dropped or repeated where the head meets the rest would break the XML or change this
  // count.
  EXPECT_EQ(2000u, g->nodeCount());
  EXPECT_EQ(1u, g->edgeCount());

  std::istringstream junk("neither format");
  // found still points to the GraphML format from the call above, so the check after this one
  // shows that an unrecognised input resets it to null.
  EXPECT_EQ(nullptr, kvrb::readRecognised(junk, {}, found));
  EXPECT_EQ(nullptr, found);
}

} // namespace
