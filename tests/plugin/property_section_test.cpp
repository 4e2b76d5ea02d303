//===- property_section_test.cpp - which properties, in which order, with which head -===//
//
// The property section seen from the file: the count, the order of the
// records over the hierarchy, each record's head, and the bitmap directory
// rewrite of the two view path properties. Expected bytes are built with the
// host's own serializers.
//
//===----------------------------------------------------------------------===//
#include "PluginHarness.h"

#include "Kavro.h"
#include "Properties.h"
#include "Types.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

namespace {

using kvrbtest::attributeRecord;
using kvrbtest::bytesOf;
using kvrbtest::counted;
using kvrbtest::le32;

const char *const D = "/usr/share/kavro/bitmaps/";

class PropertySectionTest : public ::testing::Test {
protected:
  void SetUp() override { savedDir_ = kvr::KavroBitmapDir; }
  void TearDown() override { kvr::KavroBitmapDir = savedDir_; }

  /// The exported file from the property section to its end.
  std::string propertyTail() const {
    kvrbtest::ExportResult r = kvrbtest::exportToString(root.get());
    EXPECT_TRUE(r.ok);
    return r.bytes.substr(kvrbtest::propertySectionOffset(r.bytes));
  }

  /// The attributes section of graphs without attributes, in `order`.
  static std::string emptyAttributes(std::initializer_list<const kvr::Graph *> order) {
    std::string bytes;
    for (const kvr::Graph *g : order)
      bytes += attributeRecord(*g, kvr::DataSet());
    return bytes;
  }

