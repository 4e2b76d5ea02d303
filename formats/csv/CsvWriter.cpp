//===- CsvWriter.cpp - a hierarchy as node, edge and subgraph tables ------===//
//
// Every root property is a typed column of both element tables, in the
// root's order, so that reading makes them again in that order; an element
// without a value has an empty cell. Node ids are kvrb.id's node values
// (Neo4j's "id:ID") or, without kvrb.id, the nodes' positions (":ID", kept
// by no property); the edge table names its ends by them. What the tables
// cannot carry is refused, naming it, before a byte is written.
//
//===----------------------------------------------------------------------===//
#include "kvrb/Csv.h"

#include "Header.h"

#include "kvrb/Identity.h"
#include "kvrb/NodeCells.h"
#include "kvrb/OrderedBlocks.h"
#include "kvrb/ViewProperties.h"

#include "Elements.h"
#include "FastPaths.h"
#include "PreOrder.h"
#include "TypeRegistry.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace kvrb {
namespace {

using csv::TableKind;
using identity::Side;

/// The bytes that make a cell quoted wherever they are.
struct QuotedBytes {
  bool any[256] = {};
  constexpr QuotedBytes() {
    for (char c : {',', '"', '\r', '\n', '\t'})
      any[static_cast<unsigned char>(c)] = true;
  }
};
constexpr QuotedBytes QUOTED;

/// Appends `text` as a cell: quoted where it holds a comma, a quote, a
/// line end or a tab (which would make a reader take tabs for the
/// delimiter), where it is empty (an empty string, not no value), where it
/// starts or ends with a space or starts as a comment line does, or where
/// `force`.
void appendCell(std::string &out, std::string_view text, bool force = false) {
  bool quote = force || text.empty() || text.front() == ' ' || text.back() == ' ' || text.front() == '#' ||
               text.front() == '%';
  for (std::size_t i = 0; !quote && i < text.size(); ++i)
    quote = QUOTED.any[static_cast<unsigned char>(text[i])];
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('"', from)) != std::string_view::npos; from = at + 1) {
    out.append(text.data() + from, at + 1 - from);
    out += '"';
  }
  out.append(text.data() + from, text.size() - from);
  out += '"';
}

/// Appends the cell of `v` as appendCell(Form::toString(v)) gives it,
/// formatting numbers in place: their text never needs quotes.
template <typename Form> void appendTyped(std::string &out, const typename Form::RealType &v) {
  typedef typename Form::RealType V;
  if constexpr (std::is_same_v<V, std::string>) {
    appendCell(out, v, v.empty());
  } else if constexpr (std::is_same_v<V, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<V>) {
    char b[32];
    const std::to_chars_result r = std::to_chars(b, b + sizeof b, v);
    assert(r.ec == std::errc() && "32 bytes hold any number's shortest text");
    out.append(b, r.ptr);
  } else {
    appendCell(out, Form::toString(v));
  }
}

/// Output in large writes; the stream's failure is the writer's.
class Out : public StagedOutput {
public:
  explicit Out(std::ostream &os) : StagedOutput(os, "the tables could not be written") {}
  void endRow() {
    text() += '\n';
    flushIfFull();
  }
};

/// A root property as columns: which elements have no value, and each
/// side's cell of an element's value (read from the typed property: the
/// type is chosen once, not value by value).
struct Column {
  const kvr::PropertyInterface *p;
  kvr::PropertyKind kind;
  std::vector<bool> lacksNode, lacksEdge; // by host id
  std::function<void(std::string &, unsigned int)> nodeCell, edgeCell;
};

