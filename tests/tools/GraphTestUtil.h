//===- GraphTestUtil.h - helpers for the GraphML and tool tests -*- C++ -*-===//
#ifndef KVRB_TESTS_TOOLS_GRAPHTESTUTIL_H
#define KVRB_TESTS_TOOLS_GRAPHTESTUTIL_H

#include "Graph.h"
#include "kvrb/ElementIndex.h"
#include "kvrb/GraphML.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvrbtest {

/// A GraphML document: `keys` then `body` inside <graphml>.
inline std::string graphml(const std::string &keys, const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n" + keys + body +
         "</graphml>\n";
}

/// The hierarchy `doc` reads as; a debug build checks its member sets.
inline std::unique_ptr<kvr::Graph> readDoc(const std::string &doc) {
  std::istringstream in(doc);
  std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in);
  g->assertInvariants();
  return g;
}

/// The GraphML the writer makes of `g`, which must be well-formed XML.
inline std::string writeDoc(const kvr::Graph &g) {
  std::ostringstream out;
  kvrb::writeGraphML(out, g);
  EXPECT_EQ("", kvrb::xmlFault(out.str())) << "the writer made a document XML readers refuse";
  return out.str();
}

/// The positions in the root of what `raw` walks; takes the iterator over.
template <typename T, typename Position>
std::vector<unsigned int> positions(kvr::Iterator<T> *raw, Position position) {
  std::unique_ptr<kvr::Iterator<T>> it(raw);
  std::vector<unsigned int> out;
  while (it->hasNext())
    out.push_back(position(it->next()));
  return out;
}

/// The positions in the root of the nodes (or edges) of `g`, in `g`'s order.
inline std::vector<unsigned int> nodePositions(const kvr::Graph &g) {
  kvrb::ElementIndex index(g);
  return positions(g.getNodeIterator(), [&index](kvr::node n) { return index.nodeIndex(n); });
}

inline std::vector<unsigned int> edgePositions(const kvr::Graph &g) {
  kvrb::ElementIndex index(g);
  return positions(g.getEdgeIterator(), [&index](kvr::edge e) { return index.edgeIndex(e); });
}

/// Each edge of the root as its ends' positions, in the root's order.
inline std::vector<std::pair<unsigned int, unsigned int>> edgeEnds(const kvr::Graph &g) {
  const kvr::Graph &root = *g.getRootGraph();
  kvrb::ElementIndex index(root);
  std::vector<std::pair<unsigned int, unsigned int>> out;
  for (kvr::edge e : index.edges())
    out.emplace_back(index.nodeIndex(root.source(e)), index.nodeIndex(root.target(e)));
  return out;
}

/// The direct subgraphs of `g`, in creation order.
inline std::vector<kvr::Graph *> children(const kvr::Graph &g) {
  std::unique_ptr<kvr::Iterator<kvr::Graph *>> it(g.getChildGraphs());
  std::vector<kvr::Graph *> out;
  while (it->hasNext())
    out.push_back(it->next());
  return out;
}

} // namespace kvrbtest

#endif // KVRB_TESTS_TOOLS_GRAPHTESTUTIL_H
