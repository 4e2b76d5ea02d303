//===- DotCheck.cpp - our DOT reading held against Graphviz's -------------===//
#include "kvrb/DotCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kvrb {
namespace dot {
// Renders a parsed Document in the text form that libcgraph's reading also takes, so that the two
// can be compared as strings. formLine and sortedLines serve both sides, which leaves only the
// gathering of values to differ. canonical puts out the graph's line, the root's values and the
// defaults, then nodes and edges in the order made, and last the subgraph lines, sorted so that
// their order does not count. An empty value is left out, so an attribute set to "" and one never
// set look alike.
void formLine(std::string &out, const std::string &head, const Values &values) {
  out += head;
  for (const auto &[name, value] : values)
    if (!value.empty())
      out += " " + name + "=" + value;
  out += "\n";
}

std::string sortedLines(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string &l : lines)
    out += l;
  return out;
}

std::string canonical(const Document &d) {
  std::string out = std::string(d.strict ? "strict " : "") + (d.directed ? "digraph" : "graph") +
                    (d.named ? " " + d.name : std::string()) + "\n";
  Values root;
  // Assigning in document order lets a later value replace an earlier one.
  for (const auto &[a, v] : d.rootValues)
    root[d.attributes[GRAPH][a]] = v;
  formLine(out, "graph", root);
  for (Kind k : {NODE, EDGE}) {
    Values defaults;
    for (std::size_t a = 0; a < d.attributes[k].size(); ++a)
      defaults[d.attributes[k][a]] = "'" + d.defaults[k][a] + "'";
    formLine(out, k == NODE ? "node defaults" : "edge defaults", defaults);
  }
  std::vector<Values> nodes(d.nodeNames.size()), edges(d.edges.size());
  for (Kind k : {NODE, EDGE})
    for (std::uint32_t a = 0; a < d.attributes[k].size(); ++a) {
      // effective() answers for one attribute across all elements; the loop turns these columns
      // into one map per element.
      const std::vector<std::string_view> v = d.effective(k, a);
      for (std::size_t i = 0; i < v.size(); ++i)
        (k == NODE ? nodes : edges)[i][d.attributes[k][a]] = std::string(v[i]);
    }
  for (std::size_t i = 0; i < nodes.size(); ++i)
    formLine(out, "node " + d.nodeNames[i], nodes[i]);
  std::vector<std::string> keys(d.edges.size());
  // edgeKeys lists only edges that have a key, so it is spread out by edge index; the rest stay
  // empty and print no key.
  for (const auto &[e, k] : d.edgeKeys)
    keys[e] = k;
  for (std::size_t i = 0; i < edges.size(); ++i)
    formLine(out, "edge " + d.nodeNames[d.edges[i].first] + " " + d.nodeNames[d.edges[i].second] +
                  (keys[i].empty() ? "" : " key " + keys[i]),
         edges[i]);
  std::vector<std::string> subs;
  std::vector<std::string> paths;
  for (const Subgraph &s : d.subgraphs) {
    // A parent precedes its children, so its path is already there: with "a" first, a child "b"
    // whose parent is 1 takes paths[0] and becomes "a/b".
    paths.push_back((s.parent == 0 ? std::string() : paths[s.parent - 1] + "/") + s.name);
    std::vector<std::uint32_t> n = s.nodes, e = s.edges;
    std::sort(n.begin(), n.end());
    std::sort(e.begin(), e.end());
    // An edge can be listed twice in a subgraph, while libcgraph reports it once; unique() needs
    // the sort before it.
    e.erase(std::unique(e.begin(), e.end()), e.end());
    std::string l = "sub " + paths.back() + ": nodes";
    for (std::uint32_t x : n)
      l += " " + d.nodeNames[x];
    l += "; edges";
    for (std::uint32_t x : e)
      l += " " + std::to_string(x);
    subs.push_back(l + "\n");
  }
  return out + sortedLines(subs);
}

} // namespace dot
} // namespace kvrb