/// The cells of `c`: through the host's text form, or with the shortcuts
/// formatted from the value in place.
void cellsOf(Column &c, bool inPlace) {
  kvr::visitProperty(*c.p, c.kind, [&c, inPlace](auto tag, const auto &typed) {
    typedef decltype(tag) Tag;
    if (inPlace) {
      c.nodeCell = [&typed](std::string &out, unsigned int id) {
        appendTyped<typename Tag::NodeForm>(out, typed.getNodeValue(kvr::node(id)));
      };
      c.edgeCell = [&typed](std::string &out, unsigned int id) {
        appendTyped<typename Tag::EdgeForm>(out, typed.getEdgeValue(kvr::edge(id)));
      };
      return;
    }
    const bool string = Tag::kind == kvr::PropertyKind::String;
    c.nodeCell = [&typed, string](std::string &out, unsigned int id) {
      const std::string text = Tag::NodeForm::toString(typed.getNodeValue(kvr::node(id)));
      appendCell(out, text, string && text.empty());
    };
    c.edgeCell = [&typed, string](std::string &out, unsigned int id) {
      const std::string text = Tag::EdgeForm::toString(typed.getEdgeValue(kvr::edge(id)));
      appendCell(out, text, string && text.empty());
    };
  });
}

/// Rows 0 to `count` - 1 of a table, each appended by row(text, k) without
/// its line end. With `parallel`, blocks of rows are made side by side.
void writeRows(Out &out, std::size_t count, bool parallel,
               const std::function<void(std::string &, std::size_t)> &row) {
  out.flush();
  rowsInOrder(
      count, parallel,
      [&](std::string &text, std::size_t k) {
        row(text, k);
        text += '\n';
      },
      [&](std::string_view text) { out.write(text); });
}

std::vector<bool> lackingSet(const kvr::PropertyInterface &p, Side side, std::size_t bound) {
  std::vector<bool> out(bound);
  for (unsigned int id : identity::lacking(p, side))
    if (id < bound)
      out[id] = true;
  return out;
}

/// The names `graphml.derived` lists: made from columns that are written.
std::unordered_set<std::string> derivedNames(const kvr::Graph &root) {
  std::unordered_set<std::string> names;
  std::string list;
  if (root.getAttribute(view::DERIVED, list)) {
    std::size_t at = 0;
    while (at <= list.size()) {
      const std::size_t end = std::min(list.find('\n', at), list.size());
      names.insert(list.substr(at, end - at));
      at = end + 1;
    }
  }
  return names;
}

/// Graph attributes and root properties that are another format's
/// bookkeeping (GraphML's nested graphs' holders, ports, keys), or carried
/// by the tables themselves (presence).
bool leftOut(const std::string &name) {
  return name == identity::PRESENCE || name.rfind("graphml.", 0) == 0;
}

bool scalar(kvr::AttributeKind k) {
  switch (k) {
  case kvr::AttributeKind::Bool:
  case kvr::AttributeKind::Int:
  case kvr::AttributeKind::UnsignedInt:
  case kvr::AttributeKind::Long:
  case kvr::AttributeKind::Double:
  case kvr::AttributeKind::Float:
  case kvr::AttributeKind::String:
    return true;
  default:
    return false;
  }
}

template <typename H> std::vector<H> all(const kvr::Graph &g) {
  std::vector<H> out;
  out.reserve(kvr::Elements<H>::count(g));
  std::unique_ptr<kvr::Iterator<H>> it(kvr::Elements<H>::iterate(g));
  while (it->hasNext())
    out.push_back(it->next());
  return out;
}

std::string graphName(const kvr::Graph &g) { return g.isRoot() ? "the root graph" : "subgraph " + std::to_string(g.getId()); }

class Writer {
public:
  explicit Writer(const kvr::Graph &g) : root_(*g.getRootGraph()), fast_(kvr::fastPaths()) {}

  void write(std::ostream &edges, std::ostream &nodes, std::ostream &subgraphs);

private:
  void check();
  void writeNodes(Out &out);
  void writeEdges(Out &out);
  void writeSubgraphs(Out &out);
  void innermost();
  void idCells(unsigned int bound);
  void nodeRow(std::string &t, kvr::node n) const;
  void edgeRow(std::string &t, kvr::edge e) const;
  void appendValue(std::string &out, const Column &c, Side side, unsigned int id) const;
  void appendId(std::string &out, kvr::node n) const { out += idCells_[n]; }
  /// Loads the id cells of edge `e`'s ends, a few rows before they are
  /// written.
  void prefetchEnds(kvr::edge e) const {
    const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(e);
    idCells_.prefetch(ends.first);
    idCells_.prefetch(ends.second);
  }

