//===- kvrb/GraphML.h - GraphML reading and writing -------------*- C++ -*-===//
//
// Reads a GraphML document into a new host graph hierarchy and writes a
// hierarchy back as GraphML. Both work as streams: the document is never
// held in memory as a whole. docs/graphml.md gives the mapping between the
// two in full; in short:
//
// - node and edge keys become typed properties of the root graph, graph keys
//   become attributes of the graph that carries the data;
// - a <graph> nested in a <node> becomes a subgraph of the graph holding that
//   node, and the node names it through the root's GraphProperty
//   "graphml.subgraph";
// - element ids, the edgedefault and which elements have data are kept as
//   every format keeps them (kvrb/Identity.h): the root's StringProperty
//   "kvrb.id", string attributes "kvrb.edgedefault", DataSet "kvrb.presence";
// - the writer writes a hierarchy whose subgraphs nest as GraphML's graphs
//   do (each held by a node of its parent, each element in one chain of
//   subgraphs) nested, each element in the innermost graph holding it; any
//   other hierarchy flat: every element of the root once, with the
//   subgraph tree in the graph data "kvrb.hierarchy" and each element's
//   innermost subgraphs in its data "kvrb.subgraphs", which the reader
//   turns back into the hierarchy.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_H
#define KVRB_GRAPHML_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kvrb {

/// A document that cannot be read, or a graph that cannot be written as
/// GraphML. For reading, what() reads "line L, column C: message", except
/// for an input stream that fails before its end: "the input could not be
/// read", without a place.
class GraphMLError : public kvr::FormatError {
public:
  GraphMLError(std::int64_t line, std::int64_t column, const std::string &message)
      : kvr::FormatError(kvr::Where::atLine(line, column), message) {}
  /// A writing error: no position.
  explicit GraphMLError(const std::string &message) : kvr::FormatError(kvr::Where(), message) {}
  /// 1-based; 0 for a writing error.
  std::int64_t line() const { return where().kind() == kvr::Where::Kind::LineColumn ? where().line() : 0; }
  std::int64_t column() const { return where().kind() == kvr::Where::Kind::LineColumn ? where().column() : 0; }
};

/// Reads one GraphML document from `in`. Throws GraphMLError for a document
/// that is not well-formed or that uses what the mapping cannot carry
/// (hyperedges, nested ports, undeclared keys, duplicate node ids, dangling
/// edge ends), or that would make more than the element budget of
/// `options` allows for the bytes before what costs it (a node, an edge and a graph
/// one each; a nested graph's members what the host holds for them, one per
/// run of ids it keeps alone, or per member where it holds them one by one;
/// a membership given by data one, and once the subgraph tree is read each
/// graph what the host holds for them, the same way; values as their
/// property's store holds them).
/// Nothing outside the document is ever read.
std::unique_ptr<kvr::Graph> readGraphML(std::istream &in, const kvr::ReadOptions &options = {});

/// Writes the hierarchy of `g` (any graph of it) to `os` and flushes it.
/// Throws GraphMLError for a name or value that XML cannot carry, and
/// "the document could not be written" as soon as `os` fails; what was
/// written by then stays in the stream.
void writeGraphML(std::ostream &os, const kvr::Graph &g);

/// GraphML in the format registry (kvrb/Formats.h).
extern const Format GRAPHML_FORMAT;

/// Why `doc` is not a well-formed XML document with namespaces ("line L,
/// column C: ..." in expat's words); empty when it is one. The check of what
/// the writer makes, for tests and fuzzing.
std::string xmlFault(std::string_view doc);

} // namespace kvrb

#endif // KVRB_GRAPHML_H
