//===- CsvReader.cpp - node, edge and subgraph tables into a hierarchy ----===//
//
// The subgraph table is read first (it is small, and the element tables
// name its graphs), then the node table (the edge table's ends are looked
// up in it), then the edge table, streamed. Stretches of rows are cut into
// cells and values side by side (TableInput); each stretch's ends then go
// through the id table in input order. Values stay in their columns until
// every table is read, when the kinds are settled, the whole is charged to
// the budget, and the graph is made: nothing is built before it all reads.
//
//===----------------------------------------------------------------------===//
#include "kvrb/Csv.h"

#include "Shape.h"
#include "Subgraphs.h"

#include "kvrb/Identity.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ValueText.h"
#include "kvrb/ViewProperties.h"

#include "FastPaths.h"
#include "Properties.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace kvrb {
namespace csv {
namespace {

using kvr::PropertyKind;
using identity::Side;

// ==== Columns ===============================================================

/// A property column of a table: where it stands, what it is called, and
/// its declaration.
struct PropertyColumn {
  std::size_t index;
  std::string name; // the host's
  std::optional<PropertyKind> declared;
};

ValueColumn newColumn(const PropertyColumn &c, Side side) {
  return c.declared ? ValueColumn(*c.declared, side) : ValueColumn();
}

/// A cell kept for the id table: its text, hash (0 for a small number,
/// looked up by its value) and place, and which of its stretch's ends it
/// gives.
struct IdCell {
  std::string_view text;
  std::uint64_t hash;
  const char *at;
  std::uint32_t number;
  std::uint32_t end;

