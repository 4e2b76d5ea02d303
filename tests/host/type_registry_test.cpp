//===- type_registry_test.cpp - every type reaches every consumer ---------===//
//
// The registry's entries against the classes and codecs they stand for, and
// the GraphML spellings against each other: what a writer gives a type
// must read back as that type unless kvrb:type names it.
//
//===----------------------------------------------------------------------===//
#include "TypeRegistry.h"

#include "Graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

using namespace kvr;

namespace {

std::vector<PropertyKind> allPropertyKinds() {
  std::vector<PropertyKind> v;
  for (std::size_t k = 0; k < PROPERTY_KINDS; ++k)
    v.push_back(static_cast<PropertyKind>(k));
  return v;
}

std::vector<AttributeKind> allAttributeKinds() {
  std::vector<AttributeKind> v;
  for (std::size_t k = 0; k < ATTRIBUTE_KINDS; ++k)
    v.push_back(static_cast<AttributeKind>(k));
  return v;
}

/// A plugin's own class that reports a host type name.
class LookAlike final : public TypedProperty<IntegerType> {
public:
  LookAlike(Graph *g) : TypedProperty(g, "look-alike") {}
  std::string getPropertyTypeName() const override { return "int"; }
};

TEST(TypeRegistry, EveryPropertyTypeIsItsClass) {
  std::unique_ptr<Graph> g = newGraph();
  ASSERT_EQ(propertyTypeNames().size(), PROPERTY_KINDS);
  for (PropertyKind k : allPropertyKinds()) {
    const PropertyTypeInfo &t = propertyType(k);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.kind, k);
    EXPECT_EQ(findPropertyType(t.name), &t);
    EXPECT_EQ(propertyTypeNames()[static_cast<std::size_t>(k)], t.name);
    std::unique_ptr<PropertyInterface> p = makeProperty(t.name, g.get(), "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPropertyTypeName(), t.name);
    PropertyKind found = PropertyKind::Bool;
    ASSERT_TRUE(propertyKindOf(*p, found));
    EXPECT_EQ(found, k);
    EXPECT_EQ(p->nodeValueSize(), t.nodeSize);
    EXPECT_EQ(p->edgeValueSize(), t.edgeSize);
    EXPECT_TRUE(p->setAllNodeStringValue(t.textForm));
    EXPECT_EQ(p->getNodeDefaultStringValue(), t.textForm);
    // The visit hands over the class the factory made.
    const PropertyInterface *seen = visitProperty(*p, k, [](auto, auto &typed) -> const PropertyInterface * {
      return &typed;
    });
    EXPECT_EQ(seen, p.get());
  }
  EXPECT_EQ(findPropertyType("complex"), nullptr);
  LookAlike other(g.get());
  PropertyKind found = PropertyKind::Graph;
  EXPECT_FALSE(propertyKindOf(other, found));
}

TEST(TypeRegistry, EveryAttributeKindIsItsValueType) {
  std::set<std::string> tags, names;
  for (AttributeKind k : allAttributeKinds()) {
    const AttributeKindInfo &info = attributeKindInfo(k);
    SCOPED_TRACE(info.name);
    EXPECT_EQ(info.kind, k);
    EXPECT_EQ(attributeKindFromName(info.name), k);
    EXPECT_TRUE(tags.insert(info.tag).second);
    EXPECT_TRUE(names.insert(info.name).second);
    // A value of the kind's type is seen as the kind, and keeps it through
    // the serialized form.
    DataSet ds;
    visitAttribute(k, [&ds](auto tag) { ds.set("a", typename decltype(tag)::Value()); });
    ASSERT_NE(ds.getData("a"), nullptr);
    EXPECT_EQ(attributeKind(*ds.getData("a")), k);
    std::stringstream bytes;
    DataSet::write(bytes, ds);
    EXPECT_NE(bytes.str().find(info.tag), std::string::npos);
    const std::string s = bytes.str();
    ByteReader in(reinterpret_cast<const unsigned char *>(s.data()), s.size());
    DataSet back;
    DataSet::read(in, back);
    ASSERT_NE(back.getData("a"), nullptr);
    EXPECT_EQ(attributeKind(*back.getData("a")), k);
  }
  EXPECT_EQ(attributeKindFromName("complex"), AttributeKind::Unknown);
  EXPECT_STREQ(attributeKindName(AttributeKind::Unknown), "unknown");
}

TEST(TypeRegistry, WhatGraphMLWritersGiveReadsBack) {
  for (PropertyKind k : allPropertyKinds()) {
    const PropertyTypeInfo &t = propertyType(k);
    SCOPED_TRACE(t.name);
    const GraphMLSpelling *s = findGraphMLSpelling(t.graphMLType);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->property == k, !t.needsKvrbType);
  }
  for (AttributeKind k : allAttributeKinds()) {
    const AttributeKindInfo &info = attributeKindInfo(k);
    SCOPED_TRACE(info.name);
    const GraphMLSpelling *s = findGraphMLSpelling(info.graphMLType);
    ASSERT_NE(s, nullptr);
    // A nested set goes out as its text, a string; kvrb:type brings back
    // the rest.
    EXPECT_EQ(s->attribute == k, !info.needsKvrbType && k != AttributeKind::Set);
  }
  std::set<std::string> spellings;
  for (const GraphMLSpelling &s : graphMLSpellings()) {
    SCOPED_TRACE(s.attrType);
    EXPECT_TRUE(spellings.insert(s.attrType).second);
    EXPECT_EQ(findGraphMLSpelling(s.attrType), &s);
    EXPECT_NE(s.attribute, AttributeKind::Unknown);
  }
  EXPECT_EQ(findGraphMLSpelling("complex"), nullptr);
}

} // namespace
