//===- Names.cpp - what the GEXF mapping names and spells -----------------===//
#include "Names.h"

#include <type_traits>

namespace kvrb {
namespace gexf {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the caller's characters, not a copy. Text that is all blanks comes back
// empty, since both loops test for that before touching an end.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  return s;
}

/// `ns` without "http://" and "www.".
std::string_view bare(std::string_view ns) {
  if (ns.substr(0, 7) == "http://")
    ns.remove_prefix(7);
  else if (ns.substr(0, 8) == "https://")
    ns.remove_prefix(8);
  if (ns.substr(0, 4) == "www.")
    ns.remove_prefix(4);
  return ns;
}

} // namespace

const std::vector<Version> &versions() {
  // Being static, the table outlives every call, so the lookups below can return pointers to its
  // entries.
  static const std::vector<Version> all = {
      {"http://www.gexf.net/1.2draft", "http://www.gexf.net/1.2draft/viz", "1.2", false},
      {"http://gexf.net/1.3", "http://gexf.net/1.3/viz", "1.3", true},
      {"http://www.gexf.net/1.1draft", "http://www.gexf.net/1.1draft/viz", "1.1", false},
  };
  return all;
}

const Version *versionOfNs(std::string_view ns) {
  for (const Version &v : versions())
    if (bare(ns) == bare(v.ns) || (bare(ns) == "gexf.net/1.3draft" && std::string_view(v.version) == "1.3"))
      return &v;
  return nullptr;
}

const Version *versionOfText(std::string_view text) {
  for (const Version &v : versions())
    if (text == v.version || (text == "1.2draft" && std::string_view(v.version) == "1.2") ||
        (text == "1.1draft" && std::string_view(v.version) == "1.1"))
      return &v;
  return nullptr;
}

const std::vector<const char *> &metaElements() {
  static const std::vector<const char *> names = {"creator", "description", "keywords"};
  return names;
}

const Spelling *findSpelling(std::string_view type) {
  using K = kvr::PropertyKind;
  // Several spellings share one kind, so the declared type cannot be recovered from it. Numeric
  // and boolean lists all become DoubleVector.
  static const Spelling all[] = {
      {"integer", K::Int},           {"int", K::Int},
      {"short", K::Int},             {"byte", K::Int},
      {"long", K::Long},             {"biginteger", K::Long},
      {"float", K::Double},          {"double", K::Double},
      {"bigdecimal", K::Double},     {"boolean", K::Bool},
      {"string", K::String},         {"anyURI", K::String},
      {"char", K::String},           {"liststring", K::StringVector},
      {"listchar", K::StringVector}, {"listanyURI", K::StringVector},
      {"listinteger", K::DoubleVector}, {"listint", K::DoubleVector},
      {"listlong", K::DoubleVector}, {"listshort", K::DoubleVector},
      {"listbyte", K::DoubleVector}, {"listfloat", K::DoubleVector},
      {"listdouble", K::DoubleVector}, {"listboolean", K::DoubleVector},
      {"listbigdecimal", K::DoubleVector}, {"listbiginteger", K::DoubleVector},
  };
  for (const Spelling &s : all)
    if (type == s.type)
      return &s;
  return nullptr;
}

// Not an exact inverse of findSpelling: "float" maps to Double, which is spelled "double" here.
// Null marks a kind with no spelling, and setDefaultText branches on it.
const char *typeOfKind(kvr::PropertyKind k) {
  switch (k) {
  case kvr::PropertyKind::Bool:
    return "boolean";
  case kvr::PropertyKind::Int:
    return "integer";
  case kvr::PropertyKind::Long:
    return "long";
  case kvr::PropertyKind::Double:
    return "double";
  case kvr::PropertyKind::String:
    return "string";
  case kvr::PropertyKind::StringVector:
    return "liststring";
  case kvr::PropertyKind::DoubleVector:
    return "listdouble";
  default:
    return nullptr;
  }
}

// The items are views into `text`, so its buffer must outlive the result.
std::vector<std::string_view> listItems(std::string_view text) {
  std::vector<std::string_view> items;
  text = trimmed(text);
  char separator = '|';
  // The brackets choose the separator: "[a, b]" and "a|b" both give a and b, while "[a|b]" is the
  // single item "a|b". The size test keeps front() and back() off empty text.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = trimmed(text.substr(1, text.size() - 2));
    separator = ',';
  }
  // Without this, "[]" would yield one empty item instead of none.
  if (text.empty())
    return items;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    items.push_back(trimmed(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
    if (end == std::string_view::npos)
      return items;
    // May equal the text's size, which substr allows, so "a|" yields "a" and an empty item.
    at = end + 1;
  }
}

bool setDefaultText(kvr::PropertyInterface &p, identity::Side side, std::string_view text, kvr::PropertyKind kind) {
  if (typeOfKind(kind) == nullptr)
    return side == identity::Side::Nodes ? p.setAllNodeStringValue(std::string(text)) : p.setAllEdgeStringValue(std::string(text));
  // `tag` is used only for its type. The cast is unchecked, so `kind` must agree with the real
  // class of `p`.
  return parseValue(kind, text, [&](auto *tag, const auto &v) {
    auto &typed = static_cast<std::remove_pointer_t<decltype(tag)> &>(p);
    if (side == identity::Side::Nodes)
      typed.setAllNodeValue(v);
    else
      typed.setAllEdgeValue(v);
  });
}

} // namespace gexf
} // namespace kvrb
