//===- Info.cpp - what a graph file holds, for people and programs --------===//
#include "Info.h"

#include "Printable.h"

#include "kvrb/AttributeText.h"
#include "kvrb/ElementIndex.h"

#include "PreOrder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvrbtool {
namespace {

using nlohmann::json;

/// The hierarchy in pre-order, each graph with its depth.
std::vector<std::pair<const kvr::Graph *, unsigned>> graphsOf(const kvr::Graph &root) {
  std::vector<std::pair<const kvr::Graph *, unsigned>> out;
  kvr::walkPreOrder(root, [&out](const kvr::Graph &g, std::size_t parent) {
    out.emplace_back(&g, out.empty() ? 0 : out[parent].second + 1);
  });
  return out;
}

json graphEntry(const kvr::Graph &g, unsigned depth) {
  return {{"id", g.getId()},
          {"parent", g.isRoot() ? json(nullptr) : json(g.getParentGraph()->getId())},
          {"depth", depth},
          {"nodes", g.nodeCount()},
          {"edges", g.edgeCount()}};
}

json propertyEntry(const kvr::PropertyInterface &p) {
  return {{"name", p.getName()},
          {"graph", p.getGraph()->getId()},
          {"type", p.getPropertyTypeName()},
          {"nodeDefault", p.getNodeDefaultStringValue()},
          {"edgeDefault", p.getEdgeDefaultStringValue()},
          {"nodeValues", p.numberOfNonDefaultValuatedNodes()},
          {"edgeValues", p.numberOfNonDefaultValuatedEdges()}};
}

/// Numbers and booleans as JSON's own, everything else (and the doubles
/// JSON has no spelling for) as its text.
json attributeValue(const kvr::DataType &d, const kvrb::ElementIndex &index) {
  const kvr::AttributeKind kind = kvr::attributeKind(d);
  if (kind == kvr::AttributeKind::Unknown)
    return kvrb::attributeText(d, index);
  return kvr::visitAttribute(d, kind, [&](auto tag, const auto &v) -> json {
    typedef typename decltype(tag)::Value Value;
    if constexpr (std::is_same<Value, bool>::value || std::is_integral<Value>::value)
      return v;
    else if constexpr (std::is_floating_point<Value>::value)
      return std::isfinite(v) ? json(static_cast<json::number_float_t>(v)) : json(kvrb::attributeText(d, index));
    else
      return kvrb::attributeText(d, index);
  });
}

/// A text of the file quoted as JSON quotes it, and printable.
std::string quoted(const json &s) { return printable(s.dump(-1, ' ', false, json::error_handler_t::replace)); }

/// A name of the file, printable.
std::string named(const json &s) { return printable(s.get<std::string>()); }

/// A value as text: strings quoted, so empty ones and spaces show.
std::string valueText(const json &v) { return v.is_string() ? quoted(v) : v.dump(); }

} // namespace

json summarize(const kvr::Graph &g) {
  const kvr::Graph &root = *g.getRootGraph();
  kvrb::ElementIndex index(root);
  json graphs = json::array(), properties = json::array(), attributes = json::array();
  for (const auto &entry : graphsOf(root)) {
    const kvr::Graph &sg = *entry.first;
    graphs.push_back(graphEntry(sg, entry.second));
    std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> props(sg.getLocalPropertyIterator());
    while (props->hasNext())
      properties.push_back(propertyEntry(*props->next()));
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> attrs(sg.getAttributes().getValues());
    while (attrs->hasNext()) {
      std::pair<std::string, kvr::DataType *> a = attrs->next();
      attributes.push_back({{"graph", sg.getId()},
                            {"name", a.first},
                            {"type", kvrb::attributeKindName(kvrb::attributeKind(*a.second))},
                            {"value", attributeValue(*a.second, index)}});
    }
  }
  std::size_t subgraphs = graphs.size() - 1;
  return {{"nodes", root.nodeCount()}, {"edges", root.edgeCount()}, {"subgraphs", subgraphs},
          {"graphs", graphs},          {"properties", properties},  {"attributes", attributes}};
}

void printSummary(std::ostream &os, const json &s) {
  os << "nodes: " << s["nodes"] << "\nedges: " << s["edges"] << "\nsubgraphs: " << s["subgraphs"]
     << "\ngraph tree (id: nodes, edges):\n";
  // Two spaces a level up to MAX_INDENT levels; deeper lines stay there and
  // name their depth, so a chain 100,000 deep prints a tree of 8 MB instead of
  // 10 GB of spaces. Example: depth 20 is 34 spaces, then "[depth 20] ".
  constexpr std::size_t MAX_INDENT = 16;
  for (const json &g : s["graphs"]) {
    const std::size_t depth = g["depth"].get<std::size_t>();
    os << std::string(2 + 2 * std::min(depth, MAX_INDENT), ' ');
    if (depth > MAX_INDENT)
      os << "[depth " << depth << "] ";
    os << g["id"] << ": " << g["nodes"] << " nodes, " << g["edges"] << " edges\n";
  }
  os << "properties (name: graph, type, defaults, values):\n";
  if (s["properties"].empty())
    os << "  none\n";
  for (const json &p : s["properties"])
    os << "  " << named(p["name"]) << ": graph " << p["graph"] << ", " << named(p["type"]) << ", node default "
       << quoted(p["nodeDefault"]) << ", edge default " << quoted(p["edgeDefault"]) << ", " << p["nodeValues"]
       << " node values, " << p["edgeValues"] << " edge values\n";
  os << "attributes (graph: name, type = value):\n";
  if (s["attributes"].empty())
    os << "  none\n";
  for (const json &a : s["attributes"])
    os << "  " << a["graph"] << ": " << named(a["name"]) << ", " << named(a["type"]) << " = "
       << valueText(a["value"]) << "\n";
}

void printSummaryJson(std::ostream &os, const json &s) {
  // ASCII only: every control character, C1 ones included, as \uXXXX.
  os << s.dump(2, ' ', true, json::error_handler_t::replace) << "\n";
}

} // namespace kvrbtool
