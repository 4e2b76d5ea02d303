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

// Lists the items' positions with single spaces between them, so positions 3, 0 and 7 give "3 0 7"
// and an empty vector gives an empty string. A number never has empty text, so a non-empty s means
// an item came before.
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
  // The float overload keeps 0.1f as "0.1"; widened to double first, it would come out as
  // 0.10000000149011612. No terminator is written, so the string must end at r.ptr.
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  assert(r.ec == std::errc() && "32 bytes hold any float");
  return std::string(buf, r.ptr);
}

// Recurses through attributeText for each entry, so nested sets nest their braces: an unsigned a
// of 1 beside an empty set b gives "{a=1, b={}}". An entry of unknown kind keeps its name with
// nothing after the equals sign.
std::string setText(const kvr::DataSet &ds, const ElementIndex &index) {
  std::string s = "{";
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  while (it->hasNext()) {
    std::pair<std::string, kvr::DataType *> entry = it->next();
    // The opening brace is already in s, so only a size above 1 means an entry came before.
    if (s.size() > 1)
      s += ", ";
    s += entry.first + "=" + attributeText(*entry.second, index);
  }
  return s + "}";
}

} // namespace

std::string attributeText(const kvr::DataType &d, const ElementIndex &index) {
  const AttributeKind kind = attributeKind(d);
  if (kind == AttributeKind::Unknown)
    return std::string();
  auto nodePos = [&index](kvr::node n) { return index.nodeIndex(n); };
  auto edgePos = [&index](kvr::edge e) { return index.edgeIndex(e); };
  // The visitor is instantiated once per kind, and the constant K picks its branch at compile
  // time, so each branch has to compile only for its own value type. A kind without a branch stops
  // the build at the final static_assert.
  return kvr::visitAttribute(d, kind, [&](auto tag, const auto &v) -> std::string {
    constexpr AttributeKind K = decltype(tag)::kind;
    if constexpr (K == AttributeKind::Bool)
      return kvr::BooleanType::toString(v);
    else if constexpr (K == AttributeKind::Int)
      return kvr::IntegerType::toString(v);
    else if constexpr (K == AttributeKind::UnsignedInt)
      return std::to_string(v);
    else if constexpr (K == AttributeKind::Long)
      return kvr::LongType::toString(v);
    else if constexpr (K == AttributeKind::Double)
      return kvr::DoubleType::toString(v);
    else if constexpr (K == AttributeKind::Float)
      return floatText(v);
    else if constexpr (K == AttributeKind::String)
      return v;
    else if constexpr (K == AttributeKind::Node)
      return std::to_string(nodePos(v));
    else if constexpr (K == AttributeKind::Edge)
      return std::to_string(edgePos(v));
    else if constexpr (K == AttributeKind::NodeVector)
      return joined(v, nodePos);
    else if constexpr (K == AttributeKind::EdgeVector)
      return joined(v, edgePos);
    else if constexpr (K == AttributeKind::Set)
      return setText(v, index);
    else
      static_assert(K == AttributeKind::Bool, "every attribute kind has a text");
  });
}

} // namespace kvrb