  std::unique_ptr<kvr::Graph> root = kvr::newGraph();

private:
  std::string savedDir_;
};

std::string intDefaults(int nodeDefault, int edgeDefault) {
  return bytesOf([&](std::ostream &os) {
    kvr::IntegerType::writeb(os, nodeDefault);
    kvr::IntegerType::writeb(os, edgeDefault);
  });
}

const std::string NO_VALUES = le32(0) + le32(0); // node count 0, edge count 0

TEST_F(PropertySectionTest, NoPropertyGivesCountZeroThenAttributes) {
  kvr::Graph *sub = root->addSubGraph();
  root->addNodes(3);
  EXPECT_EQ(propertyTail(), le32(0) + emptyAttributes({root.get(), sub}));
}

TEST_F(PropertySectionTest, RecordsFollowHierarchyOrderWithTheirOwnGraph) {
  // Hierarchy order root, A, A1, B; the properties are made the other way
  // round, so creation order would show.
  kvr::Graph *a = root->addSubGraph();
  kvr::Graph *b = root->addSubGraph();
  kvr::Graph *a1 = a->addSubGraph();
  auto weight = [](kvr::Graph *g) {
    auto *p = g->getLocalProperty<kvr::IntegerProperty>("weight");
    p->setAllNodeValue(static_cast<int>(g->getId()) + 10);
    p->setAllEdgeValue(static_cast<int>(g->getId()) + 20);
  };
  for (kvr::Graph *g : {b, a1, a, root.get()})
    weight(g);
  root->getLocalProperty<kvr::StringProperty>("label")->setAllNodeValue("x");

  auto weightRecord = [](const kvr::Graph *g) {
    int id = static_cast<int>(g->getId());
    return counted("weight") + le32(g->getId()) + counted("int") + intDefaults(id + 10, id + 20) +
           NO_VALUES;
  };
  std::string label = counted("label") + le32(0) + counted("string") + bytesOf([](std::ostream &os) {
                        kvr::StringType::writeb(os, "x");
                        kvr::StringType::writeb(os, "");
                      });
  EXPECT_EQ(propertyTail(), le32(5) + weightRecord(root.get()) + label + NO_VALUES +
                                weightRecord(a) + weightRecord(a1) + weightRecord(b) +
                                emptyAttributes({root.get(), a, a1, b}));
}

TEST_F(PropertySectionTest, OnlyTheExactNamesAreViewPathProperties) {
  // An int property shows which path the defaults took: its own 4-byte form,
  // or its text form as a length-prefixed string.
  struct Case {
    const char *name;
    bool viewPath;
  };
  const Case cases[] = {
      {"viewFont", true},   {"viewTexture", true}, {"viewfont", false},
      {"viewFont2", false}, {"ViewTexture", false}, {"viewTextur", false},
      {" viewFont", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    root = kvr::newGraph();
    auto *p = root->getLocalProperty<kvr::IntegerProperty>(c.name);
    p->setAllNodeValue(7);
    p->setAllEdgeValue(-3);
    std::string defaults = c.viewPath ? bytesOf([](std::ostream &os) {
      kvr::StringType::writeb(os, "7");
      kvr::StringType::writeb(os, "-3");
    })
                                      : intDefaults(7, -3);
    EXPECT_EQ(propertyTail(), le32(1) + counted(c.name) + le32(0) + counted("int") + defaults +
                                  NO_VALUES + emptyAttributes({root.get()}));
  }
}

TEST_F(PropertySectionTest, BitmapDirectoryIsReplacedInDefaultsAndValues) {
  // "viewTexture" carries the case's value as both defaults; "viewFont" as
  // the value of node 0 and of edge 0, over the empty default.
  struct Case {
    const char *name;
    std::string dir;
    std::string value;
    std::string expected;
  };
  const std::string d = D;
  const Case cases[] = {
      {"directory in front", d, d + "wood.png", "KavroBitmapDir/wood.png"},
      {"directory inside", d, "x:" + d + "a.png", "x:KavroBitmapDir/a.png"},
      {"directory twice: only the first", d, d + "a.png;" + d + "b.png",
       "KavroBitmapDir/a.png;" + d + "b.png"},
      {"no directory", d, "textures/wood.png", "textures/wood.png"},
      {"directory cut short", d, "/usr/share/kavro/bitmap.png", "/usr/share/kavro/bitmap.png"},
      {"another directory, a quote in the value", "C:\\kavro\\", "C:\\kavro\\x\"y.png",
       "KavroBitmapDir/x\"y.png"},
      {"empty directory: marker in front", "", "wood.png", "KavroBitmapDir/wood.png"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::KavroBitmapDir = c.dir;
    root = kvr::newGraph();
    kvr::node n = root->addNode();
    kvr::edge e = root->addEdge(n, n);
    auto *texture = root->getLocalProperty<kvr::StringProperty>("viewTexture");
    texture->setAllNodeValue(c.value);
    texture->setAllEdgeValue(c.value);
    auto *font = root->getLocalProperty<kvr::StringProperty>("viewFont");
    font->setNodeValue(n, c.value);
    font->setEdgeValue(e, c.value);

    // The empty default holds the empty directory too.
    const std::string emptyDefault = c.dir.empty() ? "KavroBitmapDir/" : "";
    std::string expected =
        le32(2) + counted("viewTexture") + le32(0) + counted("string") +
        bytesOf([&](std::ostream &os) {
          kvr::StringType::writeb(os, c.expected);
          kvr::StringType::writeb(os, c.expected);
        }) +
        NO_VALUES + counted("viewFont") + le32(0) + counted("string") +
        bytesOf([&](std::ostream &os) {
          kvr::StringType::writeb(os, emptyDefault);
          kvr::StringType::writeb(os, emptyDefault);
        }) +
        le32(1) + le32(0) + bytesOf([&](std::ostream &os) { kvr::StringType::write(os, c.expected); }) +
        le32(1) + le32(0) + bytesOf([&](std::ostream &os) { kvr::StringType::write(os, c.expected); }) +
        emptyAttributes({root.get()});
    EXPECT_EQ(propertyTail(), expected);
    EXPECT_EQ(font->getNodeValue(n), c.value) << "the host's value is never rewritten";
  }
}

} // namespace
