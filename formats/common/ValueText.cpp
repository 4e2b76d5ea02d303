//===- ValueText.cpp - text values to typed columns -----------------------===//
#include "kvrb/ValueText.h"

#include "Properties.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kvrb {
namespace valuetext {
namespace {

using kvr::PropertyKind;

// Strips spaces and tabs alone: a line break stays, and a text of nothing but blanks comes back
// empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// `lower` must be lowercase letters. Setting bit 0x20 turns 'T' (0x54) into 't' (0x74), and no
// other byte gives 't', so the match is exact and needs no locale.
bool equalsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size())
    return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != lower[i])
      return false;
  return true;
}

/// A number's text without the spaces around it and a plus sign before it.
std::string_view withoutSign(std::string_view text) {
  std::string_view s = trimmed(text);
  // from_chars takes no leading plus, so "+5" loses it here. In "+-5" the plus stays, so that the
  // text is refused and not read as -5; a lone "+" stays and is refused too.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-')
    s.remove_prefix(1);
  return s;
}

} // namespace

// Case and blanks around the word do not matter: " True" reads as true. "1" or "yes" is refused,
// and v is then left as it was.
bool parseBool(std::string_view text, bool &v) {
  const std::string_view s = trimmed(text);
  if (equalsLower(s, "true"))
    v = true;
  else if (equalsLower(s, "false"))
    v = false;
  else
    return false;
  return true;
}

