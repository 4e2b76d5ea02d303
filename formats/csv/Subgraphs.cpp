//===- Subgraphs.cpp - the subgraph table and the elements' subgraphs -----===//
#include "Subgraphs.h"

#include "kvrb/Identity.h"
#include "kvrb/ValueText.h"

#include "IdRuns.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace kvrb {
namespace csv {
namespace {

using kvr::AttributeKind;

/// An attribute column's declared kind: the host's attribute kinds that a
/// cell's text gives, and Neo4j's words.
std::optional<AttributeKind> attributeKindOf(std::string_view word) {
  // Neo4j's spelling is handled first and the rest is left to the host's names. Kinds that
  // setAttribute has no parser for give nullopt, and the caller then tries the property type of
  // the header.
  if (word == "boolean")
    return AttributeKind::Bool;
  const AttributeKind k = kvr::attributeKindFromName(word);
  switch (k) {
  case AttributeKind::Bool:
  case AttributeKind::Int:
  case AttributeKind::UnsignedInt:
  case AttributeKind::Long:
  case AttributeKind::Double:
  case AttributeKind::Float:
  case AttributeKind::String:
    return k;
  default:
    return std::nullopt;
  }
}

// Kinds without a scalar counterpart here, vectors among them, become String, so their cells are
// kept as text.
AttributeKind fromProperty(kvr::PropertyKind k) {
  switch (k) {
  case kvr::PropertyKind::Bool:
    return AttributeKind::Bool;
  case kvr::PropertyKind::Int:
    return AttributeKind::Int;
  case kvr::PropertyKind::Long:
    return AttributeKind::Long;
  case kvr::PropertyKind::Double:
    return AttributeKind::Double;
  default:
    return AttributeKind::String;
  }
}

/// Sets `name` in `g` to `text` read as `k`; false when it does not read.
bool setAttribute(kvr::DataSet &g, const std::string &name, AttributeKind k, const std::string &text) {
  bool b = false;
  std::int64_t l = 0;
  double d = 0;
  switch (k) {
  case AttributeKind::Bool:
    if (!valuetext::parseBool(text, b))
      return false;
    g.set(name, b);
    return true;
  case AttributeKind::Int:
    // Parsed as 64 bits and then checked against the range, so that the cast cannot change the
    // value: 3000000000 is refused for Int but fits UnsignedInt.
    if (!valuetext::parseLong(text, l) || l < std::numeric_limits<int>::min() || l > std::numeric_limits<int>::max())
      return false;
    g.set(name, static_cast<int>(l));
    return true;
  case AttributeKind::UnsignedInt:
    if (!valuetext::parseLong(text, l) || l < 0 || l > std::numeric_limits<unsigned int>::max())
      return false;
    g.set(name, static_cast<unsigned int>(l));
    return true;
  case AttributeKind::Long:
    if (!valuetext::parseLong(text, l))
      return false;
    g.set(name, static_cast<long>(l));
    return true;
  case AttributeKind::Double:
    if (!valuetext::parseDouble(text, d))
      return false;
    g.set(name, d);
    return true;
  case AttributeKind::Float:
    if (!valuetext::parseDouble(text, d))
      return false;
    g.set(name, static_cast<float>(d));
    return true;
  default:
    // Text fits as it stands, so a String column cannot fail.
    g.set(name, text);
    return true;
  }
}

/// The rows of a stretch, copied: the table is small.
class SubgraphPart : public Part {
public:
  explicit SubgraphPart(std::size_t columns) : columns_(columns) {}
  bool row(const std::vector<Cell> &cells, TextFault &fault) override {
    // The fault points at the first surplus cell of a long row, or at the last cell present in a
    // short one. The equal length enforced here is what lets readSubgraphTable index cells by
    // column without checks.
    if (cells.size() != columns_) {
      fault.at = cells.size() > columns_ ? cells[columns_].at : cells.back().at;
      fault.message = "a row of " + std::to_string(cells.size()) + " cells where the first row has " +
                      std::to_string(columns_);
      return false;
    }
    rows.push_back(cells);
    return true;
  }
  std::vector<std::vector<Cell>> rows;

private:
  std::size_t columns_;
};

// The whole text must be decimal digits that fit an unsigned int: a sign, a space, an overflow or
// a tail as in "12a" fails. `id` may have been written even when the result is false, so test the
// result first.
bool graphId(std::string_view t, unsigned int &id) {
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), id);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

} // namespace

std::uint64_t Memberships::cost() const {
  std::uint64_t n = 0;
  for (const std::vector<unsigned int> &r : rows_)
    n += r.size();
  return n;
}

