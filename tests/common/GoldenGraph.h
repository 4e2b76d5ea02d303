//===- GoldenGraph.h - the hierarchy behind tests/data/golden.kvrb -*- C++ -*-===//
//
// A small hierarchy that reaches every part of the file: node and edge ids
// with gaps, a loop, a multi-edge, subgraphs on two levels with siblings and
// range lists that run out of order, a property of every host type (one of
// them on a subgraph), the view path property "viewTexture" and attributes
// of every renumbered kind. docs/format.md takes the exported file apart
// byte by byte, so any change here means regenerating the fixture and
// updating that page.
//
// The builder names elements by their file index: N[k] is the node and E[k]
// the edge with file index k. Host ids (in brackets below) differ from them
// because nodes 1 and 4 are deleted, and edge 2 with node 4:
//
//   nodes  N0[0] N1[2] N2[3] N3[5] N4[6] N5[7]
//   edges  E0[0] 0->1   E1[1] 1->2   E2[3] 2->2 (loop)   E3[4] 3->4
//          E4[5] 3->4 (multi-edge)   E5[6] 4->5          E6[7] 5->0
//
//   root 0
//     A 1    nodes N3 N4 N5 N0 N1   edges E3 E4 E5 E0
//       A1 3 nodes N4 N3            no edges
//     B 2    nodes N1 N2            edges E1 E2
//
// B is made before A1, so the depth-first record order A, A1, B is not the
// id order.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_GOLDENGRAPH_H
#define KVRB_TESTS_GOLDENGRAPH_H

#include "Graph.h"
#include "Kavro.h"
#include "Properties.h"
#include "Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvrbtest {

/// The bitmap directory the fixture was exported with; the viewTexture
/// values hold it.
constexpr const char *GOLDEN_BITMAP_DIR = "/opt/bm/";

/// Sets kvr::KavroBitmapDir for its lifetime and puts the old value back.
class BitmapDirScope {
public:
  explicit BitmapDirScope(const std::string &dir) : saved_(kvr::KavroBitmapDir) {
    kvr::KavroBitmapDir = dir;
  }
  ~BitmapDirScope() { kvr::KavroBitmapDir = saved_; }
  BitmapDirScope(const BitmapDirScope &) = delete;
  BitmapDirScope &operator=(const BitmapDirScope &) = delete;

private:
  std::string saved_;
};

struct GoldenGraph {
  std::unique_ptr<kvr::Graph> root;
  kvr::Graph *a = nullptr, *a1 = nullptr, *b = nullptr; // owned by root
  std::vector<kvr::node> N;                             // by file index
  std::vector<kvr::edge> E;                             // by file index
};

