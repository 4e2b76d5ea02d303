//===- kvrb/ValueText.h - text values to typed columns ----------*- C++ -*-===//
//
// Tables and edge lists give their values as text, one column an attribute.
// A column's type is given (Neo4j's "weight:double") or inferred from all
// its values: the narrowest of bool, int, long, double and string that takes
// every one. An empty text, or one of spaces and tabs alone that is not
// quoted, is no value at all, kept as presence (docs/identity.md), never as
// the type's zero.
//
// Inference: bool is true or false in any case; int and long are decimal
// integers of 32 and 64 bits; double is a decimal or exponent form, nan or
// inf(inity) in any case; anything else is a string, an integer too wide for
// long among them (so its digits are kept). Spaces and tabs around a number or a bool are left out. Mixed
// kinds widen: int and long to long, either with double to double, and bool
// with a number, or anything with a string, to string; a number then comes
// back as the text it had.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_VALUETEXT_H
#define KVRB_VALUETEXT_H

#include "PropertyInterface.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace valuetext {

bool parseBool(std::string_view text, bool &v);
bool parseInt(std::string_view text, int &v);
bool parseLong(std::string_view text, std::int64_t &v);
/// Also an integer of any width (a declared double); "nan", "inf", "-Infinity".
bool parseDouble(std::string_view text, double &v);

/// The shortest text that reads back as `v` and is inferred a double: a
/// ".0" where the shortest form reads as an integer ("2.0", "-0.0").
std::string realText(double v);
/// The same for a float (a coordinate), at a float's precision.
std::string realText(float v);
/// Appends realText(v) to `out`, with no string of its own.
void appendReal(std::string &out, double v);

/// The narrowest inferred kind that takes `text`, which is not empty.
kvr::PropertyKind kindOf(std::string_view text);
/// The narrowest inferred kind that takes every value of both.
kvr::PropertyKind wider(kvr::PropertyKind a, kvr::PropertyKind b);
/// Whether values of kind `k` are ever inferred (bool, int, long, double,
/// string); values of the others are only read as declared.
bool inferred(kvr::PropertyKind k);

} // namespace valuetext

/// One column's values, row by row, typed by a declaration or by what they
/// hold, until they go to a host property. Holds each value once, in its
/// typed form (a number's text only where it is not the number's own).
class ValueColumn {
public:
  /// A column whose values decide its kind.
  ValueColumn() = default;
  /// A column of kind `declared` for elements of `side` (a layout is a
  /// node's point or an edge's bends): a value that does not read as it is
  /// refused.
  ValueColumn(kvr::PropertyKind declared, identity::Side side)
      : kind_(declared), side_(side), declared_(true) {}

  /// Row `row` holds `text`; "" is no value, unless `quoted` (a CSV cell
  /// written "", an empty string). Rows come in ascending order, each once;
  /// rows skipped have no value. False, adding nothing, when the text does
  /// not read as the declared kind.
  bool add(std::size_t row, std::string_view text, bool quoted = false);
  /// The rows of `other`, a column of the same declaration, after this
  /// column's: row r of `other` becomes row `offset` + r. Precondition: no
  /// row of this column is at or beyond `offset`.
  void append(ValueColumn &&other, std::size_t offset);
  /// The kind: the declared one, else what the values so far need (string
  /// for a column without any).
  kvr::PropertyKind kind() const;
  /// Holds the values as kind `k`, which takes them all
  /// (valuetext::wider(kind(), k) == k). Precondition: not declared.
  void widen(kvr::PropertyKind k);
  /// Whether the kind is settled: declared, or given by a value (or by
  /// widen()).
  bool typed() const { return declared_ || any_; }
  /// Whether row `row` has a value.
  bool has(std::size_t row) const { return row < rows_ && (present_[row / 64] >> (row % 64) & 1) != 0; }
  /// How many rows were added or skipped.
  std::size_t rows() const { return rows_; }

  /// Gives the element ids[r] of `side` of `p` (a root property of kind())
  /// the value of row r, for every r < `n` that has one, and notes in
  /// `presence` which of the root's `count` elements of that side (ids 0 to
  /// count - 1, as a read builds them) have none.
  void store(kvr::PropertyInterface &p, identity::Side side, const unsigned int *ids, std::size_t n,
             std::size_t count, identity::PresenceRecord &presence) const;

private:
  void mark(std::size_t row);
  void noteText(std::size_t row, std::string_view text);
  std::string_view text(std::size_t row) const;
  /// The text of a number as it came: stashed where the number's own text
  /// differs.
  std::string numberText(std::size_t row, std::size_t &stashAt) const;
  void toStrings();

  // Invariants: present_ has a bit for each of rows_ rows. Bool, Int,
  // Long: ints_ holds a slot per row; Double: doubles_; String and the
  // kinds never inferred: ends_ holds each row's end in chars_. stash*
  // hold, rows ascending, the texts of numbers that are not the number's
  // own (inferred columns only).
  kvr::PropertyKind kind_ = kvr::PropertyKind::Bool;
  identity::Side side_ = identity::Side::Nodes;
  bool declared_ = false;
  bool any_ = false; // a value came (inferred columns start as bool)
  std::size_t rows_ = 0;
  std::vector<std::uint64_t> present_;
  std::vector<std::int64_t> ints_;
  std::vector<double> doubles_;
  std::string chars_;
  std::vector<std::uint64_t> ends_;
  std::vector<std::uint64_t> stashRows_, stashEnds_;
  std::string stashChars_;
};

/// Notes in `presence` that none of the root's `count` elements of `side`
/// has a value of `p` (a root property no column gave that side).
void noValues(const kvr::PropertyInterface &p, identity::Side side, std::size_t count,
              identity::PresenceRecord &presence);

} // namespace kvrb

#endif // KVRB_VALUETEXT_H