  kvr::node findIn(const NodeIds &ids) const {
    return hash == 0 ? ids.findNumber(text, number) : ids.find(text, hash);
  }
  void prefetchIn(const NodeIds &ids) const {
    if (hash == 0)
      ids.prefetchNumber(number);
    else
      ids.prefetch(hash);
  }
  kvr::node insertInto(NodeIds &ids, kvr::node n) const {
    return hash == 0 ? ids.insertNumber(text, number, n) : ids.insert(text, hash, n);
  }
};

/// "text" for messages, shortened.
std::string quoted(std::string_view s) {
  if (s.size() > 60)
    return "\"" + std::string(s.substr(0, 57)) + "...\"";
  return "\"" + std::string(s) + "\"";
}

std::string wrongCount(std::size_t got, std::size_t want) {
  return "a row of " + std::to_string(got) + " cells where the first row has " + std::to_string(want);
}

/// What the rows of an element table hold, column by column.
struct ElementLayout {
  std::size_t columns = 0;
  std::optional<std::size_t> source, target, id, subgraphs;
  bool strongId = false; // the id column is named id or :ID (not name, label)
  bool keptIds = true;   // the ids go to kvrb.id (not Neo4j's ":ID" without a name)
  PropertyColumn edgeId{0, identity::ID, std::nullopt}; // edges: the id column's declaration
  std::vector<PropertyColumn> properties;
};

/// The layout a shape gives an element table, with the options' roles.
ElementLayout layoutOf(const Shape &s, TableKind kind, const CsvOptions &o, TableInput &in) {
  ElementLayout l;
  l.columns = s.columns;
  auto named = [&](const std::string &want, const char *what) -> std::size_t {
    for (std::size_t c = 0; c < s.heads.size(); ++c)
      if (s.heads[c].name == want)
        return c;
    throw kvr::FormatError(kvr::Where::atLine(1, 1),
                           std::string("no column named ") + quoted(want) + " for the " + what);
  };
  (void)in;
  int best = 0;
  for (std::size_t c = 0; c < s.heads.size(); ++c) {
    const ColumnHead &h = s.heads[c];
    if (h.role == Role::Ignored)
      continue;
    if (s.header && s.raw[c] == SUBGRAPHS_COLUMN) {
      l.subgraphs = c;
      continue;
    }
    if (kind == TableKind::Edges) {
      const Role r = h.role != Role::None ? h.role : s.header ? edgeRoleOf(h.name) : Role::None;
      if (r == Role::Source && !l.source && o.source.empty()) {
        l.source = c;
        continue;
      }
      if (r == Role::Target && !l.target && o.target.empty()) {
        l.target = c;
        continue;
      }
      if (r == Role::Id && !l.id) {
        l.id = c;
        l.edgeId = PropertyColumn{c, identity::ID, h.type};
        continue;
      }
    } else {
      int rank = 0;
      if (h.role == Role::Id)
        rank = 4;
      else if (s.header)
        nodeRoleOf(h.name, rank);
      if (rank > best && o.id.empty()) {
        best = rank;
        l.id = c;
      }
    }
  }
  if (kind == TableKind::Edges) {
    if (!o.source.empty())
      l.source = named(o.source, "edges' sources");
    if (!o.target.empty())
      l.target = named(o.target, "edges' targets");
    // Without names for them, the first two columns.
    for (std::size_t c = 0; c < s.columns && (!l.source || !l.target); ++c)
      if (c != l.source && c != l.target && c != l.id && c != l.subgraphs) {
        if (!l.source)
          l.source = c;
        else
          l.target = c;
      }
    if (!l.source || !l.target)
      throw kvr::FormatError(kvr::Where::atLine(1, 1), "an edge table needs two columns, the ends");
  } else {
    if (!o.id.empty())
      l.id = named(o.id, "nodes' ids"), best = 4;
    l.strongId = best >= 3;
    l.keptIds = !(l.id && s.heads[*l.id].role == Role::Id && s.heads[*l.id].name.empty());
  }
  for (std::size_t c = 0; c < s.heads.size(); ++c) {
    const ColumnHead &h = s.heads[c];
    if (h.role == Role::Ignored || c == l.source || c == l.target || c == l.subgraphs)
      continue;
    if (c == l.id && (kind == TableKind::Edges || l.strongId))
      continue;
    // A second ":START_ID" or ":ID" is a property, named as an unnamed column is.
    const std::string name = h.name.empty() ? unnamedColumn(c) : h.name;
    l.properties.push_back(PropertyColumn{c, propertyName(name, kind), h.type});
  }
  // Two columns of one name would be one property, the second's values
  // taking the first's place.
  std::unordered_map<std::string, std::size_t> seen;
  for (const PropertyColumn &p : l.properties) {
    const auto first = seen.emplace(p.name, p.index);
    if (!first.second)
      throw kvr::FormatError(kvr::Where::atLine(1, 1), "columns " + std::to_string(first.first->second + 1) +
                                                           " and " + std::to_string(p.index + 1) +
                                                           " are both named " + quoted(s.heads[p.index].name));
  }
  return l;
}

// ==== Stretches of rows =====================================================

/// A stretch of an element table's rows: ends or ids kept for the id
/// table, values in their columns, subgraph lists kept as text.
class ElementPart : public Part {
public:
  /// `known` is the id table as the ids before the stretch left it, which
  /// no one changes while stretches are cut. Where `resolve`, an edge end
  /// found in it takes its node side by side, leaving only the new ones to
  /// the stretches taken in order; else (the ends may be row numbers) every
  /// end waits for its turn.
  ElementPart(const ElementLayout &l, TableKind kind, bool dense, const NodeIds &known, bool resolve)
      : l_(l), kind_(kind), dense_(dense), resolve_(resolve), known_(known) {
    const Side side = kind == TableKind::Edges ? Side::Edges : Side::Nodes;
    for (const PropertyColumn &c : l.properties)
      columns.push_back(newColumn(c, side));
    if (l.id && kind == TableKind::Edges)
      edgeIds.emplace(newColumn(l.edgeId, side));
  }

  bool row(const std::vector<Cell> &cells, TextFault &fault) override {
    if (cells.size() != l_.columns) {
      fault.at = cells.size() > l_.columns ? cells[l_.columns].at : cells.back().at;
      fault.message = wrongCount(cells.size(), l_.columns);
      return false;
    }
    if (kind_ == TableKind::Edges) {
      if (!keep(cells[*l_.source], fault) || !keep(cells[*l_.target], fault))
        return false;
      if (edgeIds && !edgeIds->add(rows, cells[*l_.id].text, cells[*l_.id].quoted))
        return refuse(cells[*l_.id], "the edge id", fault);
    } else if (l_.id && !keep(cells[*l_.id], fault)) {
      return false;
    }
    for (std::size_t k = 0; k < l_.properties.size(); ++k) {
      const Cell &c = cells[l_.properties[k].index];
      if (!columns[k].add(rows, c.text, c.quoted))
        return refuse(c, "column " + quoted(l_.properties[k].name), fault);
    }
    if (l_.subgraphs)
      lists.push_back(cells[*l_.subgraphs]);
    ++rows;
    return true;
  }