  const kvr::Graph &root_;
  const bool fast_; // typed cells, rows made on several threads
  std::vector<kvr::node> nodes_;
  std::vector<kvr::edge> edges_;
  std::vector<unsigned int> position_; // by node id
  const kvr::PropertyInterface *ids_ = nullptr;
  bool quoteIds_ = false;
  std::vector<Column> columns_;
  std::vector<const kvr::Graph *> graphs_; // pre-order
  std::vector<std::string> nodeLists_, edgeLists_; // innermost subgraphs, by host id
  NodeCells idCells_;                              // each node's id as a cell
};

void Writer::check() {
  const std::unordered_set<std::string> derived = derivedNames(root_);
  kvr::walkPreOrder(root_, [&](const kvr::Graph &g, std::size_t) {
    graphs_.push_back(&g);
    if (!g.isRoot()) {
      std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(g.getLocalPropertyIterator());
      if (it->hasNext())
        throw WriteError("property \"" + it->next()->getName() + "\" of " + graphName(g) +
                         ": the tables hold the root's properties only");
    }
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> a(g.getAttributes().getValues());
    while (a->hasNext()) {
      const std::pair<std::string, kvr::DataType *> entry = a->next();
      if (leftOut(entry.first) || entry.first == view::DERIVED)
        continue;
      const kvr::AttributeKind k = kvr::attributeKind(*entry.second);
      if (!scalar(k))
        throw WriteError("attribute \"" + entry.first + "\" of " + graphName(g) + " is a " +
                         kvr::attributeKindName(k) + ": the subgraph table holds numbers, booleans and strings only");
    }
  });
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(root_.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    if (leftOut(p->getName()))
      continue;
    kvr::PropertyKind k;
    if (!kvr::propertyKindOf(*p, k))
      throw WriteError("property \"" + p->getName() + "\" is of type " + p->getPropertyTypeName() +
                       ", which the host does not know");
    if (k == kvr::PropertyKind::Graph)
      throw WriteError("property \"" + p->getName() + "\" names graphs: the tables hold no graph values");
    if (derived.count(p->getName()) != 0)
      continue;
    if (identity::isIdProperty(*p) && p->getName() == identity::ID) {
      ids_ = p;
    }
    columns_.push_back(Column{p, k, {}, {}, {}, {}});
  }
  nodes_ = all<kvr::node>(root_);
  edges_ = all<kvr::edge>(root_);
  unsigned int bound = 0;
  for (kvr::node n : nodes_)
    bound = std::max(bound, n.id + 1);
  position_.assign(bound, 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    position_[nodes_[i].id] = static_cast<unsigned int>(i);
  if (ids_ != nullptr)
    quoteIds_ = std::string(ids_->getPropertyTypeName()) == "string";
  idCells(bound);
  unsigned int edgeBound = 0;
  for (kvr::edge e : edges_)
    edgeBound = std::max(edgeBound, e.id + 1);
  for (Column &c : columns_) {
    c.lacksNode = lackingSet(*c.p, Side::Nodes, bound);
    c.lacksEdge = lackingSet(*c.p, Side::Edges, edgeBound);
    cellsOf(c, fast_);
  }
}

void Writer::idCells(unsigned int bound) {
  // Each node's id as a cell, once: the edge table names every end by it.
  idCells_.assign(bound);
  std::vector<unsigned int> lacking;
  if (ids_ != nullptr)
    lacking = identity::lacking(*ids_, Side::Nodes);
  // The first node without an id.
  std::size_t none = nodes_.size();
  std::string cell;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    cell.clear();
    if (ids_ == nullptr) {
      cell = std::to_string(i);
    } else {
      const std::string id = ids_->getNodeStringValue(nodes_[i]);
      if (none == nodes_.size() &&
          (id.empty() || std::binary_search(lacking.begin(), lacking.end(), nodes_[i].id)))
        none = i;
      appendCell(cell, id, quoteIds_);
    }
    idCells_.set(nodes_[i], cell);
  }
  if (ids_ == nullptr)
    return;
  // A node table names each node once: the first node whose id an earlier
  // one has is refused. Two ids are the same where their cells are, as
  // appendCell quotes all of them or none.
  const std::size_t again = idCells_.firstRepeat(nodes_.data(), none);
  const bool repeated = again < none;
  if (repeated || none != nodes_.size()) {
    const std::size_t at = repeated ? again : none;
    const std::string id = ids_->getNodeStringValue(nodes_[at]);
    throw WriteError("node ids (kvrb.id) must be there for every node and differ; node " + std::to_string(at) +
                     " has " + (repeated ? "\"" + id + "\" again" : "none"));
  }
}

