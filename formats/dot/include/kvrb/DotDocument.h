//===- kvrb/DotDocument.h - what a DOT document says, before a graph is built -*- C++ -*-===//
//
// The DOT reader parses a document into a Document first and then builds the
// host graph from it, so that what the parser understood can be held against
// Graphviz's own reading (libcgraph) in the tests and the fuzz target. The
// Document follows libcgraph's model: each attribute is declared for one kind
// of object with a default; an element takes the defaults in force where and
// when it is made, and the values its statements give it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_DOTDOCUMENT_H
#define KVRB_DOTDOCUMENT_H

#include "ReadOptions.h"
#include "kvrb/NodeIds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvrb {
namespace dot {

enum Kind : unsigned { GRAPH = 0, NODE = 1, EDGE = 2 };

/// A value of attribute `attribute` for element `element`.
struct Value {
  std::uint32_t element;
  std::uint32_t attribute;
  std::string text;
};

/// A cluster or a named subgraph; anonymous subgraphs are syntax only.
struct Subgraph {
  /// 0 for the root, else 1 + the index of the parent among subgraphs (which
  /// comes before this one).
  std::uint32_t parent = 0;
  std::string name;
  /// Members in the order they were first named here (nodes) or made or
  /// named here (edges, a few twice); a member of a nested subgraph is one
  /// here too.
  std::vector<std::uint32_t> nodes, edges;
  /// Graph attributes set in it, in order; a later one wins.
  std::vector<std::pair<std::uint32_t, std::string>> values;
};

struct Document {
  bool strict = false;
  bool directed = false;
  bool named = false;
  std::string name;

  /// Attribute names per kind, in the order they were declared.
  std::vector<std::string> attributes[3];
  /// Per kind: each attribute's default at the end of the document, the
  /// property's default in the host.
  std::vector<std::string> defaults[3];

  /// Node names, in the order they were made, and each name's node (its
  /// index) by its text: an HTML name's without its brackets.
  std::vector<std::string> nodeNames;
  NodeIds nodeIds;
  /// Some node names are HTML strings.
  bool htmlNames = false;
  /// Edge ends (node indexes), in the order the edges were made.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  /// Edges made with a key (their name in libcgraph), in the order made.
  std::vector<std::pair<std::uint32_t, std::string>> edgeKeys;

  /// Per element kind (NODE, EDGE): the defaults in force when elements
  /// were made (an attribute past a snapshot's end had ""), which snapshot
  /// each element took, and the values statements gave, in order.
  std::vector<std::vector<std::string>> snapshots[3];
  std::vector<std::uint32_t> snapshotOf[3];
  std::vector<Value> values[3];

  /// The root's graph attribute values, in order; a later one wins.
  std::vector<std::pair<std::uint32_t, std::string>> rootValues;
  std::vector<Subgraph> subgraphs;

  /// The deepest nesting of braces.
  std::size_t depth = 0;

  std::size_t count(Kind k) const { return k == NODE ? nodeNames.size() : edges.size(); }
  /// Every element's value of attribute `a` of kind `k` (NODE or EDGE).
  std::vector<std::string_view> effective(Kind k, std::uint32_t a) const;
};

/// Parses a whole document (without its byte order mark). Throws
/// kvr::FormatError at the line and column of the fault, and when what it
/// makes would exceed `budget` (charged as it goes).
Document parse(std::string_view text, kvr::ReadBudget &budget);

/// Whether `head` starts a DOT document: past space and comments,
/// `strict` (optional), then `graph` or `digraph`.
bool startsLikeDot(std::string_view head);

} // namespace dot
} // namespace kvrb

#endif // KVRB_DOTDOCUMENT_H