/// The golden hierarchy. Its viewTexture values are built from
/// GOLDEN_BITMAP_DIR, whatever kvr::KavroBitmapDir holds; export it with
/// KavroBitmapDir set to that directory to get the fixture's bytes.
inline GoldenGraph makeGoldenGraph() {
  using namespace kvr;
  GoldenGraph g;
  g.root = newGraph();
  Graph &root = *g.root;

  std::vector<node> n = root.addNodes(8);
  std::vector<edge> e;
  e.push_back(root.addEdge(n[0], n[2]));
  e.push_back(root.addEdge(n[2], n[3]));
  e.push_back(root.addEdge(n[4], n[5])); // goes with node 4
  e.push_back(root.addEdge(n[3], n[3]));
  e.push_back(root.addEdge(n[5], n[6]));
  e.push_back(root.addEdge(n[5], n[6]));
  e.push_back(root.addEdge(n[6], n[7]));
  e.push_back(root.addEdge(n[7], n[0]));
  root.delNode(n[1]);
  root.delNode(n[4]);
  g.N = {n[0], n[2], n[3], n[5], n[6], n[7]};
  g.E = {e[0], e[1], e[3], e[4], e[5], e[6], e[7]};
  const std::vector<node> &N = g.N;
  const std::vector<edge> &E = g.E;

  // A subgraph yields its members in the order they were added to it.
  g.a = root.addSubGraph();
  for (int k : {3, 4, 5, 0, 1})
    g.a->addNode(N[k]);
  for (int k : {3, 4, 5, 0})
    g.a->addEdge(E[k]);
  g.b = root.addSubGraph();
  for (int k : {1, 2})
    g.b->addNode(N[k]);
  for (int k : {1, 2})
    g.b->addEdge(E[k]);
  g.a1 = g.a->addSubGraph();
  for (int k : {4, 3})
    g.a1->addNode(N[k]);

  // One property of every type, in this order in the file.
  BooleanProperty *flag = root.getLocalProperty<BooleanProperty>("flag");
  flag->setNodeValue(N[2], true);
  flag->setEdgeValue(E[4], true);

  IntegerProperty *count = root.getLocalProperty<IntegerProperty>("count");
  count->setAllNodeValue(7);
  count->setNodeValue(N[5], -2);
  count->setEdgeValue(E[6], 300);

  LongProperty *stamp = root.getLocalProperty<LongProperty>("stamp");
  stamp->setNodeValue(N[0], std::int64_t(1) << 40);

  DoubleProperty *weight = root.getLocalProperty<DoubleProperty>("weight");
  weight->setNodeValue(N[1], 0.5);
  weight->setEdgeValue(E[0], -1.25);

  StringProperty *label = root.getLocalProperty<StringProperty>("label");
  label->setNodeValue(N[0], "a");
  label->setNodeValue(N[3], "bc");

  ColorProperty *color = root.getLocalProperty<ColorProperty>("color");
  color->setAllEdgeValue(Color(0, 0, 255, 255));
  color->setNodeValue(N[3], Color(255, 0, 0, 255));

  LayoutProperty *pos = root.getLocalProperty<LayoutProperty>("pos");
  pos->setNodeValue(N[0], Coord(1, 2, 0));
  pos->setEdgeValue(E[5], {Coord(0.5f, 1, 0), Coord(1.5f, 1, 0)});

  SizeProperty *size = root.getLocalProperty<SizeProperty>("size");
  size->setNodeValue(N[5], Size(2, 2, 1));

  root.getLocalProperty<DoubleVectorProperty>("scores")->setNodeValue(N[2], {1.5, -2});
  root.getLocalProperty<StringVectorProperty>("tags")->setNodeValue(N[1], {"x", "yz"});

  // Edge sets hold host ids: {E5} is {6} in the host and {5} in the file,
  // {E6, E2} is {3, 7} in the host and {2, 6} in the file.
  GraphProperty *meta = root.getLocalProperty<GraphProperty>("meta");
  meta->setNodeValue(N[4], g.a1);
  meta->setEdgeValue(E[0], {E[5]});
  meta->setEdgeValue(E[3], {E[6], E[2]});

  // Only the first occurrence of the directory becomes the marker; a value
  // without it is written as it is, quoted, with its backslash escaped.
  const std::string dir = GOLDEN_BITMAP_DIR;
  StringProperty *texture = root.getLocalProperty<StringProperty>("viewTexture");
  texture->setAllNodeValue(dir + "wood.png");
  texture->setNodeValue(N[1], "x:" + dir + "a.png;" + dir + "b.png");
  texture->setEdgeValue(E[1], "C:\\t.png");

  // A subgraph's own property with a root property's name.
  StringProperty *subLabel = g.a->getLocalProperty<StringProperty>("label");
  subLabel->setAllNodeValue("s");
  subLabel->setNodeValue(N[3], "z");

  root.setAttribute("name", std::string("golden"));
  root.setAttribute("n", 42);
  root.setAttribute("first", N[5]);
  root.setAttribute("link", E[6]);
  root.setAttribute("path", std::vector<node>{N[4], N[0], N[2]});
  root.setAttribute("cut", std::vector<edge>{E[4], E[1]});
  g.b->setAttribute("hub", N[1]);
  g.b->setAttribute("loops", std::vector<edge>{E[2]});
  return g;
}

} // namespace kvrbtest

#endif // KVRB_TESTS_GOLDENGRAPH_H