  /// Resolves the ends the table knew, their slots loaded a few ahead (a
  /// lookup in a large table waits for memory); the others stay in ids.
  void finish() override {
    if (!resolve_)
      return;
    constexpr std::size_t AHEAD = 16;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i + AHEAD < ids.size())
        ids[i + AHEAD].prefetchIn(known_);
      const kvr::node n = ids[i].findIn(known_);
      if (n.isValid())
        ends[ids[i].end] = n;
      else
        ids[kept++] = ids[i];
    }
    ids.resize(kept);
  }

  std::vector<kvr::node> ends;         // edges: source, target, source, ...; invalid where in ids
  std::vector<IdCell> ids;             // the ends not yet resolved; nodes: the ids
  std::vector<std::uint64_t> numbers;  // with dense ids, the ends or ids
  std::vector<ValueColumn> columns;
  std::optional<ValueColumn> edgeIds;
  std::vector<Cell> lists;
  std::size_t rows = 0;

private:
  bool keep(const Cell &c, TextFault &fault) {
    if (c.text.empty()) {
      fault.at = c.at;
      fault.message = kind_ == TableKind::Edges ? "an edge end is empty" : "a node id is empty";
      return false;
    }
    if (dense_) {
      std::uint64_t v = 0;
      const std::string_view t = c.text;
      const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v >= kvr::INVALID_ID) {
        fault.at = c.at;
        fault.message = quoted(t) + " is no node number (dense ids are 0 to " + std::to_string(kvr::INVALID_ID - 1) + ")";
        return false;
      }
      numbers.push_back(v);
    } else {
      IdCell id{c.text, 0, c.at, 0, static_cast<std::uint32_t>(ends.size())};
      if (!known_.byValue() || !NodeIds::smallNumber(c.text, id.number))
        id.hash = NodeIds::hash(c.text);
      if (c.quoted)
        anyQuoted = true;
      if (kind_ == TableKind::Edges)
        ends.push_back(kvr::node());
      ids.push_back(id);
    }
    return true;
  }
  bool refuse(const Cell &c, const std::string &what, TextFault &fault) {
    fault.at = c.at;
    fault.message = quoted(c.text) + " does not fit " + what;
    return false;
  }

  const ElementLayout &l_;
  TableKind kind_;
  bool dense_;
  bool resolve_;
  const NodeIds &known_;

public:
  bool anyQuoted = false; // a quoted id: ids are names
};

// ==== The reader ============================================================

/// Where an element table's rows went, and its columns once read.
struct ElementTable {
  Shape shape;
  ElementLayout layout;
  std::vector<ValueColumn> columns;
  std::optional<ValueColumn> edgeIds;
  std::size_t rows = 0;
};

class Reader {
public:
  Reader(const CsvOptions &o, const kvr::ReadOptions &limits)
      : o_(o), budget_(limits), stretchBytes_(kvr::fastPaths() ? limits.stretchBytes : 0) {}

  std::unique_ptr<kvr::Graph> read(std::istream &edges, std::istream *nodes, std::istream *subgraphs);

private:
  /// Reads one element table into `t`, each stretch's ids resolved as it
  /// is taken.
  void readElements(TableInput &in, TableKind kind, ElementTable &t);
  void takeNodes(ElementPart &p, TableInput &in);
  void takeEdges(ElementPart &p, TableInput &in);
  /// Makes the hierarchy once everything has been read.
  std::unique_ptr<kvr::Graph> build();
  void addMemberships(ElementPart &p, TableInput &in, Side side, std::size_t firstRow);

  const CsvOptions &o_;
  kvr::ReadBudget budget_;
  const std::size_t stretchBytes_; // tables are tokenized side by side (TableInput)
  NodeIds ids_;
  bool haveNodeTable_ = false;
  bool byRow_ = false;      // ends are row numbers of the node table (the d3 form)
  bool decided_ = false;    // byRow_ is settled by the first edge
  std::uint64_t nodes_ = 0; // nodes named so far
  std::vector<std::pair<kvr::node, kvr::node>> ends_;
  ElementTable nodeTable_, edgeTable_;
  std::optional<SubgraphTable> subgraphs_;
  Memberships nodeMembers_, edgeMembers_;
};