void Writer::innermost() {
  // In pre-order a subgraph takes its parent's place in each member's list,
  // or joins it beside a sibling.
  auto note = [](std::vector<std::vector<unsigned int>> &lists, unsigned int id, const kvr::Graph &g) {
    if (id >= lists.size())
      lists.resize(id + 1);
    std::vector<unsigned int> &l = lists[id];
    const unsigned int parent = g.getParentGraph()->getId();
    for (unsigned int &x : l)
      if (x == parent) {
        x = g.getId();
        return;
      }
    l.push_back(g.getId());
  };
  std::vector<std::vector<unsigned int>> nodeLists, edgeLists;
  for (const kvr::Graph *g : graphs_) {
    if (g->isRoot())
      continue;
    for (kvr::node n : all<kvr::node>(*g))
      note(nodeLists, n.id, *g);
    for (kvr::edge e : all<kvr::edge>(*g))
      note(edgeLists, e.id, *g);
  }
  auto join = [](const std::vector<std::vector<unsigned int>> &lists, std::vector<std::string> &out) {
    out.resize(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i)
      for (unsigned int id : lists[i])
        out[i] += (out[i].empty() ? "" : std::string(1, csv::LIST_SEPARATOR)) + std::to_string(id);
  };
  join(nodeLists, nodeLists_);
  join(edgeLists, edgeLists_);
}

void Writer::appendValue(std::string &out, const Column &c, Side side, unsigned int id) const {
  const std::vector<bool> &lacks = side == Side::Nodes ? c.lacksNode : c.lacksEdge;
  if (id < lacks.size() && lacks[id])
    return;
  (side == Side::Nodes ? c.nodeCell : c.edgeCell)(out, id);
}

void Writer::writeNodes(Out &out) {
  std::string &t = out.text();
  bool first = true;
  auto sep = [&] {
    if (!first)
      t += ',';
    first = false;
  };
  if (ids_ == nullptr) {
    sep();
    t += ":ID";
  }
  for (const Column &c : columns_) {
    sep();
    if (c.p == ids_)
      t += "id:ID";
    else
      appendCell(t, csv::columnName(c.p->getName(), TableKind::Nodes) + ":" + csv::typeWord(c.kind));
  }
  const bool lists = graphs_.size() > 1;
  if (lists) {
    sep();
    t += csv::SUBGRAPHS_COLUMN;
  }
  out.endRow();
  writeRows(out, nodes_.size(), fast_, [this](std::string &t, std::size_t k) { nodeRow(t, nodes_[k]); });
  out.flush();
}

void Writer::nodeRow(std::string &t, kvr::node n) const {
  bool first = true;
  auto sep = [&] {
    if (!first)
      t += ',';
    first = false;
  };
  if (ids_ == nullptr) {
    sep();
    appendId(t, n);
  }
  for (const Column &c : columns_) {
    sep();
    if (c.p == ids_)
      appendId(t, n);
    else
      appendValue(t, c, Side::Nodes, n.id);
  }
  if (graphs_.size() > 1) {
    sep();
    if (n.id < nodeLists_.size())
      t += nodeLists_[n.id];
  }
}

