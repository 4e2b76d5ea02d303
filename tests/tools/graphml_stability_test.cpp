//===- graphml_stability_test.cpp - what a GraphML round trip keeps -------===//
#include "GraphTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using kvrbtest::readDoc;
using kvrbtest::writeDoc;

TEST(GraphMLStability, TheSchemaLocationStaysWhateverSpaceItsNamespaceCarries) {
  struct Case {
    const char *name, *xsi;
  } cases[] = {
      {"plain", "http://www.w3.org/2001/XMLSchema-instance"},
      {"a space after it (SocNetV)", "http://www.w3.org/2001/XMLSchema-instance "},
      {"spaces around it", " http://www.w3.org/2001/XMLSchema-instance\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = std::string("<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/"
                                        "xmlns\" xmlns:xsi=\"") +
                            c.xsi + "\" xsi:schemaLocation=\"urn:a a.xsd\"><graph><node id=\"a\"/></graph></graphml>";
    std::unique_ptr<kvr::Graph> g = readDoc(doc);
    std::string schema;
    EXPECT_TRUE(g->getAttribute("graphml.schemaLocation", schema));
    EXPECT_EQ("urn:a a.xsd", schema);
    const std::string out = writeDoc(*g);
    EXPECT_NE(std::string::npos, out.find("xsi:schemaLocation=\"urn:a a.xsd\"")) << out;
    std::unique_ptr<kvr::Graph> again = readDoc(out);
    EXPECT_EQ(out, writeDoc(*again));
  }
}
