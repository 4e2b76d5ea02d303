//===- kvrb/Csv.h - node and edge tables, CSV and TSV -----------*- C++ -*-===//
//
// A graph as tables: an edge table (a row an edge, its ends by node id), an
// optional node table (a row a node, its id and values), and, for a
// hierarchy, a subgraph table (a row a graph, its parent and attributes).
// docs/csv.md gives the mapping in full; in short:
//
// - the delimiter (comma, tab, semicolon, white space), the header and the
//   comment lines are found from the first lines, or given;
// - columns take their roles by name (source/target, src/dst, from/to,
//   Neo4j's :START_ID/:END_ID; id, name, label, Neo4j's :ID) or by option,
//   every other column is a root property, typed by its header
//   ("weight:double") or by its values (kvrb/ValueText.h); an empty cell is
//   no value;
// - node ids go through kvrb/NodeIds.h into kvrb.id; Gephi's columns (Label,
//   x, y, size, r g b, color, Type) also give the view properties;
// - the writer writes every root property as a typed column, and the
//   hierarchy as each element's innermost subgraphs in a column
//   "kvrb.subgraphs" beside the subgraph table.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CSV_H
#define KVRB_CSV_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"
#include "kvrb/Format.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kvrb {

/// How tables are read; every field has a "find it out" default.
struct CsvOptions {
  /// The delimiter: ',', '\t', ';', '|', or ' ' for runs of spaces and tabs;
  /// 0: found from the first lines.
  char delimiter = 0;
  /// Whether the first row names the columns: -1 found out, 0 no, 1 yes.
  int header = -1;
  /// Lines starting with one of these are comments.
  std::string comments = "#%";
  /// Columns given their roles by name; empty: by the usual names.
  std::string source, target, id;
  /// Node ids are the numbers 0 to n - 1 (or beyond, making the nodes
  /// between), used as the nodes' positions with no id table.
  bool denseIds = false;

  /// The options named in `settings` ("delimiter", "header", "comments",
  /// "source", "target", "id", "dense_ids"); throws kvr::InputError naming
  /// an unknown option or a value it does not take.
  static CsvOptions from(const std::vector<std::pair<std::string, std::string>> &settings);
};

/// The tables beside the edge table, in the order the registry's
/// companions give them.
enum class CsvTable : std::size_t { Nodes = 0, Subgraphs = 1 };

/// A fault in a table other than the edge table: the message names that
/// table's file.
class CsvTableError : public CompanionError {
public:
  CsvTableError(CsvTable table, const kvr::Where &where, const std::string &message)
      : CompanionError(static_cast<std::size_t>(table), where, message) {}
  CsvTable table() const { return static_cast<CsvTable>(companion()); }
};

/// Reads the edge table `edges` with the node table `nodes` and the
/// subgraph table `subgraphs` (each may be null). Throws kvr::FormatError
/// (CsvTableError for the other tables) for what the tables cannot mean,
/// kvr::InputError for a stream that fails; nothing is left behind.
std::unique_ptr<kvr::Graph> readCsv(std::istream &edges, std::istream *nodes, std::istream *subgraphs,
                                    const CsvOptions &options, const kvr::ReadOptions &limits = {});

/// Writes the hierarchy of `g` as the three tables, comma-separated with
/// `name:type` headers. Throws WriteError naming what the tables cannot
/// carry, before anything is written.
void writeCsv(std::ostream &edges, std::ostream &nodes, std::ostream &subgraphs, const kvr::Graph &g);

/// CSV and TSV in the format registry (kvrb/Formats.h).
extern const Format CSV_FORMAT;

} // namespace kvrb

#endif // KVRB_CSV_H