// Turns a graph id into its index in `rows`, which is also its index in a Memberships. The root
// gives false even when it is listed, since build adds no members to it.
bool SubgraphTable::position(std::string_view text, std::size_t &at) const {
  unsigned int id = 0;
  if (!graphId(text, id))
    return false;
  const auto it = byId.find(id);
  if (it == byId.end() || id == 0)
    return false;
  at = it->second;
  return true;
}

std::uint64_t SubgraphTable::cost() const { return rows.size() * (1 + attributes.size()); }

SubgraphTable readSubgraphTable(TableInput &in, const CsvOptions &o) {
  SubgraphTable t;
  const Shape shape = findShape(in, o, TableKind::Subgraphs);
  if (shape.empty)
    return t;
  if (!shape.header)
    throw kvr::FormatError(kvr::Where::atLine(1, 1), "a subgraph table needs a header naming id and parent");
  std::optional<std::size_t> idColumn, parentColumn;
  std::vector<std::size_t> attributeColumns;
  for (std::size_t c = 0; c < shape.heads.size(); ++c) {
    const ColumnHead &h = shape.heads[c];
    int rank = 0;
    // The first column that qualifies becomes the id column; later ones fall through and are read
    // as attributes. Rank 3 keeps "name" and "label" from being mistaken for ids.
    if (!idColumn && (h.role == Role::Id || (nodeRoleOf(h.name, rank) == Role::Id && rank == 3))) {
      idColumn = c;
      continue;
    }
    if (!parentColumn && h.name == PARENT_COLUMN) {
      parentColumn = c;
      continue;
    }
    if (h.role == Role::Ignored)
      continue;
    // The header's type, as an attribute kind; a ':' before another word
    // is part of the name.
    const std::string &raw = shape.raw[c];
    const std::size_t colon = raw.rfind(':');
    SubgraphTable::Attribute a{raw, AttributeKind::String, false};
    if (colon != std::string::npos) {
      // Attribute kinds are tried before the property type because fromProperty cannot give
      // UnsignedInt or Float. With "flag:boolean" the attribute is "flag", declared Bool; with no
      // known word the raw cell is the name and the kind is settled from the values later.
      if (std::optional<AttributeKind> k = attributeKindOf(std::string_view(raw).substr(colon + 1))) {
        a = SubgraphTable::Attribute{raw.substr(0, colon), *k, true};
      } else if (h.type) {
        a = SubgraphTable::Attribute{h.name, fromProperty(*h.type), true};
      }
    }
    t.attributes.push_back(a);
    // Kept parallel to t.attributes: entry `a` is the table column that attribute `a` is read
    // from.
    attributeColumns.push_back(c);
  }
  if (!idColumn)
    throw kvr::FormatError(kvr::Where::atLine(1, 1), "a subgraph table needs a column id");
  in.run(
      shape.dialect, 1, [&] { return std::unique_ptr<Part>(new SubgraphPart(shape.columns)); },
      [&](Part &base) {
        // Parents are looked up among the rows already stored, so the parts have to be handled in
        // table order.
        for (const std::vector<Cell> &cells : static_cast<SubgraphPart &>(base).rows) {
          SubgraphTable::Row row{};
          const Cell &idCell = cells[*idColumn];
          if (!graphId(idCell.text, row.id))
            throw kvr::FormatError(in.where(idCell.at), "\"" + std::string(idCell.text) + "\" is no graph id");
          // Entered before the row itself is stored, with the index that the push_back below will
          // give it. Nothing may be added to t.rows in between.
          if (!t.byId.emplace(row.id, t.rows.size()).second)
            throw kvr::FormatError(in.where(idCell.at), "graph " + std::to_string(row.id) + " is listed twice");
          if (parentColumn && !cells[*parentColumn].text.empty()) {
            const Cell &p = cells[*parentColumn];
            unsigned int parent = 0;
            const auto it = graphId(p.text, parent) ? t.byId.find(parent) : t.byId.end();
            // An index equal to t.rows.size() is the current row, so this also refuses a graph
            // that names itself as parent. With each parent listed earlier, cycles cannot arise.
            if (it == t.byId.end() || it->second == t.rows.size())
              throw kvr::FormatError(in.where(p.at), "parent \"" + std::string(p.text) +
                                                         "\" is no graph listed before this one");
            // Parent 0 leaves row.parent unset, just as an empty cell does, and build then hangs
            // the graph under the root. A written 0 must still have been listed above.
            if (parent != 0)
              row.parent = it->second;
          }
          if (row.id == 0 && row.parent)
            throw kvr::FormatError(in.where(idCell.at), "graph 0 is the root, which has no parent");
          for (std::size_t a = 0; a < attributeColumns.size(); ++a) {
            const Cell &c = cells[attributeColumns[a]];
            // An empty cell still takes a slot, so that row.values stays aligned with
            // t.attributes; build leaves that attribute unset.
            if (c.text.empty()) {
              row.values.emplace_back();
              continue;
            }
            SubgraphTable::Attribute &attr = t.attributes[a];
            // A trial conversion whose result is thrown away. Bad text has to be reported here,
            // where its position is known, because build ignores what setAttribute returns.
            kvr::DataSet scratch;
            if (attr.declared) {
              if (!setAttribute(scratch, "x", attr.kind, std::string(c.text)))
                throw kvr::FormatError(in.where(c.at), "\"" + std::string(c.text) + "\" does not fit column \"" +
                                                           attr.name + "\"");
            }
            row.values.emplace_back(std::string(c.text));
          }
          t.rows.push_back(std::move(row));
        }
      });
  // Undeclared columns take the narrowest kind of their values.
  for (std::size_t a = 0; a < t.attributes.size(); ++a) {
    SubgraphTable::Attribute &attr = t.attributes[a];
    if (attr.declared)
      continue;
    // Folds the kinds of the non-empty values into one that covers them. A column with no values
    // at all becomes String.
    std::optional<kvr::PropertyKind> k;
    for (const SubgraphTable::Row &r : t.rows)
      if (r.values[a])
        k = k ? valuetext::wider(*k, valuetext::kindOf(*r.values[a])) : valuetext::kindOf(*r.values[a]);
    attr.kind = fromProperty(k.value_or(kvr::PropertyKind::String));
  }
  // Names are translated last, so the errors above quote the column as the header spells it.
  // Convention attributes keep their name; others have columnName's prefix undone.
  for (SubgraphTable::Attribute &attr : t.attributes)
    attr.name = identity::conventionAttribute(attr.name) ? attr.name : propertyName(attr.name, TableKind::Subgraphs);
  return t;
}

