//===- Shape.h - a table's delimiter and header, from its first lines -*- C++ -*-===//
#ifndef KVRB_CSV_SHAPE_H
#define KVRB_CSV_SHAPE_H

#include "Header.h"
#include "TableInput.h"

#include "kvrb/Csv.h"

#include <string>
#include <vector>

namespace kvrb {
namespace csv {

/// How a table is cut and what its columns are.
struct Shape {
  Dialect dialect;
  /// The first row names the columns.
  bool header = false;
  /// No row at all.
  bool empty = false;
  /// The first row's cells; every row has as many.
  std::size_t columns = 0;
  /// Each column's name (without a header: source, target, weight for a
  /// third of three, else column1, column2, ...), type and role.
  std::vector<ColumnHead> heads;
  /// The header's cells as they stand; empty without a header.
  std::vector<std::string> raw;
};

/// The shape of the table `in`, from its first 64 KB and the options: the
/// delimiter the lines agree on (tab, comma, semicolon, bar; else white
/// space), and a header where the first row names a role or a type, or has
/// text where the second has a number.
Shape findShape(TableInput &in, const CsvOptions &o, TableKind kind);

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_SHAPE_H