void Reader::readElements(TableInput &in, TableKind kind, ElementTable &t) {
  t.shape = findShape(in, o_, kind);
  if (t.shape.empty)
    return;
  t.layout = layoutOf(t.shape, kind, o_, in);
  if (t.layout.subgraphs && !subgraphs_)
    throw kvr::FormatError(kvr::Where::atLine(1, 1), std::string("column ") + SUBGRAPHS_COLUMN +
                                                         " names subgraphs, but there is no subgraph table");
  const Side side = kind == TableKind::Edges ? Side::Edges : Side::Nodes;
  for (const PropertyColumn &c : t.layout.properties)
    t.columns.push_back(newColumn(c, side));
  if (kind == TableKind::Edges && t.layout.id)
    t.edgeIds.emplace(newColumn(t.layout.edgeId, side));
  const bool dense = o_.denseIds && !(kind == TableKind::Nodes && !t.layout.strongId);
  const bool resolve = kind == TableKind::Edges && !(haveNodeTable_ && !nodeTable_.layout.strongId);
  ElementTable *target = &t;
  in.run(
      t.shape.dialect, t.shape.header ? 1 : 0,
      [&] { return std::unique_ptr<Part>(new ElementPart(target->layout, kind, dense, ids_, resolve)); },
      [&](Part &base) {
        ElementPart &p = static_cast<ElementPart &>(base);
        const std::size_t first = target->rows;
        if (kind == TableKind::Edges)
          takeEdges(p, in);
        else
          takeNodes(p, in);
        if (p.anyQuoted)
          ids_.takeAsText();
        for (std::size_t k = 0; k < p.columns.size(); ++k)
          target->columns[k].append(std::move(p.columns[k]), first);
        if (p.edgeIds)
          target->edgeIds->append(std::move(*p.edgeIds), first);
        if (p.lists.size() != 0)
          addMemberships(p, in, side, first);
        target->rows += p.rows;
      });
}

void Reader::takeNodes(ElementPart &p, TableInput &in) {
  if (!nodeTable_.layout.id) {
    nodes_ += p.rows;
    return;
  }
  if (o_.denseIds && nodeTable_.layout.strongId) {
    for (std::uint64_t v : p.numbers)
      if (v != nodes_++)
        throw kvr::FormatError(kvr::Where(), "with dense ids, node table row " + std::to_string(nodes_ - 1) +
                                                 " must have id " + std::to_string(nodes_ - 1));
    return;
  }
  for (const IdCell &c : p.ids) {
    const kvr::node n(static_cast<unsigned int>(nodes_));
    if (c.insertInto(ids_, n) != n)
      throw kvr::FormatError(in.where(c.at), "node id " + quoted(c.text) + " is in the node table twice");
    ++nodes_;
  }
}