// Expects the members of each row in ascending order without duplicates, as both the union and the
// runs below rely on it. The Memberships are changed: afterwards each row also holds the members
// of its descendants.
void SubgraphTable::build(kvr::Graph &root, Memberships &nodes, Memberships &edges) const {
  std::vector<kvr::Graph *> graphs(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row &r = rows[i];
    kvr::Graph *parent = r.parent ? graphs[*r.parent] : &root;
    // A row for graph 0 stands for the root itself, so its attributes are set there. Parents
    // precede their children, so graphs[*r.parent] is already filled.
    graphs[i] = r.id == 0 ? &root : parent->addSubGraph(r.id);
    for (std::size_t a = 0; a < attributes.size(); ++a)
      if (r.values[a])
        setAttribute(graphs[i]->getAttributes(), attributes[a].name, attributes[a].kind, *r.values[a]);
  }
  // Each graph holds what its subgraphs hold: children come after their
  // parents, so walking back gathers them upwards.
  for (Memberships *m : {&nodes, &edges}) {
    std::vector<std::vector<unsigned int>> &members = m->rows();
    members.resize(rows.size());
    // With row 2 under row 1 under row 0, and members {5} in row 2 and {3} in row 1, row 1 becomes
    // {3, 5} first and then passes both to row 0. Walking forwards would leave 5 out of row 0.
    for (std::size_t i = rows.size(); i-- > 0;) {
      if (!rows[i].parent || members[i].empty())
        continue;
      std::vector<unsigned int> &up = members[*rows[i].parent];
      std::vector<unsigned int> merged;
      merged.reserve(up.size() + members[i].size());
      // An id held by both parent and child is kept once.
      std::set_union(up.begin(), up.end(), members[i].begin(), members[i].end(), std::back_inserter(merged));
      up = std::move(merged);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (graphs[i] == &root)
      continue;
    for (Memberships *m : {&nodes, &edges}) {
      const std::vector<unsigned int> &ids = m->rows()[i];
      std::vector<kvr::IdRun> runs;
      for (unsigned int id : ids) {
        // Consecutive ids are joined: 4, 5, 6, 9 become a run of three from 4 and a run of one
        // from 9. A repeated id would start an overlapping run.
        if (!runs.empty() && kvr::runEnd(runs.back()) == id)
          ++runs.back().count;
        else
          runs.push_back(kvr::IdRun{id, 1});
      }
      // Rows are visited in table order, so a parent receives its elements, including those
      // gathered from below, before its subgraphs receive theirs.
      if (m == &nodes)
        graphs[i]->addNodeRuns(runs.data(), runs.size());
      else
        graphs[i]->addEdgeRuns(runs.data(), runs.size());
    }
  }
}

} // namespace csv
} // namespace kvrb
