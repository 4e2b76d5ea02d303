//===- graphml_cut_test.cpp - GraphML read the same wherever it is cut ---===//
//
// The reader tokenizes a large document in stretches side by side, and
// libxml2 hands text over in pieces that depend on where its input was cut.
// None of that may show: every reading of a document gives the same
// events, placed the same, with the same bytes before them, and so the same
// hierarchy or the same error.
//
//===----------------------------------------------------------------------===//
#include "GraphTestUtil.h"
#include "XmlParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

/// One parser, then stretches of a few sizes: small ones cut a document of
/// a few hundred kilobytes thousands of times.
const std::size_t STRETCHES[] = {0, 64, 4096};

/// Where a string of the document starts, as the reader counts lines and
/// columns (characters, from 1).
kvrb::XmlPos placeOf(const std::string &doc, std::size_t at) {
  kvrb::XmlPos p{1, 1};
  for (std::size_t i = 0; i < at; ++i) {
    if (doc[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((static_cast<unsigned char>(doc[i]) & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

std::string placed(const kvrb::XmlPos &p) {
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

/// Every event as a line: what it is, where it stands, the bytes before it.
class Recorder : public kvrb::XmlHandler {
public:
  explicit Recorder(const kvrb::XmlParser &parser) : parser_(parser) {}
  void startElement(const kvrb::XmlElement &e) override { note("<" + std::string(e.qname) + ">"); }
  void endElement() override { note("</>"); }
  void characters(std::string_view text, bool cdata) override {
    note(std::string(cdata ? "cdata " : "text ") + std::to_string(text.size()) + " " +
         std::string(text.substr(0, 12)));
  }
  std::string log;

private:
  void note(const std::string &what) {
    log += what + " @" + placed(parser_.position()) + " +" + std::to_string(parser_.offset()) + "\n";
  }
  const kvrb::XmlParser &parser_;
};

std::string events(const std::string &doc, std::size_t stretch) {
  std::istringstream in(doc);
  // The recorder asks the parser it is handed to.
  struct Forward : kvrb::XmlHandler {
    Recorder *to = nullptr;
    void startElement(const kvrb::XmlElement &e) override { to->startElement(e); }
    void endElement() override { to->endElement(); }
    void characters(std::string_view text, bool cdata) override { to->characters(text, cdata); }
  } forward;
  kvrb::XmlParser parser(in, forward, stretch);
  Recorder recorder(parser);
  forward.to = &recorder;
  try {
    parser.run();
  } catch (const kvr::FormatError &e) {
    recorder.log += std::string("error: ") + e.what() + "\n";
  }
  return recorder.log;
}

std::string outcome(const std::string &doc, std::size_t stretch) {
  std::istringstream in(doc);
  kvr::ReadOptions options;
  options.stretchBytes = stretch;
  try {
    return kvrbtest::writeDoc(*kvrb::readGraphML(in, options));
  } catch (const kvrb::GraphMLError &e) {
    return std::string("error: ") + e.what();
  }
}

const std::string HEAD = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                    "xmlns:y=\"urn:y\">\n<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
                    "<graph edgedefault=\"directed\">\n";

const std::string UTF7_HEAD = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + HEAD.substr(HEAD.find('\n') + 1);

std::string nodeLines(int count, const std::string &attribute = std::string()) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "<node id=\"n" + std::to_string(i) + "\"" + attribute + "/>\n";
  return out;
}

} // namespace

/// Kept XML holding CDATA goes back out with its sections as they were: a
/// section longer than a batch of events (libxml2 hands an unfinished one
/// over 300 bytes at a time) stays one, and two side by side stay two.
TEST(GraphMLCut, CdataSectionsComeBackAsTheyStood) {
  const std::string big(400000, 'x');
  struct Case {
    const char *name;
    std::string before, content;
  } cases[] = {
      // The nodes nearly fill a batch, so that it is handed over inside the section.
      {"longer than a batch", nodeLines(239, " x=\"" + std::string(1111, 'v') + "\""),
       "<y:a><![CDATA[" + big + "]]></y:a>"},
      {"longer than a batch, later", nodeLines(252, " x=\"" + std::string(1148, 'v') + "\""),
       "<y:a><![CDATA[" + big + "]]></y:a>"},
      {"long, at the start", "", "<y:a><![CDATA[" + big + "]]></y:a>"},
      {"two side by side", nodeLines(100), "<y:a><![CDATA[one]]><![CDATA[two]]>three</y:a>"},
      {"empty", "", "<y:a><![CDATA[]]></y:a>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc =
        HEAD + c.before + "<node id=\"c\"><data key=\"g\">" + c.content + "</data></node>\n</graph>\n</graphml>\n";
    const std::string whole = outcome(doc, 0);
    EXPECT_NE(std::string::npos, whole.find(">" + c.content + "</data>")) << whole.substr(0, 2000);
    for (std::size_t stretch : STRETCHES)
      EXPECT_EQ(whole, outcome(doc, stretch)) << "stretches of " << stretch;
  }
}

/// An error is placed where what is wrong stands, whatever libxml2 had
/// been handed when it found it: the start of a CDATA section that is not
/// closed, the first character of stray text, a byte that is not UTF-8 in
/// a CDATA section or wherever the input was cut around it.
TEST(GraphMLCut, ErrorsStandWhereTheFaultIs) {
  const std::string far = nodeLines(8000);
  struct Case {
    const char *name;
    std::string doc;
    std::string mark; // the fault starts at its first occurrence
    const char *message;
  } cases[] = {
      {"unclosed CDATA section", HEAD + far + "<node id=\"c\"><data key=\"g\"><y:a><![CDATA[" +
                                     std::string(50000, 'y') + "\n",
       "<![CDATA[", "a CDATA section is not closed before the document ends"},
      {"unclosed short CDATA section", HEAD + far + "<node id=\"c\"><data key=\"g\"><y:a><![CDATA[yy",
       "<![CDATA[", "a CDATA section is not closed before the document ends"},
      {"stray text", HEAD + far + "\nstray" + std::string(100000, 'z') + "\n</graph></graphml>\n", "stray",
       "text is not expected here"},
      {"bad byte in a CDATA section", HEAD + "<node id=\"c\"><data key=\"g\"><y:a><![CDATA[\n" + far +
                                          "abcdefghijklmno\xFF\n]]></y:a></data></node>\n</graph></graphml>\n",
       "\xFF", "the byte 0xFF is not part of a valid character"},
      {"bad byte in text", HEAD + far + "<node id=\"c\"><data key=\"g\">\xC3\x28</data></node>\n</graph></graphml>\n",
       "\xC3\x28", "the byte 0xC3 is not part of a valid character"},
      {"control character", HEAD + far + "<node id=\"c\"><data key=\"g\">a\x01</data></node>\n</graph></graphml>\n",
       "\x01", "the control character 0x01 is not allowed in XML"},
      {"U+FFFF", HEAD + far + "<node id=\"c\"><data key=\"g\">a\xEF\xBF\xBF</data></node>\n</graph></graphml>\n",
       "\xEF\xBF\xBF", "the character U+FFFF is not allowed in XML"},
      {"character cut short at the end", HEAD + far + "<node id=\"c\"><data key=\"g\">a\xE2\x82", "\xE2\x82",
       "the byte 0xE2 is not part of a valid character"},
      // libxml2 decodes these itself, and its converter refuses the bytes.
      {"bytes UTF-7 has no characters for", UTF7_HEAD + far + "<node id=\"c\"><data key=\"g\">ab\xD2\xD1</data>\n",
       "\xD2", "the bytes here are no characters of UTF-7, the document's encoding"},
      {"the same behind a byte-order mark", "\xEF\xBB\xBF" + UTF7_HEAD + "<node id=\"c\"><data key=\"g\">\xD2</data>\n",
       "\xD2", "the bytes here are no characters of UTF-7, the document's encoding"},
      {"the same in a tag", UTF7_HEAD + far + "<node id=\"c" + std::string(1, '\0') + "\"/>\n",
       std::string(1, '\0'), "the bytes here are no characters of UTF-7, the document's encoding"},
      {"the same just after the declaration", UTF7_HEAD.substr(0, UTF7_HEAD.find('\n') + 1) + "\xFF<graphml/>\n",
       "\xFF", "the bytes here are no characters of UTF-7, the document's encoding"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = placed(placeOf(c.doc, c.doc.find(c.mark))) + ": " + c.message;
    for (std::size_t stretch : STRETCHES) {
      SCOPED_TRACE(stretch);
      const std::string got = outcome(c.doc, stretch);
      EXPECT_EQ(0u, got.find("error: " + expected)) << got.substr(0, 300);
    }
  }
}

/// libxml2 reads a byte that is not UTF-8 within four bytes of the end of
/// what it was given as the input cut short, and complains of something
/// else; the reader names the byte wherever the 64 KiB pieces end.
TEST(GraphMLCut, ABadByteAtTheEndOfAPieceIsNamed) {
  const std::string lines = nodeLines(4000);
  struct Context {
    const char *name, *open, *close;
  } contexts[] = {{"text", "<node id=\"x\"><data key=\"g\">", "</data></node>"},
                  {"attribute", "<node id=\"", "\"/>"},
                  {"comment", "<!-- ", " -->"},
                  {"CDATA section", "<node id=\"x\"><data key=\"g\"><y:a><![CDATA[", "]]></y:a></data></node>"}};
  for (const Context &c : contexts) {
    for (std::size_t before = 1; before <= 4; ++before) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << before << " bytes before the end of a piece");
      std::string doc = HEAD + lines.substr(0, lines.rfind('\n', 65000) + 1) + c.open;
      doc.append((std::size_t(1) << 16) - before - doc.size(), 'a');
      const std::size_t at = doc.size();
      doc += std::string("\xC3\x28") + c.close + "\n</graph></graphml>\n";
      const std::string expected =
          "error: " + placed(placeOf(doc, at)) + ": the byte 0xC3 is not part of a valid character";
      for (std::size_t stretch : STRETCHES)
        EXPECT_EQ(0u, outcome(doc, stretch).find(expected)) << outcome(doc, stretch).substr(0, 300);
    }
  }
}

/// What the handler is told, event by event, with where each stands and
/// the bytes before it, which the element budget counts: the same for one
/// parser and any stretches; text between two tags in one call.
TEST(GraphMLCut, EveryReadingGivesTheSameEvents) {
  const std::string nodes = nodeLines(3000, " label=\"caf\xC3\xA9\"");
  struct Case {
    const char *name;
    std::string body;
  } cases[] = {
      {"nodes", nodes},
      {"text parted by comments and references", nodes + "<node id=\"t\"><data key=\"g\">a<!-- c -->b&amp;c<?p x?>d" +
                                                     std::string(70000, 'e') + "</data></node>\n" + nodes},
      {"CDATA among text", nodes + "<node id=\"t\"><data key=\"g\">x<![CDATA[" + std::string(70000, 'c') +
                               "]]>y<![CDATA[z]]></data></node>\n" + nodes},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = HEAD + c.body + "</graph>\n</graphml>\n";
    const std::string whole = events(doc, 0);
    for (std::size_t stretch : STRETCHES)
      EXPECT_EQ(whole, events(doc, stretch)) << "stretches of " << stretch;
    // Each start tag's bytes before it end inside the tag.
    std::istringstream lines(whole);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 2, "<n") != 0)
        continue;
      const std::uint64_t at = std::stoull(line.substr(line.rfind('+') + 1));
      ASSERT_LT(at, doc.size());
      EXPECT_TRUE(doc[at] == '>' || doc[at] == '/') << line;
    }
  }
}

/// What fuzzing found to depend on the cut: how few of the first bytes
/// the first piece holds (they tell how the document is checked), and a
/// piece ending where libxml2 waits for more (a tag whose '>' came in an
/// earlier piece) just before a bad byte.
TEST(GraphMLCut, OddDocumentsReadAlikeWhateverTheCut) {
  const std::string body = "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n\t<graph>\n" +
                           nodeLines(20) + "\t\t<node id=\"b\">\xC3\x28</node>\n<?p x?>\n" + nodeLines(20) +
                           "\t</graph>\n</graphml>\n";
  struct Case {
    const char *name;
    std::string doc;
  } cases[] = {
      {"no declaration", body},
      {"a declaration without its end", "<?xml version=\"1.0\" encoding=\"UTF-8\">\n" + body},
      {"a long declaration", "<?xml version=\"1.0\"      encoding=\"UTF-8\"      standalone=\"yes\"  ?>\n" + body},
      {"Latin-1 behind a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body},
      {"UTF-7 behind a byte-order mark, a NUL byte in a tag",
       std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<r\0" "1a>\n<e", 51)},
      {"a broken tag, then a bad byte on a line that may be cut at",
       "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n\t<graph>\n" + nodeLines(10) +
           "\t\t<node id=\"k\"x\"?>\n<graph a=\"" + std::string(300, 'g') + "\xE6h\"/>\n" + nodeLines(10) +
           "\t</graph>\n</graphml>\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = outcome(c.doc, 0);
    for (std::size_t stretch : {std::size_t(16), std::size_t(48), std::size_t(64)})
      EXPECT_EQ(whole, outcome(c.doc, stretch)) << "stretches of " << stretch;
  }
}

/// Each start tag is told to the handler's ahead() once, as written, in
/// document order and before its startElement(), over batches and
/// stretches; without lookAhead() never.
TEST(GraphMLCut, EachStartTagIsToldAheadOnceBeforeIt) {
  struct Ahead : kvrb::XmlHandler {
    std::vector<std::string> told, started;
    bool early = true; // every startElement() came after its ahead()
    static std::string tag(std::string_view qname, const std::vector<std::pair<std::string_view, std::string_view>> &a) {
      std::string s(qname);
      for (const auto &p : a)
        s += " " + std::string(p.first) + "=" + std::string(p.second);
      return s;
    }
    void ahead(const kvrb::XmlAhead &a) override {
      std::vector<std::pair<std::string_view, std::string_view>> as;
      for (std::size_t i = 0; i < a.attributes(); ++i)
        as.emplace_back(a.name(i), a.value(i));
      told.push_back(tag(a.qname(), as));
    }
    void startElement(const kvrb::XmlElement &e) override {
      std::vector<std::pair<std::string_view, std::string_view>> as;
      for (const kvrb::XmlAttribute &x : e.attributes)
        as.emplace_back(x.qname, x.value);
      started.push_back(tag(e.qname, as));
      early = early && told.size() >= started.size();
    }
    void endElement() override {}
    void characters(std::string_view, bool) override {}
  };
  // Enough nodes for several batches of events.
  const std::string doc = HEAD + nodeLines(20000, " a=\"x&amp;y\"") + "<edge source=\"n0\" target=\"n1\"/></graph></graphml>\n";
  for (std::size_t events : {std::size_t(0), std::size_t(1), std::size_t(48)})
    for (std::size_t stretch : STRETCHES) {
      SCOPED_TRACE("ahead " + std::to_string(events) + ", stretches of " + std::to_string(stretch));
      std::istringstream in(doc);
      Ahead handler;
      kvrb::XmlParser parser(in, handler, stretch);
      parser.lookAhead(events);
      parser.run();
      ASSERT_EQ(20004u, handler.started.size()); // graphml, key, graph, the nodes, the edge
      EXPECT_EQ("node id=n7 a=x&y", handler.started[10]);
      if (events == 0) {
        EXPECT_TRUE(handler.told.empty());
        continue;
      }
      EXPECT_TRUE(handler.early);
      EXPECT_EQ(handler.started, handler.told);
    }
}
