//===- Subgraphs.h - the subgraph table and the elements' subgraphs -*- C++ -*-===//
//
// The subgraph table has a row a graph: its host id ("id"), its parent's
// ("parent", empty for the root and for a child of the root), and its
// attributes, a column each, typed as the header says ("name:long") or by
// the values. Each parent stands before its children. The node and edge
// tables name each element's innermost subgraphs in a column
// "kvrb.subgraphs" (ids apart by ';'); an element is in those and in every
// graph above them.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CSV_SUBGRAPHS_H
#define KVRB_CSV_SUBGRAPHS_H

#include "Shape.h"

#include "Graph.h"
#include "TypeRegistry.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvrb {
namespace csv {

/// The elements each subgraph names directly, by the subgraph's position in
/// its table: element rows, ascending.
class Memberships {
public:
  void add(std::size_t graph, unsigned int row) {
    if (graph >= rows_.size())
      rows_.resize(graph + 1);
    if (rows_[graph].empty() || rows_[graph].back() != row)
      rows_[graph].push_back(row);
  }
  /// For the budget: one element a membership.
  std::uint64_t cost() const;
  std::vector<std::vector<unsigned int>> &rows() { return rows_; }

private:
  std::vector<std::vector<unsigned int>> rows_;
};

class SubgraphTable {
public:
  struct Attribute {
    std::string name;
    kvr::AttributeKind kind;
    bool declared;
  };
  struct Row {
    unsigned int id;
    std::optional<std::size_t> parent; // position; none: the root's child, or the root
    std::vector<std::optional<std::string>> values; // an attribute each
  };

  /// The position of the graph with id `text`; false for none.
  bool position(std::string_view text, std::size_t &at) const;
  /// For the budget: one element a graph and an attribute.
  std::uint64_t cost() const;
  /// Makes the subgraphs under `root` with their attributes and members
  /// (rows of the node and edge tables, which are the root's ids).
  void build(kvr::Graph &root, Memberships &nodes, Memberships &edges) const;

  std::vector<Attribute> attributes;
  std::vector<Row> rows;
  std::unordered_map<unsigned int, std::size_t> byId;
};

/// Reads the subgraph table `in`; throws kvr::FormatError at a fault.
SubgraphTable readSubgraphTable(TableInput &in, const CsvOptions &o);

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_SUBGRAPHS_H
