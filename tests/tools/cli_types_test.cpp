//===- cli_types_test.cpp - every type through GraphML and .kvrb and back -===//
//
// A key of each attr.type our reader takes, and each typed key our writer
// gives, goes GraphML -> .kvrb -> GraphML -> .kvrb -> GraphML: the written
// document holds one key per source key with its values, and the second
// round writes the same bytes as the first.
//
//===----------------------------------------------------------------------===//
#include "CliFixture.h"

#include "TypeRegistry.h"
#include "kvrb/Identity.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kvrbtest;

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

/// A value in the form of spelling `s`, not the default.
std::string sampleValue(const kvr::GraphMLSpelling &s) {
  switch (s.property) {
  case kvr::PropertyKind::Bool:
    return "true";
  case kvr::PropertyKind::Int:
  case kvr::PropertyKind::Long:
    return "3";
  case kvr::PropertyKind::Double:
    return "1.5";
  case kvr::PropertyKind::DoubleVector:
    return "1, 0";
  case kvr::PropertyKind::StringVector:
    return "a, b";
  default:
    return "x";
  }
}

class CliTypes : public Cli {
protected:
  /// Converts `doc` GraphML -> .kvrb -> GraphML -> .kvrb -> GraphML and
  /// checks that both .kvrb files and both written documents are the same;
  /// the first written document.
  std::string roundTrip(const std::string &doc) {
    spit(path("a.graphml"), doc);
    const char *steps[][2] = {{"a.graphml", "a.kvrb"},
                              {"a.kvrb", "b.graphml"},
                              {"b.graphml", "b.kvrb"},
                              {"b.kvrb", "c.graphml"}};
    for (const auto &step : steps) {
      Result r = run({"convert", path(step[0]), path(step[1])});
      EXPECT_EQ(0, r.status) << step[0] << ": " << r.err;
    }
    EXPECT_EQ(slurp(path("a.kvrb")), slurp(path("b.kvrb")));
    EXPECT_EQ(slurp(path("b.graphml")), slurp(path("c.graphml")));
    return slurp(path("b.graphml"));
  }
};

TEST_F(CliTypes, EverySpellingKeepsItsKeysAndValues) {
  for (const kvr::GraphMLSpelling &s : kvr::graphMLSpellings()) {
    SCOPED_TRACE(s.attrType);
    const std::string type = s.attrType, v = sampleValue(s);
    const std::string back = roundTrip(
        "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
        "<key id=\"k0\" for=\"node\" attr.name=\"w\" attr.type=\"" + type + "\"/>"
        "<key id=\"k1\" for=\"edge\" attr.name=\"w\" attr.type=\"" + type + "\"/>"
        "<key id=\"k2\" for=\"graph\" attr.name=\"w\" attr.type=\"" + type + "\"/>"
        "<graph edgedefault=\"directed\"><data key=\"k2\">" + v + "</data>"
        "<node id=\"a\"><data key=\"k0\">" + v + "</data></node><node id=\"b\"/>"
        "<edge source=\"a\" target=\"b\"><data key=\"k1\">" + v + "</data></edge></graph></graphml>");
    EXPECT_EQ(3u, occurrences(back, "<key ")) << back;
    EXPECT_EQ(3u, occurrences(back, "attr.type=\"" + type + "\"")) << back;
    for (const char *key : {"k0", "k1", "k2"})
      EXPECT_EQ(1u, occurrences(back, std::string("<data key=\"") + key + "\">" + v + "</data>")) << back;
  }
}

TEST_F(CliTypes, OurTypedKeysKeepTheirTypesOnTheSecondRound) {
  // Colours, layouts, sizes, vectors, graphs, a subgraph's own property
  // beside a root property of the same name, attributes of every kind.
  ASSERT_EQ(0, run({"convert", KVRB_GOLDEN_PATH, path("first.graphml")}).status);
  const std::string first = slurp(path("first.graphml"));
  const std::string second = roundTrip(first);
  EXPECT_EQ(first, second);
  auto summary = [this](const std::string &file) {
    Result r = run({"info", "--json", file});
    EXPECT_EQ(0, r.status) << r.err;
    return nlohmann::json::parse(r.out);
  };
  // The reader adds its record of the document (graphml.*, and the ids and
  // presence every format records), nothing else.
  auto ours = [](const nlohmann::json &entries) {
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json &e : entries)
      if (e["name"].get<std::string>().rfind("graphml.", 0) != 0 &&
          !kvrb::identity::conventionAttribute(e["name"].get<std::string>()))
        kept.push_back(e);
    return kept;
  };
  const nlohmann::json golden = summary(KVRB_GOLDEN_PATH), back = summary(path("b.kvrb"));
  const nlohmann::json properties = ours(back["properties"]);
  ASSERT_EQ(golden["properties"].size(), properties.size());
  for (std::size_t i = 0; i < properties.size(); ++i) {
    SCOPED_TRACE(golden["properties"][i].dump());
    EXPECT_EQ(golden["properties"][i], properties[i]);
  }
  EXPECT_EQ(golden["attributes"], ours(back["attributes"]));
}

} // namespace
