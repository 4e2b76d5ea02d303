//===- ChainDocument.h - a chain of nested GraphML graphs -------*- C++ -*-===//
//
// The same document as bench/chain_graphml.py writes: the graph at depth d
// holds two nodes, a<d> and b<d>, and an edge a<d> -> b<d>, and b<d> holds
// the graph of depth d + 1, down to depth `depth` - 1. Each edge follows the
// node holding the deeper graph, so edges get ids from the deepest up: the
// edge of depth d is edge depth - 1 - d, node a<d> is node 2d.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_TOOLS_CHAINDOCUMENT_H
#define KVRB_TESTS_TOOLS_CHAINDOCUMENT_H

#include <string>

namespace kvrbtest {

inline std::string chainDocument(unsigned int depth) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
  for (unsigned int d = 0; d < depth; ++d) {
    const std::string n = std::to_string(d);
    doc += "<graph id=\"g" + n + "\" edgedefault=\"directed\"><node id=\"a" + n + "\"/><node id=\"b" + n + "\">\n";
  }
  for (unsigned int d = depth; d-- > 0;) {
    const std::string n = std::to_string(d);
    doc += "</node><edge source=\"a" + n + "\" target=\"b" + n + "\"/></graph>\n";
  }
  return doc + "</graphml>\n";
}

} // namespace kvrbtest

#endif // KVRB_TESTS_TOOLS_CHAINDOCUMENT_H
