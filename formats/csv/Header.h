//===- Header.h - what a table's first rows say of it -----------*- C++ -*-===//
//
// The delimiter and whether the first row is a header are found from the
// first lines; each header cell is a name and, after its last ':', a type
// (Neo4j's import form: "weight:double", "id:ID", ":START_ID(Person)").
// The names that give a column its role are here too, and the names our
// writer gives, so that reading and writing cannot disagree.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CSV_HEADER_H
#define KVRB_CSV_HEADER_H

#include "TypeRegistry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace csv {

/// What a header cell gives its column besides a property's type.
enum class Role {
  None,
  Id,      // Neo4j :ID, or by name
  Source,  // :START_ID
  Target,  // :END_ID
  Ignored, // :IGNORE
};

struct ColumnHead {
  std::string name;
  /// The declared type, where the header gives one the host has.
  std::optional<kvr::PropertyKind> type;
  /// Given by the header's type (":ID", ":START_ID").
  Role role = Role::None;
};

/// A header cell: "name", "name:type"; a ':' before no type the host or
/// Neo4j knows is part of the name.
ColumnHead parseHead(std::string_view cell);

/// The type written after a column's name for a property of kind `k`.
const char *typeWord(kvr::PropertyKind k);

/// The column the writer gives each element's innermost subgraphs, and
/// the subgraph table's parent column.
constexpr const char *SUBGRAPHS_COLUMN = "kvrb.subgraphs";
constexpr const char *PARENT_COLUMN = "parent";
/// Parts the subgraph ids of SUBGRAPHS_COLUMN.
constexpr char LIST_SEPARATOR = ';';

/// Which role a column of this name takes in an edge table (Source,
/// Target, Id for the edges' own ids) or a node table (Id), by the usual
/// names in any case; None for none. `rank` says how strong the name is
/// (id before name before label).
/// The name of the unnamed column at `index` (from 0): "column1", ...
std::string unnamedColumn(std::size_t index);

Role edgeRoleOf(std::string_view name);
Role nodeRoleOf(std::string_view name, int &rank);

enum class TableKind { Edges, Nodes, Subgraphs };

/// The name a header gives a host property (a graph attribute, for the
/// subgraph table) named `hostName` so that it is read back as that: the
/// user's name (kvrb/Identity.h), with "user:" kept in front of one that
/// would take a role or be taken for ours.
std::string columnName(std::string_view hostName, TableKind table);
/// The host name of a column named `name`: columnName undone.
std::string propertyName(std::string_view name, TableKind table);

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_HEADER_H
