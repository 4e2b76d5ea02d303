//===- AttributeText.cpp - graph attribute values as text -----------------===//
#include "kvrb/AttributeText.h"

#include "Types.h"

#include <cassert>
#include <charconv>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kvrb {
namespace {

struct KindEntry {
  AttributeKind kind;
  const char *name;
  const std::type_info &type;
};

const KindEntry KINDS[] = {
    {AttributeKind::Bool, "bool", typeid(bool)},
    {AttributeKind::Int, "int", typeid(int)},
    {AttributeKind::UnsignedInt, "unsigned int", typeid(unsigned int)},
    {AttributeKind::Long, "long", typeid(long)},
    {AttributeKind::Double, "double", typeid(double)},
    {AttributeKind::Float, "float", typeid(float)},
    {AttributeKind::String, "string", typeid(std::string)},
    {AttributeKind::Node, "node", typeid(kvr::node)},
    {AttributeKind::Edge, "edge", typeid(kvr::edge)},
    {AttributeKind::NodeVector, "vector<node>", typeid(std::vector<kvr::node>)},
    {AttributeKind::EdgeVector, "vector<edge>", typeid(std::vector<kvr::edge>)},
    {AttributeKind::Set, "DataSet", typeid(kvr::DataSet)},
};

template <typename T> const T &held(const kvr::DataType &d) { return *static_cast<const T *>(d.value); }

template <typename T, typename F>
std::string joined(const std::vector<T> &items, F position) {
  std::string s;
  for (const T &x : items) {
    if (!s.empty())
      s += ' ';
    s += std::to_string(position(x));
  }
  return s;
}

/// Shortest text that reads back to the same float.
std::string floatText(float v) {
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  assert(r.ec == std::errc() && "32 bytes hold any float");
  return std::string(buf, r.ptr);
}

std::string setText(const kvr::DataSet &ds, const ElementIndex &index) {
  std::string s = "{";
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  while (it->hasNext()) {
    std::pair<std::string, kvr::DataType *> entry = it->next();
    if (s.size() > 1)
      s += ", ";
    s += entry.first + "=" + attributeText(*entry.second, index);
  }
  return s + "}";
}

} // namespace

AttributeKind attributeKind(const kvr::DataType &d) {
  std::string name = d.getTypeName();
  for (const KindEntry &k : KINDS)
    if (name == k.type.name())
      return k.kind;
  return AttributeKind::Unknown;
}

const char *attributeKindName(AttributeKind kind) {
  for (const KindEntry &k : KINDS)
    if (k.kind == kind)
      return k.name;
  return "unknown";
}

AttributeKind attributeKindFromName(const std::string &name) {
  for (const KindEntry &k : KINDS)
    if (name == k.name)
      return k.kind;
  return AttributeKind::Unknown;
}

std::string attributeText(const kvr::DataType &d, const ElementIndex &index) {
  auto nodePos = [&index](kvr::node n) { return index.nodeIndex(n); };
  auto edgePos = [&index](kvr::edge e) { return index.edgeIndex(e); };
  switch (attributeKind(d)) {
  case AttributeKind::Bool:
    return kvr::BooleanType::toString(held<bool>(d));
  case AttributeKind::Int:
    return kvr::IntegerType::toString(held<int>(d));
  case AttributeKind::UnsignedInt:
    return std::to_string(held<unsigned int>(d));
  case AttributeKind::Long:
    return kvr::LongType::toString(held<long>(d));
  case AttributeKind::Double:
    return kvr::DoubleType::toString(held<double>(d));
  case AttributeKind::Float:
    return floatText(held<float>(d));
  case AttributeKind::String:
    return held<std::string>(d);
  case AttributeKind::Node:
    return std::to_string(nodePos(held<kvr::node>(d)));
  case AttributeKind::Edge:
    return std::to_string(edgePos(held<kvr::edge>(d)));
  case AttributeKind::NodeVector:
    return joined(held<std::vector<kvr::node>>(d), nodePos);
  case AttributeKind::EdgeVector:
    return joined(held<std::vector<kvr::edge>>(d), edgePos);
  case AttributeKind::Set:
    return setText(held<kvr::DataSet>(d), index);
  case AttributeKind::Unknown:
    break;
  }
  return std::string();
}

} // namespace kvrb
