//===- SmallFile.h - one small file with something of every section -*- C++ -*-===//
//
// A complete file of a few hundred bytes: loops, a nested subgraph whose
// ranges run out of order, properties on the root and on subgraphs
// (a fixed-size type, strings with awkward bytes, both view path properties,
// a graph property), and attributes of the node, edge, vector and nested set
// kinds. The content tests check what it reads into; the prefix and bit flip
// tests use it because it reaches every branch of the reader cheaply.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_READER_SMALLFILE_H
#define KVRB_TESTS_READER_SMALLFILE_H

#include "FileBuilder.h"

#include "DataSet.h"
#include "Handles.h"
#include "Types.h"

#include <string>
#include <vector>

namespace kvrbtest {

// Graph ids in the small file: the root, subgraph 4 under it, 9 under 4.
constexpr std::uint32_t SMALL_SG = 4;
constexpr std::uint32_t SMALL_INNER = 9;

inline std::string smallFile() {
  using namespace kvr;
  FileBuilder b;
  // 5 nodes, 4 edges; edge 3 is a loop; node 4 has no edge.
  b.header(5, 4).edge(0, 1).edge(1, 2).edge(2, 0).edge(3, 3);
  // Subgraph 4 yields its nodes as 2, 3, 0 and its edges as 3, 2.
  b.u32(2).subgraph(SMALL_SG, 0, {{2, 3}, {0, 0}}, {{3, 3}, {2, 2}});
  b.subgraph(SMALL_INNER, SMALL_SG, {{3, 3}}, {{3, 3}});

  b.u32(5);
  b.property("weight", 0, "int")
      .with([](std::ostream &os) { IntegerType::writeb(os, 7); })
      .with([](std::ostream &os) { IntegerType::writeb(os, -1); });
  b.u32(2).u32(1).with([](std::ostream &os) { IntegerType::writeb(os, 42); });
  b.u32(4).with([](std::ostream &os) { IntegerType::writeb(os, 5); });
  b.u32(1).u32(0).with([](std::ostream &os) { IntegerType::writeb(os, 3); });

  b.property("label", SMALL_SG, "string").str("a").str("b");
  b.u32(1).u32(2).str(std::string("x\0y\"\\", 5));
  b.u32(0);

  // The defaults in the length-prefixed form, the values quoted; only the
  // first marker of a value stands for the bitmap directory.
  b.property("viewTexture", 0, "string").str("KavroBitmapDir/wood.png").str("plain");
  b.u32(1).u32(0).quoted("KavroBitmapDir/KavroBitmapDir/a.png");
  b.u32(1).u32(1).quoted("t:KavroBitmapDir/b.png");

  b.property("meta", SMALL_INNER, "graph").u32(INVALID_ID).u32(0);
  b.u32(1).u32(3).u32(SMALL_SG);
  b.u32(1).u32(3).u32(2).u32(0).u32(2);

  // A view path property of another type holds the text of its values.
  b.property("viewFont", SMALL_SG, "int").str("3").str("4");
  b.u32(1).u32(2).quoted("12");
  b.u32(1).u32(3).quoted("-8");

  DataSet inner;
  inner.set("e", edge(1));
  DataSet root;
  root.set("name", std::string("g"));
  root.set("focus", node(4));
  root.set("path", std::vector<edge>{edge(0), edge(3)});
  root.set("none", node());
  root.set("inner", inner);
  DataSet innermost;
  innermost.set("n", std::vector<node>{node(3)});
  b.attributes(0, root).attributes(SMALL_SG).attributes(SMALL_INNER, innermost);
  return b.bytes();
}

} // namespace kvrbtest

#endif // KVRB_TESTS_READER_SMALLFILE_H