void Reader::takeEdges(ElementPart &p, TableInput &in) {
  const std::size_t count = o_.denseIds ? p.numbers.size() : p.ends.size();
  if (ends_.capacity() < ends_.size() + count / 2)
    ends_.reserve(std::max(ends_.size() + count / 2, ends_.capacity() * 2));
  if (o_.denseIds) {
    // A refused row may leave half an edge at the end; the refusal follows.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
      const std::uint64_t s = p.numbers[i], t = p.numbers[i + 1];
      if (haveNodeTable_ && std::max(s, t) >= nodes_)
        throw kvr::FormatError(kvr::Where(), "edge row " + std::to_string(ends_.size() + 1) + " names node " +
                                                 std::to_string(std::max(s, t)) + ", beyond the node table's " +
                                                 std::to_string(nodes_));
      nodes_ = std::max(nodes_, std::max(s, t) + 1);
      ends_.emplace_back(kvr::node(static_cast<unsigned int>(s)), kvr::node(static_cast<unsigned int>(t)));
    }
    return;
  }
  if (!decided_ && count != 0) {
    // The d3 form: a node table without ids, or with names that the first
    // edge's ends, row numbers, are not. (Its parts resolve no end, so the
    // first two ends are the first two cells.)
    decided_ = true;
    auto row = [&](const IdCell &c) {
      std::uint64_t v = 0;
      const std::from_chars_result r = std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
      return r.ec == std::errc() && r.ptr == c.text.data() + c.text.size() && v < nodes_;
    };
    if (haveNodeTable_ && !nodeTable_.layout.strongId)
      byRow_ = !nodeTable_.layout.id ||
               (p.ids.size() >= 2 && row(p.ids[0]) && row(p.ids[1]) &&
                (!p.ids[0].findIn(ids_).isValid() || !p.ids[1].findIn(ids_).isValid()));
  }
  const std::size_t pending = p.ids.size();
  for (std::size_t i = 0; i < pending; ++i) {
    const IdCell &c = p.ids[i];
    if (i + 8 < pending && !byRow_ && p.ids[i + 8].hash != 0)
      ids_.prefetch(p.ids[i + 8].hash);
    kvr::node n;
    if (byRow_) {
      std::uint64_t v = 0;
      const std::from_chars_result r = std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
      if (r.ec != std::errc() || r.ptr != c.text.data() + c.text.size() || v >= nodes_)
        throw kvr::FormatError(in.where(c.at), quoted(c.text) + " is no row of the node table (rows 0 to " +
                                                   std::to_string(nodes_ - 1) + ")");
      n = kvr::node(static_cast<unsigned int>(v));
    } else if (haveNodeTable_) {
      n = c.findIn(ids_);
      if (!n.isValid())
        throw kvr::FormatError(in.where(c.at), "node " + quoted(c.text) + " is not in the node table");
    } else {
      if (nodes_ >= kvr::INVALID_ID)
        throw kvr::FormatError(in.where(c.at), "more nodes than a host graph holds");
      n = c.insertInto(ids_, kvr::node(static_cast<unsigned int>(nodes_)));
      if (n.id == nodes_)
        ++nodes_;
    }
    p.ends[c.end] = n;
  }
  // A refused row may leave half an edge at the end; the refusal follows.
  for (std::size_t i = 0; i + 1 < count; i += 2)
    ends_.emplace_back(p.ends[i], p.ends[i + 1]);
}

void Reader::addMemberships(ElementPart &p, TableInput &in, Side side, std::size_t firstRow) {
  Memberships &m = side == Side::Nodes ? nodeMembers_ : edgeMembers_;
  for (std::size_t r = 0; r < p.lists.size(); ++r) {
    const Cell &c = p.lists[r];
    std::string_view t = c.text;
    while (!t.empty()) {
      const std::size_t cut = t.find(LIST_SEPARATOR);
      const std::string_view item = t.substr(0, cut);
      t = cut == std::string_view::npos ? std::string_view() : t.substr(cut + 1);
      std::size_t graph = 0;
      if (!subgraphs_->position(item, graph))
        throw kvr::FormatError(in.where(c.at), "subgraph " + quoted(item) + " is not in the subgraph table");
      m.add(graph, static_cast<unsigned int>(firstRow + r));
    }
  }
}

std::unique_ptr<kvr::Graph> Reader::read(std::istream &edges, std::istream *nodes, std::istream *subgraphs) {
  if (subgraphs != nullptr) {
    TableInput in(*subgraphs, budget_, stretchBytes_);
    try {
      subgraphs_.emplace(readSubgraphTable(in, o_));
    } catch (const CsvTableError &) {
      throw;
    } catch (const kvr::FormatError &e) {
      throw CsvTableError(CsvTable::Subgraphs, e.where(), e.message());
    }
  }
  if (nodes != nullptr) {
    haveNodeTable_ = true;
    TableInput in(*nodes, budget_, stretchBytes_);
    try {
      readElements(in, TableKind::Nodes, nodeTable_);
    } catch (const kvr::FormatError &e) {
      throw CsvTableError(CsvTable::Nodes, e.where(), e.message());
    }
  }
  TableInput in(edges, budget_, stretchBytes_);
  readElements(in, TableKind::Edges, edgeTable_);
  return build();
}

// ==== Building ==============================================================

/// A root property of that name and kind, else null.
const kvr::PropertyInterface *column(const kvr::Graph &g, const char *name, std::initializer_list<PropertyKind> kinds) {
  const kvr::PropertyInterface *p = g.getLocalProperty(name);
  PropertyKind k;
  if (p == nullptr || !kvr::propertyKindOf(*p, k))
    return nullptr;
  for (PropertyKind want : kinds)
    if (k == want)
      return p;
  return nullptr;
}