// The whole trimmed text must be one decimal integer that fits 64 bits. "12.5" stops at the point
// and is refused, but v may hold 12 by then, so it means nothing after a false.
bool parseLong(std::string_view text, std::int64_t &v) {
  const std::string_view s = withoutSign(text);
  const char *end = s.data() + s.size();
  const std::from_chars_result r = std::from_chars(s.data(), end, v);
  return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

// Read in 64 bits first, so that "3000000000" is seen to be out of range and not cut down; v is
// written on success alone.
bool parseInt(std::string_view text, int &v) {
  std::int64_t l = 0;
  if (!parseLong(text, l) || l < std::numeric_limits<int>::min() || l > std::numeric_limits<int>::max())
    return false;
  v = static_cast<int>(l);
  return true;
}

// Like parseLong, it must use up the whole text. A number past the range of a double, such as
// "1e999", is refused, while "nan" and "inf" are read.
bool parseDouble(std::string_view text, double &v) {
  const std::string_view s = withoutSign(text);
  const char *end = s.data() + s.size();
  const fast_float::from_chars_result r = fast_float::from_chars(s.data(), end, v);
  return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

namespace {
template <typename F> void appendShortest(std::string &out, F v) {
  char buf[40];
  // Without a precision, to_chars writes the fewest digits that read back as the same value, at
  // most 24 characters for a double, so the buffer has room.
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  out += s;
  // 3.0 comes out as "3" and gets ".0", so that it still reads as a real number. "1e+22" shows
  // that already, and "inf" and "nan" must stay as they are.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string_view::npos)
    out += ".0";
}

template <typename F> std::string shortestReal(F v) {
  std::string s;
  appendShortest(s, v);
  return s;
}
} // namespace

std::string realText(double v) { return shortestReal(v); }
// A float needs its own overload: 0.1f gives "0.1", but turned into a double first it would give
// "0.10000000149011612".
std::string realText(float v) { return shortestReal(v); }
void appendReal(std::string &out, double v) { appendShortest(out, v); }

namespace {

/// An integer's digits: one too wide for long stays text, as pandas keeps
/// it, so that no digit is lost.
bool integerText(std::string_view text) {
  std::string_view s = withoutSign(text);
  if (!s.empty() && s[0] == '-')
    s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

/// A value read once for inference: its kind, and the number where it is one.
struct Reading {
  PropertyKind kind;
  std::int64_t i = 0;
  double d = 0;
};

// The order of the attempts decides the kind, since an integer's text would read as a double too:
// "5" is Int, "3000000000" Long, "true" Bool, "5.0" Double, and what none of them reads is String.
Reading read(std::string_view text) {
  Reading r{PropertyKind::String};
  bool b = false;
  if (parseLong(text, r.i)) {
    r.kind = r.i >= std::numeric_limits<int>::min() && r.i <= std::numeric_limits<int>::max() ? PropertyKind::Int
                                                                                              : PropertyKind::Long;
    // The double is filled in for an integer too, as add may have to put it into a column that is
    // already Double.
    r.d = static_cast<double>(r.i);
  } else if (parseBool(text, b)) {
    r.kind = PropertyKind::Bool;
    r.i = b;
  } else if (parseDouble(text, r.d) && !integerText(text)) {
    // "5.0" and "1e3" end here. "12345678901234567890" overflows parseLong and would read as a
    // double, but integerText keeps it out, so it stays String.
    r.kind = PropertyKind::Double;
  }
  return r;
}

bool integral(PropertyKind k) { return k == PropertyKind::Int || k == PropertyKind::Long; }

} // namespace

PropertyKind kindOf(std::string_view text) {
  assert(!text.empty() && "an empty text is no value");
  return read(text).kind;
}

// The order of the arguments does not matter. Int with Long gives Long, either of them with Double
// gives Double, and Bool with another kind gives String: "true" and "1" in one column make it
// text.
PropertyKind wider(PropertyKind a, PropertyKind b) {
  assert(inferred(a) && inferred(b) && "kinds that text infers");
  if (a == b)
    return a;
  if (integral(a) && integral(b))
    return PropertyKind::Long;
  if ((integral(a) || a == PropertyKind::Double) && (integral(b) || b == PropertyKind::Double))
    return PropertyKind::Double;
  return PropertyKind::String;
}

// These are the kinds that read can give; wider asserts that both of its kinds are among them.
bool inferred(PropertyKind k) {
  return k == PropertyKind::Bool || integral(k) || k == PropertyKind::Double || k == PropertyKind::String;
}

} // namespace valuetext

namespace {

using kvr::PropertyKind;

/// The host's own text of a number: what a number comes back as unless its
/// text was another.
std::string ownText(PropertyKind k, std::int64_t i, double d) {
  char buf[64];
  std::to_chars_result r{};
  if (k == PropertyKind::Bool)
    return i != 0 ? "true" : "false";
  // Unlike realText, this adds no ".0": 7.0 gives "7", so a cell "7.0" differs from it and add
  // keeps its text.
  if (k == PropertyKind::Double)
    r = std::to_chars(buf, buf + sizeof buf, d);
  else
    r = std::to_chars(buf, buf + sizeof buf, i);
  return std::string(buf, r.ptr);
}

// Bool is kept as 0 or 1 in the same 64-bit slots as Int and Long.
bool holdsInts(PropertyKind k) { return k == PropertyKind::Bool || k == PropertyKind::Int || k == PropertyKind::Long; }

} // namespace

// One bit a row, 64 to a word: row 70 is bit 6 of word 1. present_ must have been sized for the
// row before.
void ValueColumn::mark(std::size_t row) { present_[row / 64] |= std::uint64_t(1) << (row % 64); }

// A column with neither a declaration nor a value counts as String, whatever kind_ holds.
kvr::PropertyKind ValueColumn::kind() const { return declared_ || any_ ? kind_ : PropertyKind::String; }

// A row's text begins where the row before it ends: with ends 3, 3, 8, row 1 is empty and row 2
// has characters 3 to 7. A row without a value is empty too, so has() must tell the two apart.
std::string_view ValueColumn::text(std::size_t row) const {
  const std::uint64_t begin = row == 0 ? 0 : ends_[row - 1];
  return std::string_view(chars_).substr(begin, ends_[row] - begin);
}

// Rows must be noted in ascending order, since numberText looks through the stash in one
// direction.
void ValueColumn::noteText(std::size_t row, std::string_view text) {
  stashRows_.push_back(row);
  stashChars_.append(text);
  stashEnds_.push_back(stashChars_.size());
}

// stashAt is a cursor that the caller starts at 0 and hands back for ascending rows, so a walk
// over the column passes the stash once. Asking for a lower row later could miss its stashed text.
std::string ValueColumn::numberText(std::size_t row, std::size_t &stashAt) const {
  while (stashAt < stashRows_.size() && stashRows_[stashAt] < row)
    ++stashAt;
  if (stashAt < stashRows_.size() && stashRows_[stashAt] == row) {
    const std::uint64_t begin = stashAt == 0 ? 0 : stashEnds_[stashAt - 1];
    return stashChars_.substr(begin, stashEnds_[stashAt] - begin);
  }
  return kind_ == PropertyKind::Double ? ownText(kind_, 0, doubles_[row]) : ownText(kind_, ints_[row], 0);
}

// False means that a declared kind could not read the text, and the column is then as it was
// before the call. An undeclared column widens instead and takes the text.
bool ValueColumn::add(std::size_t row, std::string_view text, bool quoted) {
  assert(row >= rows_ && "rows come in ascending order, each once");
  // Rows skipped have no value; their slots keep the type's zero.
  const std::size_t before = rows_;
  rows_ = row + 1;
  present_.resize((rows_ + 63) / 64);
  auto makeRoom = [&] {
    if (holdsInts(kind_))
      ints_.resize(rows_);
    else if (kind_ == PropertyKind::Double)
      doubles_.resize(rows_);
    else
      ends_.resize(rows_, chars_.size());
  };
  makeRoom();
  // A blank cell, as spreadsheets leave them, is no value too; a value of
  // spaces is quoted.
  if (!quoted && valuetext::trimmed(text).empty())
    return true;
  // Takes back the growth above. The row's bit and chars_ are written after a text is accepted, so
  // sizes are all there is to undo.
  auto refuse = [&] {
    rows_ = before;
    present_.resize((rows_ + 63) / 64);
    if (holdsInts(kind_))
      ints_.resize(rows_);
    else if (kind_ == PropertyKind::Double)
      doubles_.resize(rows_);
    else
      ends_.resize(rows_);
    return false;
  };
  if (declared_) {
    bool b = false;
    int n = 0;
    switch (kind_) {
    case PropertyKind::Bool:
      if (!valuetext::parseBool(text, b))
        return refuse();
      ints_[row] = b;
      break;
    case PropertyKind::Int:
      if (!valuetext::parseInt(text, n))
        return refuse();
      ints_[row] = n;
      break;
    case PropertyKind::Long:
      // Parsed straight into the slot; a failed read may leave part of a number there, but refuse
      // drops the slot.
      if (!valuetext::parseLong(text, ints_[row]))
        return refuse();
      break;
    case PropertyKind::Double:
      if (!valuetext::parseDouble(text, doubles_[row]))
        return refuse();
      break;
    default: {
      // The other kinds, String among them, are tried with the node or edge form that side_
      // selects. The value is thrown away: the text is what is kept, and store reads it again.
      const bool fits = kvr::visitProperty(kind_, [&](auto tag) {
        typedef decltype(tag) Tag;
        const std::string s(text);
        if constexpr (Tag::kind == PropertyKind::Graph)
          return false; // a graph is named by the hierarchy, not by text
        else if (side_ == identity::Side::Nodes) {
          typename Tag::NodeValue v{};
          return Tag::NodeForm::fromString(v, s);
        }
        else {
          typename Tag::EdgeValue v{};
          return Tag::EdgeForm::fromString(v, s);
        }
      });
      if (!fits)
        return refuse();
      chars_.append(text);
      ends_[row] = chars_.size();
    }
    }
    mark(row);
    return true;
  }
  const valuetext::Reading r = valuetext::read(text);
  const PropertyKind k = any_ ? valuetext::wider(kind_, r.kind) : r.kind;
  if (!any_) {
    // The first value settles the kind. makeRoom looks at kind_ when it is called, so kind_ is set
    // first, and empty rows before this one get slots of the new kind.
    kind_ = k;
    ends_.clear();
    ints_.clear();
    doubles_.clear();
    makeRoom();
    any_ = true;
  } else if (k != kind_) {
    // rows_ counts this row already but its bit is not set, so widening leaves it an empty slot.
    // Marked sooner, it would be converted as a value before one was stored.
    widen(k);
  }
  mark(row);
  if (kind_ == PropertyKind::String) {
    chars_.append(text);
    ends_[row] = chars_.size();
    return true;
  }
  if (kind_ == PropertyKind::Double)
    doubles_[row] = r.d;
  else
    ints_[row] = r.i;
  // "007" in an Int column is stored as 7, whose own text is "7", so "007" is stashed and comes
  // back whole if the column later turns to String.
  if (ownText(kind_, r.i, r.d) != text)
    noteText(row, text);
  return true;
}

// Leaves kind_ to the caller: numberText needs the old kind during the loop, so widen sets the new
// one afterwards.
void ValueColumn::toStrings() {
  std::string chars;
  std::vector<std::uint64_t> ends(rows_);
  std::size_t stashAt = 0;
  for (std::size_t r = 0; r < rows_; ++r) {
    if (has(r))
      chars += numberText(r, stashAt);
    // A row without a value repeats the end before it, which makes its text empty.
    ends[r] = chars.size();
  }
  chars_ = std::move(chars);
  ends_ = std::move(ends);
  ints_ = {};
  doubles_ = {};
  stashRows_ = {};
  stashEnds_ = {};
  stashChars_ = {};
}

void ValueColumn::widen(kvr::PropertyKind k) {
  assert(!declared_ && "a declared kind stays");
  // With no value yet there is nothing to convert, just empty slots to lay out. any_ is set all
  // the same, so that kind() reports k; append uses this to give both columns one layout.
  if (!any_) {
    kind_ = k;
    ints_.clear();
    doubles_.clear();
    ends_.clear();
    if (holdsInts(k))
      ints_.resize(rows_);
    else if (k == PropertyKind::Double)
      doubles_.resize(rows_);
    else
      ends_.resize(rows_, 0);
    any_ = true;
    return;
  }
  assert(valuetext::wider(kind_, k) == k && "widening takes every value");
  if (k == kind_)
    return;
  if (k == PropertyKind::String) {
    toStrings();
  } else if (k == PropertyKind::Double) {
    // Integers become doubles; a text that a double would not give back is
    // stashed.
    std::vector<double> doubles(rows_);
    std::vector<std::uint64_t> rows, ends;
    std::string chars;
    std::size_t stashAt = 0;
    for (std::size_t r = 0; r < rows_; ++r) {
      if (!has(r))
        continue;
      doubles[r] = static_cast<double>(ints_[r]);
      const std::string t = numberText(r, stashAt);
      // 100000 as a double has the own text "1e+05", and 9007199254740993 rounds to a double
      // ending in 2; both differ from their text and go to the new stash. numberText still reads
      // the old stash here, so that is replaced after the loop.
      if (ownText(PropertyKind::Double, 0, doubles[r]) != t) {
        rows.push_back(r);
        chars += t;
        ends.push_back(chars.size());
      }
    }
    doubles_ = std::move(doubles);
    ints_ = {};
    stashRows_ = std::move(rows);
    stashEnds_ = std::move(ends);
    stashChars_ = std::move(chars);
  }
  // Int to Long: the slots already hold 64 bits.
  kind_ = k;
}

// Row r of the other column becomes row offset + r here, and rows between the two have no value.
// Undeclared columns are first widened to one kind, so that their slots can be joined as they are.
void ValueColumn::append(ValueColumn &&other, std::size_t offset) {
  assert(declared_ == other.declared_ && (!declared_ || kind_ == other.kind_) && "columns of one declaration");
  assert(rows_ <= offset && "the other column's rows come after this one's");
  if (!declared_) {
    if (other.any_ && any_) {
      const PropertyKind k = valuetext::wider(kind_, other.kind_);
      widen(k);
      other.widen(k);
    } else if (other.any_) {
      widen(other.kind_);
    } else if (any_) {
      other.widen(kind_);
    }
  }
  // Pad to the offset, then take the other's rows.
  if (holdsInts(kind_))
    ints_.resize(offset);
  else if (kind_ == PropertyKind::Double)
    doubles_.resize(offset);
  else
    ends_.resize(offset, chars_.size());
  rows_ = offset + other.rows_;
  present_.resize((rows_ + 63) / 64);
  // The other's bits a word at a time, shifted to the offset.
  const unsigned shift = offset % 64;
  for (std::size_t w = 0; w < other.present_.size(); ++w) {
    std::uint64_t bits = other.present_[w];
    // The last word may be used in part: 70 rows leave 6 bits in word 1. Bits past the rows are
    // cleared, so that they cannot mark rows that do not exist.
    if (w * 64 + 64 > other.rows_)
      bits &= (std::uint64_t(1) << (other.rows_ - w * 64)) - 1;
    if (bits == 0)
      continue;
    const std::size_t at = offset / 64 + w;
    // With offset 70 the shift is 6: row 60 of the other column leaves this word and lands as bit
    // 2 of the next, which is row 130. A shift of 0 must skip that second step, since shifting 64
    // bits by 64 is undefined.
    present_[at] |= bits << shift;
    if (shift != 0 && at + 1 < present_.size())
      present_[at + 1] |= bits >> (64 - shift);
  }
  if (holdsInts(kind_)) {
    ints_.insert(ints_.end(), other.ints_.begin(), other.ints_.end());
  } else if (kind_ == PropertyKind::Double) {
    doubles_.insert(doubles_.end(), other.doubles_.begin(), other.doubles_.end());
  } else {
    // The other's ends count from its own first character: with 10 characters here, its end 4
    // becomes 14.
    const std::uint64_t base = chars_.size();
    chars_ += other.chars_;
    for (std::uint64_t e : other.ends_)
      ends_.push_back(base + e);
  }
  // The stash moves in the same way. Its rows come after this column's, so the joined list stays
  // ascending, as numberText needs.
  const std::uint64_t base = stashChars_.size();
  stashChars_ += other.stashChars_;
  for (std::size_t i = 0; i < other.stashRows_.size(); ++i) {
    stashRows_.push_back(offset + other.stashRows_[i]);
    stashEnds_.push_back(base + other.stashEnds_[i]);
  }
  any_ = any_ || other.any_;
  other = ValueColumn();
}

// Writes row r to element ids[r], then records which of the ids below count got no value. An id
// whose row has a value must be below count, as it indexes `has`.
void ValueColumn::store(kvr::PropertyInterface &p, identity::Side side, const unsigned int *ids, std::size_t n,
                        std::size_t count, identity::PresenceRecord &presence) const {
  assert(kvr::findPropertyType(p.getPropertyTypeName()) != nullptr &&
         kvr::findPropertyType(p.getPropertyTypeName())->kind == kind() && "a property of the column's kind");
  const PropertyKind k = kind();
  std::vector<bool> has(count);
  kvr::visitProperty(p, k, [&](auto tag, auto &typed) {
    typedef decltype(tag) Tag;
    constexpr PropertyKind K = Tag::kind;
    auto value = [&](auto form, std::size_t r) {
      typedef decltype(form) Form;
      // Node and edge forms may hold different types, so the form passed in picks the type. The
      // branches are `if constexpr` because an assignment meant for one kind need not compile for
      // another.
      typename Form::RealType v{};
      if constexpr (K == PropertyKind::Bool)
        v = ints_[r] != 0;
      else if constexpr (K == PropertyKind::Int)
        v = static_cast<int>(ints_[r]);
      else if constexpr (K == PropertyKind::Long)
        v = ints_[r];
      else if constexpr (K == PropertyKind::Double)
        v = doubles_[r];
      else if constexpr (K == PropertyKind::String)
        v = std::string(text(r));
      else if constexpr (K != PropertyKind::Graph) {
        const bool read = Form::fromString(v, std::string(text(r)));
        assert(read && "only values that read as the kind were added");
        (void)read;
      }
      return v;
    };
    if (side == identity::Side::Nodes)
      typed.reserveNodeValues(static_cast<std::uint32_t>(n));
    else
      typed.reserveEdgeValues(static_cast<std::uint32_t>(n));
    // n may be larger than rows_ when the last rows were never added; they count as having no
    // value.
    for (std::size_t r = 0; r < n && r < rows_; ++r) {
      if (!this->has(r))
        continue;
      assert(ids[r] < count && "the element is one of the root's");
      has[ids[r]] = true;
      if (side == identity::Side::Nodes)
        typed.setNodeValue(kvr::node(ids[r]), value(typename Tag::NodeForm(), r));
      else
        typed.setEdgeValue(kvr::edge(ids[r]), value(typename Tag::EdgeForm(), r));
    }
  });
  identity::Presence lacking;
  // With count 5 and no value for ids 1 and 3, the record is AllBut with 1 and 3 listed. If no id
  // lacks a value nothing is recorded, and if they all do noValues takes over.
  for (std::size_t id = 0; id < count; ++id)
    if (!has[id])
      lacking.listed.push_back(static_cast<unsigned int>(id));
  if (lacking.listed.empty())
    return;
  if (lacking.listed.size() == count)
    return noValues(p, side, count, presence);
  lacking.form = identity::Presence::Form::AllBut;
  presence.set(p.getName(), side, lacking);
}

// An empty list in the DefaultsListed form says that no element has a value of its own. Without
// elements there is nothing to record.
void noValues(const kvr::PropertyInterface &p, identity::Side side, std::size_t count,
              identity::PresenceRecord &presence) {
  if (count == 0)
    return;
  identity::Presence none;
  none.form = identity::Presence::Form::DefaultsListed;
  presence.set(p.getName(), side, none);
}

} // namespace kvrb