void Writer::writeEdges(Out &out) {
  std::string &t = out.text();
  t += "source:START_ID,target:END_ID";
  for (const Column &c : columns_) {
    t += ',';
    appendCell(t, (c.p == ids_ ? std::string("id") : csv::columnName(c.p->getName(), TableKind::Edges)) + ":" +
                      csv::typeWord(c.kind));
  }
  const bool lists = graphs_.size() > 1;
  if (lists) {
    t += ',';
    t += csv::SUBGRAPHS_COLUMN;
  }
  out.endRow();
  constexpr std::size_t AHEAD = 16;
  writeRows(out, edges_.size(), fast_, [this](std::string &t, std::size_t k) {
    if (k + AHEAD < edges_.size())
      prefetchEnds(edges_[k + AHEAD]);
    edgeRow(t, edges_[k]);
  });
  out.flush();
}

void Writer::edgeRow(std::string &t, kvr::edge e) const {
  const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(e);
  appendId(t, ends.first);
  t += ',';
  appendId(t, ends.second);
  for (const Column &c : columns_) {
    t += ',';
    appendValue(t, c, Side::Edges, e.id);
  }
  if (graphs_.size() > 1) {
    t += ',';
    if (e.id < edgeLists_.size())
      t += edgeLists_[e.id];
  }
}

void Writer::writeSubgraphs(Out &out) {
  // A column per attribute name and kind, in the order they first come.
  std::vector<std::pair<std::string, kvr::AttributeKind>> columns;
  for (const kvr::Graph *g : graphs_) {
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> a(g->getAttributes().getValues());
    while (a->hasNext()) {
      const std::pair<std::string, kvr::DataType *> entry = a->next();
      if (leftOut(entry.first) || entry.first == view::DERIVED)
        continue;
      const std::pair<std::string, kvr::AttributeKind> key(entry.first, kvr::attributeKind(*entry.second));
      if (std::find(columns.begin(), columns.end(), key) == columns.end())
        columns.push_back(key);
    }
  }
  std::string &t = out.text();
  t += "id:int,parent:int";
  for (const auto &[name, kind] : columns) {
    t += ',';
    const std::string shown =
        identity::conventionAttribute(name) ? name : csv::columnName(name, TableKind::Subgraphs);
    appendCell(t, shown + ":" + kvr::attributeKindName(kind));
  }
  out.endRow();
  // The element index names nodes and edges by position; the attributes
  // kept here are scalars, so none is needed.
  for (const kvr::Graph *g : graphs_) {
    t += std::to_string(g->getId());
    t += ',';
    if (!g->isRoot())
      t += std::to_string(g->getParentGraph()->getId());
    for (const auto &[name, kind] : columns) {
      t += ',';
      const kvr::DataType *d = g->getAttributes().getData(name);
      if (d == nullptr || kvr::attributeKind(*d) != kind)
        continue;
      std::string text;
      kvr::visitAttribute(*d, kind, [&](auto tag, const auto &v) {
        typedef typename decltype(tag)::Value V;
        if constexpr (std::is_same_v<V, std::string>)
          text = v;
        else if constexpr (std::is_same_v<V, bool>)
          text = v ? "true" : "false";
        else if constexpr (std::is_floating_point_v<V>)
          text = kvr::DoubleType::toString(static_cast<double>(v));
        else if constexpr (std::is_integral_v<V>)
          text = std::to_string(v);
      });
      appendCell(t, text, kind == kvr::AttributeKind::String && text.empty());
    }
    out.endRow();
  }
  out.flush();
}

void Writer::write(std::ostream &edges, std::ostream &nodes, std::ostream &subgraphs) {
  check();
  innermost();
  Out n(nodes), e(edges), s(subgraphs);
  writeNodes(n);
  writeEdges(e);
  writeSubgraphs(s);
}

} // namespace

void writeCsv(std::ostream &edges, std::ostream &nodes, std::ostream &subgraphs, const kvr::Graph &g) {
  Writer(g).write(edges, nodes, subgraphs);
}

} // namespace kvrb