/// Gephi's columns as the view properties (docs/csv.md), each made where no
/// column has its name; the names made are listed in view::DERIVED. An
/// edge table whose Type is Directed (Undirected) throughout gives the root
/// that direction, unless the subgraph table gave one.
void deriveView(kvr::Graph &g) {
  const std::initializer_list<PropertyKind> numbers = {PropertyKind::Int, PropertyKind::Long, PropertyKind::Double};
  std::vector<std::string> made;
  auto make = [&](const char *name, const std::string &type) -> kvr::PropertyInterface * {
    if (std::find(made.begin(), made.end(), name) != made.end())
      return g.getLocalProperty(name);
    if (g.getLocalProperty(name) != nullptr)
      return nullptr;
    made.emplace_back(name);
    return g.addLocalProperty(name, type);
  };
  std::vector<kvr::node> nodes(g.nodeCount());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    nodes[i] = kvr::node(static_cast<unsigned int>(i));
  view::GephiDrawing d;
  d.x = column(g, "x", numbers);
  d.y = column(g, "y", numbers);
  d.z = column(g, "z", numbers);
  d.size = column(g, "size", numbers);
  d.r = column(g, "r", numbers);
  d.g = column(g, "g", numbers);
  d.b = column(g, "b", numbers);
  view::deriveGephiView(d, nodes, make);
  // Labels and colours of nodes and edges, where they have a value.
  for (const char *name : {"Label", "label"}) {
    const kvr::PropertyInterface *p = column(g, name, {PropertyKind::String});
    if (p == nullptr)
      continue;
    if (auto *label = static_cast<kvr::StringProperty *>(make(view::LABEL, kvr::StringProperty::propertyTypename))) {
      const auto &from = static_cast<const kvr::StringProperty &>(*p);
      for (unsigned int i = 0; i < g.nodeCount(); ++i)
        label->setNodeValue(kvr::node(i), from.getNodeValue(kvr::node(i)));
      for (unsigned int i = 0; i < g.edgeCount(); ++i)
        label->setEdgeValue(kvr::edge(i), from.getEdgeValue(kvr::edge(i)));
    }
    break;
  }
  for (const char *name : {"color", "Color"}) {
    const kvr::PropertyInterface *p = column(g, name, {PropertyKind::String});
    if (p == nullptr)
      continue;
    if (auto *color = static_cast<kvr::ColorProperty *>(make(view::COLOR, kvr::ColorProperty::propertyTypename))) {
      const auto &from = static_cast<const kvr::StringProperty &>(*p);
      kvr::Color c;
      for (unsigned int i = 0; i < g.nodeCount(); ++i)
        if (view::parseHexColor(from.getNodeValue(kvr::node(i)), c))
          color->setNodeValue(kvr::node(i), c);
      for (unsigned int i = 0; i < g.edgeCount(); ++i)
        if (view::parseHexColor(from.getEdgeValue(kvr::edge(i)), c))
          color->setEdgeValue(kvr::edge(i), c);
    }
    break;
  }
  std::string given;
  if (!identity::edgeDefault(g, given) && g.edgeCount() != 0)
    for (const char *name : {"Type", "type"})
      if (const kvr::PropertyInterface *p = column(g, name, {PropertyKind::String})) {
        const auto &type = static_cast<const kvr::StringProperty &>(*p);
        std::string all;
        for (unsigned int i = 0; i < g.edgeCount(); ++i) {
          std::string t = type.getEdgeValue(kvr::edge(i));
          for (char &ch : t)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          if ((t != "directed" && t != "undirected") || (i != 0 && t != all)) {
            all.clear();
            break;
          }
          all = t;
        }
        if (!all.empty())
          g.setAttribute(identity::EDGEDEFAULT, all);
        break;
      }
  if (made.empty())
    return;
  std::string list;
  for (const std::string &name : made)
    list += (list.empty() ? "" : "\n") + name;
  g.setAttribute(view::DERIVED, list);
}

