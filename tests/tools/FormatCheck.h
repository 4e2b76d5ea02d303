//===- FormatCheck.h - what the line formats' tests look at -----*- C++ -*-===//
//
// A read graph summed up as one text (ids, ends, each property's values),
// so a table of cases compares whole graphs; and the .kvrb bytes the plugin
// writes of a graph, so a round trip through a format is checked against
// the file itself.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_FORMATCHECK_H
#define KVRB_TESTS_FORMATCHECK_H

#include "Graph.h"
#include "kvrb/Formats.h"
#include "kvrb/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace kvrbtest {

/// "nodes a b c; edges a>b b>c; weight:double 1.5 2; [undirected]": the
/// root's node ids (kvrb.id, else positions), its edges' ends by those
/// ids, every other property's non-default node and edge values as
/// name:type(n|e) values, and the recorded direction.
inline std::string summary(const kvr::Graph &g) {
  std::unique_ptr<kvr::Iterator<kvr::node>> nodes(g.getNodeIterator());
  const kvr::PropertyInterface *ids = g.getProperty("kvrb.id");
  std::vector<std::string> names;
  std::vector<unsigned int> pos;
  std::string s = "nodes";
  while (nodes->hasNext()) {
    kvr::node n = nodes->next();
    if (n.id >= pos.size())
      pos.resize(n.id + 1);
    pos[n.id] = static_cast<unsigned int>(names.size());
    names.push_back(ids != nullptr ? ids->getNodeStringValue(n) : std::to_string(names.size()));
    s += " " + names.back();
  }
  s += "; edges";
  std::unique_ptr<kvr::Iterator<kvr::edge>> edges(g.getEdgeIterator());
  while (edges->hasNext()) {
    auto ends = g.getEdgeEnds(edges->next());
    s += " " + names[pos[ends.first.id]] + ">" + names[pos[ends.second.id]];
  }
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> props(g.getLocalPropertyIterator());
  while (props->hasNext()) {
    const kvr::PropertyInterface *p = props->next();
    if (p == ids)
      continue;
    s += "; " + p->getName() + ":" + p->getPropertyTypeName();
    std::unique_ptr<kvr::Iterator<kvr::node>> vn(p->getNonDefaultValuatedNodes());
    while (vn->hasNext())
      s += " n" + p->getNodeStringValue(vn->next());
    std::unique_ptr<kvr::Iterator<kvr::edge>> ve(p->getNonDefaultValuatedEdges());
    while (ve->hasNext())
      s += " " + p->getEdgeStringValue(ve->next());
  }
  std::string direction;
  if (g.getAttribute("kvrb.edgedefault", direction))
    s += "; [" + direction + "]";
  return s;
}

/// The .kvrb file the plugin writes of `g`'s hierarchy.
inline std::string kvrbBytes(kvr::Graph &g) {
  kvrb::loadPlugin(KVRB_PLUGIN_DIR);
  std::ostringstream os;
  kvrb::formatNamed("kvrb")->write(os, g, {});
  return os.str();
}

/// Reads `text` as the format named `name`.
inline std::unique_ptr<kvr::Graph> readAs(const char *name, const std::string &text) {
  std::istringstream in(text);
  return kvrb::formatNamed(name)->read(in, {});
}

/// Writes `g` as the format named `name`.
inline std::string writeAs(const char *name, kvr::Graph &g) {
  std::ostringstream os;
  kvrb::formatNamed(name)->write(os, g, {});
  return os.str();
}

} // namespace kvrbtest

#endif // KVRB_TESTS_FORMATCHECK_H