/// The kind two tables' columns of one property are read as: declared
/// kinds must agree, an inferred one widens to the other.
PropertyKind settle(const std::string &name, ValueColumn *a, bool aDeclared, ValueColumn *b, bool bDeclared) {
  if (a == nullptr)
    return b->kind();
  if (b == nullptr)
    return a->kind();
  const PropertyKind ka = a->kind(), kb = b->kind();
  if (ka == kb)
    return ka;
  auto fits = [](PropertyKind from, PropertyKind to) {
    return valuetext::inferred(from) && valuetext::inferred(to) && valuetext::wider(from, to) == to;
  };
  if (aDeclared && bDeclared)
    throw kvr::FormatError(kvr::Where(), "property " + quoted(name) + " is " + typeWord(ka) +
                                             " in the node table and " + typeWord(kb) + " in the edge table");
  if (aDeclared || bDeclared) {
    ValueColumn &inferred = aDeclared ? *b : *a;
    const PropertyKind to = aDeclared ? ka : kb;
    if (!fits(inferred.kind(), to))
      throw kvr::FormatError(kvr::Where(), "property " + quoted(name) + " is " + typeWord(to) + " in one table, " +
                                               typeWord(inferred.kind()) + " values in the other");
    inferred.widen(to);
    return to;
  }
  const PropertyKind k = valuetext::wider(ka, kb);
  a->widen(k);
  b->widen(k);
  return k;
}

std::unique_ptr<kvr::Graph> Reader::build() {
  const std::size_t nodeCount = static_cast<std::size_t>(nodes_);
  const std::size_t edgeCount = ends_.size();
  // What the graph will hold, charged before any of it is made.
  std::uint64_t cost = nodeCount + edgeCount + (byRow_ || o_.denseIds ? 0 : ids_.size());
  for (const ElementTable *t : {&nodeTable_, &edgeTable_})
    for (const ValueColumn &c : t->columns)
      cost += c.rows();
  cost += nodeMembers_.cost() + edgeMembers_.cost() + (subgraphs_ ? subgraphs_->cost() : 0);
  if (!budget_.take(cost))
    throw kvr::FormatError(kvr::Where(), budget_.refusal("the tables' " + std::to_string(nodeCount) + " nodes and " +
                                                             std::to_string(edgeCount) + " edges",
                                                         cost));

  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(static_cast<unsigned int>(nodeCount));
  g->addEdges(std::move(ends_));
  identity::PresenceRecord presence;

  // Properties in column order: the node table's, then the edge table's
  // others; the ids where the node table has them.
  struct Property {
    std::string name;
    ValueColumn *nodes = nullptr, *edges = nullptr;
    bool nodesDeclared = false, edgesDeclared = false;
    bool ids = false;
  };
  std::vector<Property> order;
  auto find = [&order](const std::string &name) -> Property * {
    for (Property &p : order)
      if (p.name == name)
        return &p;
    return nullptr;
  };
  const bool storeIds = !byRow_ && !o_.denseIds && ids_.size() != 0 && (!haveNodeTable_ || nodeTable_.layout.keptIds);
  const ElementLayout &nl = nodeTable_.layout;
  std::size_t next = 0;
  for (std::size_t c = 0; c < nodeTable_.shape.columns; ++c) {
    if (storeIds && nl.id == c && nl.strongId) {
      order.push_back(Property{identity::ID, nullptr, nullptr, false, false, true});
      continue;
    }
    if (next < nl.properties.size() && nl.properties[next].index == c) {
      const PropertyColumn &pc = nl.properties[next];
      const bool asId = storeIds && nl.id == c;
      if (asId)
        order.push_back(Property{identity::ID, nullptr, nullptr, false, false, true});
      else
        order.push_back(Property{pc.name, &nodeTable_.columns[next], nullptr, pc.declared.has_value(), false, false});
      ++next;
    }
  }
  if (storeIds && find(identity::ID) == nullptr)
    order.insert(order.begin(), Property{identity::ID, nullptr, nullptr, false, false, true});
  for (std::size_t k = 0; k < edgeTable_.layout.properties.size(); ++k) {
    const PropertyColumn &pc = edgeTable_.layout.properties[k];
    Property *p = find(pc.name);
    if (p == nullptr || p->ids) {
      order.push_back(Property{pc.name, nullptr, nullptr, false, false, false});
      p = &order.back();
    }
    p->edges = &edgeTable_.columns[k];
    p->edgesDeclared = pc.declared.has_value();
  }

  std::vector<unsigned int> rowIds(std::max(nodeCount, edgeCount));
  for (std::size_t i = 0; i < rowIds.size(); ++i)
    rowIds[i] = static_cast<unsigned int>(i);
  for (Property &p : order) {
    if (p.ids) {
      PropertyKind k = ids_.kind();
      ValueColumn *e = edgeTable_.edgeIds && edgeTable_.edgeIds->typed() ? &*edgeTable_.edgeIds : nullptr;
      if (e != nullptr && edgeTable_.layout.edgeId.declared) {
        k = e->kind();
        const bool fits = k == PropertyKind::String || k == ids_.kind() ||
                          (k == PropertyKind::Long && ids_.kind() == PropertyKind::Int);
        if (!fits)
          throw kvr::FormatError(kvr::Where(), std::string("the edges' ids are ") + typeWord(k) +
                                                   ", which the node ids are not");
      } else if (e != nullptr) {
        k = valuetext::wider(k, e->kind());
        if (k != PropertyKind::Int && k != PropertyKind::Long)
          k = PropertyKind::String;
        e->widen(k);
      }
      ids_.store(*g, k);
      kvr::PropertyInterface *prop = g->getLocalProperty(identity::ID);
      if (e != nullptr)
        e->store(*prop, Side::Edges, rowIds.data(), edgeTable_.rows, edgeCount, presence);
      else
        noValues(*prop, Side::Edges, edgeCount, presence);
      continue;
    }
    const PropertyKind k = settle(p.name, p.nodes, p.nodesDeclared, p.edges, p.edgesDeclared);
    kvr::PropertyInterface *prop = g->addLocalProperty(p.name, typeWord(k));
    if (p.nodes != nullptr)
      p.nodes->store(*prop, Side::Nodes, rowIds.data(), nodeTable_.rows, nodeCount, presence);
    else
      noValues(*prop, Side::Nodes, nodeCount, presence);
    if (p.edges != nullptr)
      p.edges->store(*prop, Side::Edges, rowIds.data(), edgeTable_.rows, edgeCount, presence);
    else
      noValues(*prop, Side::Edges, edgeCount, presence);
  }
  nodeTable_.columns.clear();
  edgeTable_.columns.clear();
  if (subgraphs_)
    subgraphs_->build(*g, nodeMembers_, edgeMembers_);
  deriveView(*g);
  presence.store(*g);
  return g;
}

} // namespace

} // namespace csv

CsvOptions CsvOptions::from(const std::vector<std::pair<std::string, std::string>> &settings) {
  CsvOptions o;
  for (const auto &setting : settings) {
    const std::string &key = setting.first, &value = setting.second;
    auto flag = [&](const std::string &v) {
      if (v == "1" || v == "true" || v == "yes")
        return true;
      if (v == "0" || v == "false" || v == "no")
        return false;
      throw kvr::InputError("option " + key + " takes true or false, not " + csv::quoted(v));
    };
    if (key == "delimiter") {
      if (value == "tab" || value == "\\t" || value == "\t")
        o.delimiter = '\t';
      else if (value == "space" || value == "whitespace" || value == " ")
        o.delimiter = ' ';
      else if (value.size() == 1 && value != "\"" && value != "\n" && value != "\r")
        o.delimiter = value[0];
      else
        throw kvr::InputError("option delimiter takes one character, tab or space, not " + csv::quoted(value));
    } else if (key == "header") {
      o.header = flag(value) ? 1 : 0;
    } else if (key == "comments") {
      o.comments = value;
    } else if (key == "source") {
      o.source = value;
    } else if (key == "target") {
      o.target = value;
    } else if (key == "id") {
      o.id = value;
    } else if (key == "dense_ids") {
      o.denseIds = flag(value);
    } else {
      throw kvr::InputError("no CSV option " + csv::quoted(key) +
                            " (delimiter, header, comments, source, target, id, dense_ids)");
    }
  }
  return o;
}

std::unique_ptr<kvr::Graph> readCsv(std::istream &edges, std::istream *nodes, std::istream *subgraphs,
                                    const CsvOptions &options, const kvr::ReadOptions &limits) {
  csv::Reader r(options, limits);
  return r.read(edges, nodes, subgraphs);
}

} // namespace kvrb
