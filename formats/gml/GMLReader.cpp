//===- GMLReader.cpp - a GML document as a host graph ---------------------===//
//
// The document is lexed as it is read, a block at a time, and walked once.
// Nodes and edges are counted as they come; each key of theirs goes to a
// column of its flattened name ("graphics.fill"), which keeps a copy of the
// values' text. Once all is read each column's type is settled from every
// value it holds (integers, reals, strings; repeated: a vector), and the
// columns become the root's properties in the order they first came. The
// graph is made only then: a refusal leaves nothing behind.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GML.h"

#include "GmlLexer.h"
#include "GmlNames.h"
#include "GmlRead.h"
#include "Multigraph.h"

#include "DataSet.h"
#include "Error.h"
#include "FastPaths.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ViewProperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvrb {
namespace {

using gml::Kind;
using gml::Value;
using identity::Side;

constexpr unsigned int MAX_DEPTH = 64;
constexpr std::uint64_t PROGRESS_STEP = 1 << 16;

/// The text of the values kept, in blocks that never move.
class Arena {
public:
  const char *copy(std::string_view t) {
    if (t.empty())
      return ""; // no block yet to point into, and no bytes to copy
    if (t.size() > left_) {
      const std::size_t size = std::max(BLOCK, t.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      next_ = blocks_.back().get();
      left_ = size;
    }
    char *at = next_;
    std::memcpy(at, t.data(), t.size());
    next_ += t.size();
    left_ -= t.size();
    return at;
  }

private:
  static constexpr std::size_t BLOCK = std::size_t(1) << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char *next_ = nullptr;
  std::size_t left_ = 0;
};

/// Values past this size are refused: an entry keeps the size beside the kind.
constexpr std::size_t MAX_VALUE = (std::size_t(1) << 29) - 1;

/// One value of a column: the element (its position on its side) and the
/// token's text, a copy in the reader's arena. Marks are networkx's list
/// starts: the element has a list.
struct Entry {
  const char *data;
  std::uint32_t element;
  std::uint32_t sizeKind; // size << 3 | kind
  Kind kind() const { return static_cast<Kind>(sizeKind & 7); }
  std::string_view text() const { return std::string_view(data, sizeKind >> 3); }
  bool mark() const { return kind() == Kind::String && text() == gml::LIST_START; }
};
static_assert(sizeof(Entry) == 16, "an entry a value, of a few million");

/// The values of one flattened key, on nodes and on edges. A deque grows
/// without moving what it holds.
struct Column {
  std::string name;
  std::deque<Entry> entries[2]; // Side::Nodes, Side::Edges
  std::uint32_t last[2] = {UINT32_MAX, UINT32_MAX};
  bool isId = false; // the column of the elements' own ids
  bool repeated = false, anyString = false, anyReal = false, anyWide = false;
  // networkx writes integers past 32 bits as strings: a key whose strings
  // all are such integers, beside integers, holds integers.
  bool anyInt = false, stringsWideInts = true;
};

enum class Type { Int, Long, Double, String, DoubleVector, StringVector };

/// Whether the string `v` is an integer within 64 bits but past 32, as
/// networkx writes those.
bool wideIntText(const Value &v) {
  std::string_view t = v.text;
  if (!t.empty() && t[0] == '-')
    t.remove_prefix(1);
  if (t.empty() || t.size() > 19 || (t.size() > 1 && t[0] == '0'))
    return false;
  for (char c : t)
    if (c < '0' || c > '9')
      return false;
  const std::int64_t n = gml::intOf(Value{Kind::Int, v.text, 0});
  return std::to_string(n) == v.text && (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max());
}

bool networkxWide(const Column &c) { return c.anyString && c.stringsWideInts && c.anyInt && !c.anyReal; }

Type typeOf(const Column &c) {
  if (c.repeated)
    return c.anyString ? Type::StringVector : Type::DoubleVector;
  if (networkxWide(c))
    return Type::Long;
  if (c.anyString)
    return Type::String;
  if (c.anyReal)
    return Type::Double;
  return c.anyWide ? Type::Long : Type::Int;
}

double numberOf(const Entry &e) { return gml::realOf(Value{e.kind(), e.text(), 0}); }
std::string textOf(const Entry &e) {
  return e.kind() == Kind::String ? gml::stringOf(Value{e.kind(), e.text(), 0}) : std::string(e.text());
}

std::size_t sideIndex(Side s) { return s == Side::Nodes ? 0 : 1; }

/// The number `id` writes as the host writes integers ("7", not "07" or
/// "+7"), when it is below UINT32_MAX.
bool positionOf(std::string_view id, std::uint32_t &position) {
  if (id.empty() || id.size() > 10 || (id[0] == '0' && id.size() > 1))
    return false;
  std::uint64_t v = 0;
  for (char c : id) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  position = static_cast<std::uint32_t>(v);
  return v < UINT32_MAX;
}

/// The text a node's id (or an edge end, a gid) names it by: an integer as
/// written, a string decoded; `scratch` holds a decoded one.
std::string_view idText(const Value &v, std::string &scratch) {
  if (v.kind != Kind::String || v.text.find('&') == std::string_view::npos)
    return v.text;
  scratch = gml::stringOf(v);
  return scratch;
}

/// A node's `gid`: the id of the group node it belongs to.
struct GroupOf {
  std::uint32_t node;
  std::string parent; // the id's text
  kvr::Where where;
};

/// The attributes our writer gives a group's subgraph, on its node.
struct GroupAttributes {
  std::uint32_t node;
  kvr::Where where;
  kvr::DataSet attributes;
};

/// An edge end to look up: its text in hand, by offset.
struct End {
  std::uint32_t edge;
  bool target;
  Kind kind;
  std::size_t offset; // of the text, in the lexer's hand until the end is looked up
  std::uint32_t size;
  std::size_t at;     // of the value
};

/// An end naming a node not seen yet.
struct PendingEnd {
  std::uint32_t edge;
  bool target;
  std::string text, id; // as written, and the id it names
  kvr::Where where;
};

class Reader {
public:
  Reader(std::istream &in, kvr::ReadBudget &budget, const kvr::ReadOptions &options, std::size_t block)
      : lex_(in, budget, block), budget_(budget), options_(options) {}

  std::unique_ptr<kvr::Graph> read();

private:
  void take(std::size_t offset, const char *what) {
    if (!budget_.take(1))
      lex_.fail(offset, budget_.refusal(what, 1));
  }
  void graph(const kvr::Where &at);
  void element(Side side, std::size_t at);
  void elementList(Side side, std::uint32_t index, std::string &path, unsigned int depth, std::size_t at);
  void add(Side side, std::uint32_t index, const std::string &path, const Value &v);
  Column &column(Side side, const std::string &path);
  void nodeId(std::uint32_t index, const Value &v);
  /// The node of `id` (hashed `h`), an invalid one for none.
  kvr::node nodeOf(std::string_view id, std::uint64_t h) const;
  void endRun();
  void queueEnd(const End &end);
  void resolveEnds();
  /// The value `v` (after key `key`) as an attribute of `ds`, lists nested.
  void attribute(kvr::DataSet &ds, std::vector<std::string> &lists, std::string_view key, const Value &v,
                 unsigned int depth);
  void list(kvr::DataSet &ds, std::size_t at, unsigned int depth);
  void note() {
    if (++elements_ % PROGRESS_STEP == 0 && options_.progress)
      options_.progress(elements_);
  }

  std::unique_ptr<kvr::Graph> build();
  void makeGroups(kvr::Graph &root);
  bool groupNode(std::string_view id, kvr::node &n) const;
  void makeProperties(kvr::Graph &root, identity::PresenceRecord &presence);

  gml::Lexer lex_;
  kvr::ReadBudget &budget_;
  const kvr::ReadOptions &options_;

  std::uint32_t nodes_ = 0;
  std::vector<std::pair<kvr::node, kvr::node>> ends_;
  std::vector<PendingEnd> pending_; // ends naming a node not seen yet
  // Ends looked up a batch at a time, each batch's table slots fetched
  // first: a table of many ids misses the cache at nearly every end.
  static constexpr std::size_t END_BATCH = 64;
  std::vector<std::pair<End, std::uint64_t>> batch_;
  NodeIds ids_; // the nodes by their GML ids' text, past the run of positions
  // While every node's id is its position ("0", "1", ...), as igraph and
  // networkx write them, the ids and the ends that name them need no
  // table: ids_ is filled when a node breaks the run.
  bool positions_ = kvr::fastPaths();
  std::uint32_t positioned_ = 0; // nodes in the run
  Arena arena_; // the columns' text
  std::vector<Column> columns_;
  std::unordered_map<std::string, std::size_t> byName_;
  // Per side, the column of the k-th key of the last element: elements
  // mostly repeat their keys in order, so most lookups compare one name.
  std::vector<std::size_t> recent_[2];
  std::size_t keyIndex_ = 0;
  std::uint64_t elements_ = 0;

  bool haveGraph_ = false;
  kvr::DataSet head_, attributes_;
  std::vector<std::string> headLists_, attributeLists_;
  std::string edgeDefault_;
  bool multigraphOne_ = false;
  std::string idsKey_;
  bool idsKeyGiven_ = false;
  std::vector<GroupOf> groups_;
  std::vector<GroupAttributes> groupAttributes_;
  kvr::Where end_; // of the document
};

std::unique_ptr<kvr::Graph> Reader::read() {
  while (!lex_.atEnd()) {
    if (lex_.low())
      lex_.release();
    const gml::Pair p = lex_.pair();
    const Value &v = p.value;
    if (p.key == "graph" && v.kind == Kind::List) {
      if (haveGraph_)
        lex_.fail(p.offset, "a document holding more than one graph is not supported");
      haveGraph_ = true;
      graph(lex_.where(v.offset));
    } else {
      attribute(head_, headLists_, p.key, v, 0);
    }
  }
  end_ = lex_.where(lex_.offset());
  if (!haveGraph_)
    throw kvr::FormatError(end_, "the document holds no graph [ ... ]");
  return build();
}

void Reader::graph(const kvr::Where &at) {
  while (!lex_.closes()) {
    if (lex_.atEnd())
      throw kvr::FormatError(at, "the list that opens here is not closed");
    // Between the graph's keys no view into the text is held: the ends
    // waiting to be looked up go first.
    if (lex_.low()) {
      resolveEnds();
      lex_.release();
    }
    const gml::Pair p = lex_.pair();
    const std::string_view key = p.key;
    const std::size_t keyAt = p.offset;
    const Value &v = p.value;
    if (key == "node" || key == "edge") {
      if (v.kind != Kind::List)
        lex_.fail(v.offset, std::string("a ") + std::string(key) + " must be a list");
      element(key == "node" ? Side::Nodes : Side::Edges, keyAt);
      continue;
    }
    if (key == "directed") {
      if (v.kind != Kind::Int || (gml::intOf(v) != 0 && gml::intOf(v) != 1))
        lex_.fail(v.offset, "directed must be 0 or 1");
      edgeDefault_ = gml::intOf(v) == 1 ? "directed" : "undirected";
      continue;
    }
    if (key == gml::IDS_KEY && v.kind == Kind::String) {
      idsKey_ = gml::stringOf(v);
      idsKeyGiven_ = true;
      continue;
    }
    if (key == "multigraph" && v.kind == Kind::Int && gml::intOf(v) == 1)
      multigraphOne_ = true; // kept below unless the edges say it
    take(keyAt, "the graph's attributes");
    attribute(attributes_, attributeLists_, key == "id" ? std::string_view(identity::ID) : key, v, 0);
  }
}

void Reader::element(Side side, std::size_t at) {
  const bool edge = side == Side::Edges;
  const std::uint32_t index = edge ? static_cast<std::uint32_t>(ends_.size()) : nodes_;
  if (index == UINT32_MAX)
    lex_.fail(at, std::string("more than 4294967294 ") + (edge ? "edges" : "nodes"));
  take(at, edge ? "the edges" : "the nodes");
  note();
  if (edge)
    ends_.emplace_back();
  else
    ++nodes_;
  keyIndex_ = 0;
  std::string path;
  bool haveEnd[2] = {false, false}, haveId = false;
  while (!lex_.closes()) {
    if (lex_.atEnd())
      lex_.fail(at, std::string("the ") + (edge ? "edge" : "node") + " that starts here is not closed");
    const gml::Pair p = lex_.pair();
    const std::string_view key = p.key;
    const Value &v = p.value;
    if (v.kind == Kind::List) {
      if (!edge && key == gml::GROUP_ATTRIBUTES) {
        groupAttributes_.push_back({index, lex_.where(v.offset), kvr::DataSet()});
        list(groupAttributes_.back().attributes, v.offset, 1);
        continue;
      }
      path.assign(key);
      elementList(side, index, path, 1, v.offset);
      continue;
    }
    if (!edge && key == "gid") {
      if (v.kind == Kind::Real)
        lex_.fail(v.offset, "a gid must name a node's id");
      std::string scratch;
      groups_.push_back({index, std::string(idText(v, scratch)), lex_.where(v.offset)});
      continue;
    }
    if (key == "id") {
      if (haveId)
        lex_.fail(v.offset, std::string("the ") + (edge ? "edge" : "node") + " has a second id");
      haveId = true;
      if (v.kind == Kind::Real)
        lex_.fail(v.offset, "an id must be an integer or a string");
      if (!edge)
        nodeId(index, v);
      take(v.offset, "the ids");
      add(side, index, gml::ID_COLUMN, v);
      continue;
    }
    if (edge && (key == "source" || key == "target")) {
      const bool target = key == "target";
      if (haveEnd[target])
        lex_.fail(v.offset, std::string("the edge has a second ") + std::string(key));
      haveEnd[target] = true;
      if (v.kind == Kind::Real)
        lex_.fail(v.offset, "an edge end must name a node's id");
      queueEnd({index, target, v.kind, lex_.offsetOf(v.text), static_cast<std::uint32_t>(v.text.size()), v.offset});
      continue;
    }
    path.assign(key);
    take(v.offset, "the values");
    add(side, index, path, v);
  }
  if (edge && (!haveEnd[0] || !haveEnd[1]))
    lex_.fail(at, std::string("the edge that starts here has no ") + (haveEnd[0] ? "target" : "source"));
  if (!edge && !haveId && positions_)
    endRun();
}

void Reader::elementList(Side side, std::uint32_t index, std::string &path, unsigned int depth, std::size_t at) {
  if (depth >= MAX_DEPTH)
    lex_.fail(at, "lists nested more than 64 deep are not supported");
  const std::size_t prefix = path.size();
  while (!lex_.closes()) {
    if (lex_.atEnd())
      lex_.fail(at, "the list that opens here is not closed");
    const gml::Pair p = lex_.pair();
    const std::string_view key = p.key;
    const Value &v = p.value;
    path.resize(prefix);
    path += '.';
    path.append(key);
    if (v.kind == Kind::List) {
      elementList(side, index, path, depth + 1, v.offset);
      continue;
    }
    take(v.offset, "the values");
    add(side, index, path, v);
  }
  path.resize(prefix);
}

Column &Reader::column(Side side, const std::string &path) {
  std::vector<std::size_t> &recent = recent_[sideIndex(side)];
  const std::size_t k = keyIndex_++;
  if (k < recent.size() && columns_[recent[k]].name == path)
    return columns_[recent[k]];
  auto found = byName_.find(path);
  std::size_t c;
  if (found != byName_.end()) {
    c = found->second;
  } else {
    c = columns_.size();
    columns_.emplace_back();
    columns_.back().name = path;
    byName_.emplace(path, c);
  }
  if (k < recent.size())
    recent[k] = c;
  else
    recent.push_back(c);
  return columns_[c];
}

void Reader::add(Side side, std::uint32_t index, const std::string &path, const Value &v) {
  Column &c = column(side, path);
  const std::size_t s = sideIndex(side);
  const bool mark = v.kind == Kind::String && v.text == gml::LIST_START;
  if (c.last[s] == index) {
    if (path == gml::ID_COLUMN)
      lex_.fail(v.offset, "the element has a second id");
    c.repeated = true;
    if (!c.entries[s].empty() && c.entries[s].back().mark()) // the list's first item
      c.entries[s].pop_back();
  } else if (mark) {
    c.repeated = true;
  }
  c.last[s] = index;
  if (v.text.size() > MAX_VALUE)
    lex_.fail(v.offset, "a value of 512 MiB or more is not supported");
  c.entries[s].push_back({arena_.copy(v.text), index,
                          static_cast<std::uint32_t>(v.text.size() << 3 | static_cast<unsigned int>(v.kind))});
  if (mark)
    return;
  if (v.kind == Kind::String || v.kind == Kind::BigInt) {
    c.anyString = true;
    c.stringsWideInts = c.stringsWideInts && v.kind == Kind::String && wideIntText(v);
  } else if (v.kind == Kind::Real) {
    c.anyReal = true;
  } else if (v.kind == Kind::Int) {
    c.anyInt = true;
    const std::int64_t n = gml::intOf(v);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      c.anyWide = true;
  }
}

void Reader::endRun() {
  positions_ = false;
  for (std::uint32_t i = 0; i < positioned_; ++i)
    ids_.insert(std::to_string(i), kvr::node(i));
}

kvr::node Reader::nodeOf(std::string_view id, std::uint64_t h) const {
  std::uint32_t p = 0;
  if (positions_ && positionOf(id, p) && p < positioned_)
    return kvr::node(p);
  return ids_.find(id, h);
}

void Reader::nodeId(std::uint32_t index, const Value &v) {
  std::string scratch;
  const std::string_view id = idText(v, scratch);
  if (positions_) {
    std::uint32_t p = 0;
    if (positionOf(id, p) && p == index) {
      ++positioned_;
      return;
    }
    endRun();
  }
  if (ids_.insert(id, kvr::node(index)) != kvr::node(index))
    lex_.fail(v.offset, "the node id " + std::string(v.kind == Kind::String ? "\"" : "") + std::string(v.text) +
                            (v.kind == Kind::String ? "\"" : "") + " is given twice");
}

void Reader::queueEnd(const End &end) {
  std::string scratch;
  const std::string_view id = idText(Value{end.kind, lex_.textAt(end.offset, end.size), 0}, scratch);
  std::uint32_t p = 0;
  if (positions_ && positionOf(id, p) && p < positioned_) {
    (end.target ? ends_[end.edge].second : ends_[end.edge].first) = kvr::node(p);
    return;
  }
  const std::uint64_t h = NodeIds::hash(id);
  ids_.prefetch(h);
  batch_.emplace_back(end, h);
  if (batch_.size() == END_BATCH)
    resolveEnds();
}

void Reader::resolveEnds() {
  std::string scratch;
  for (const auto &b : batch_) {
    const End &e = b.first;
    const Value v{e.kind, lex_.textAt(e.offset, e.size), e.at};
    const std::string_view id = idText(v, scratch);
    const kvr::node n = nodeOf(id, b.second);
    if (n.isValid())
      (e.target ? ends_[e.edge].second : ends_[e.edge].first) = n;
    else
      pending_.push_back({e.edge, e.target, std::string(v.text), std::string(id), lex_.where(e.at)});
  }
  batch_.clear();
}

void Reader::attribute(kvr::DataSet &ds, std::vector<std::string> &lists, std::string_view key, const Value &v,
                       unsigned int depth) {
  const std::string name = key == identity::ID ? std::string(key) : identity::hostName(key);
  const bool mark = v.kind == Kind::String && v.text == gml::LIST_START;
  auto value = [&](kvr::DataSet &into, const std::string &entry) {
    switch (v.kind) {
    case Kind::Int: {
      const std::int64_t n = gml::intOf(v);
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        into.set(entry, static_cast<int>(n));
      else
        into.set(entry, static_cast<long>(n));
      break;
    }
    case Kind::Real:
      into.set(entry, gml::realOf(v));
      break;
    case Kind::BigInt:
      into.set(entry, std::string(v.text));
      break;
    case Kind::String:
      into.set(entry, gml::stringOf(v));
      break;
    case Kind::List: {
      kvr::DataSet nested;
      list(nested, v.offset, depth + 1);
      into.set(entry, nested);
      break;
    }
    }
  };
  const bool isList = std::find(lists.begin(), lists.end(), name) != lists.end();
  if (!isList && (mark || ds.exists(name))) {
    // A key given again: the values so far become the first items of a list.
    kvr::DataSet items = identity::newList();
    if (!mark)
      items.setData(identity::nextItem(items), ds.getData(name)->clone());
    ds.set(name, items);
    lists.push_back(name);
    if (mark)
      return;
  }
  if (std::find(lists.begin(), lists.end(), name) == lists.end()) {
    value(ds, name);
    return;
  }
  // The list is held in the set; its items are added in place.
  kvr::DataSet items;
  ds.get(name, items);
  if (!mark || items.size() > 1)
    value(items, identity::nextItem(items));
  ds.set(name, items);
}

void Reader::list(kvr::DataSet &ds, std::size_t at, unsigned int depth) {
  if (depth >= MAX_DEPTH)
    lex_.fail(at, "lists nested more than 64 deep are not supported");
  std::vector<std::string> lists;
  while (!lex_.closes()) {
    if (lex_.atEnd())
      lex_.fail(at, "the list that opens here is not closed");
    const gml::Pair p = lex_.pair();
    take(p.offset, "the graph's attributes");
    attribute(ds, lists, p.key, p.value, depth);
  }
}

// ==== building ===============================================================

std::unique_ptr<kvr::Graph> Reader::build() {
  resolveEnds();
  for (const PendingEnd &p : pending_) {
    const kvr::node n = nodeOf(p.id, NodeIds::hash(p.id));
    if (!n.isValid())
      throw kvr::FormatError(p.where, std::string("the edge ") + (p.target ? "target " : "source ") + p.text +
                                          " names no node");
    (p.target ? ends_[p.edge].second : ends_[p.edge].first) = n;
  }
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  kvr::Graph &root = *g;
  root.addNodes(nodes_);
  const bool undirected = edgeDefault_ != "directed";
  if (multigraphOne_ && !gml::parallelEdges(ends_, undirected))
    multigraphOne_ = false; // the writer cannot tell it: kept as an attribute
  root.addEdges(std::move(ends_));
  identity::PresenceRecord presence;
  makeProperties(root, presence);
  makeGroups(root);

  if (!head_.empty())
    root.setAttribute(gml::HEAD, head_);
  if (!(edgeDefault_ == "directed"))
    root.setAttribute(identity::EDGEDEFAULT, edgeDefault_);
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(attributes_.getValues());
  while (it->hasNext()) {
    auto entry = it->next();
    if (entry.first == "multigraph" && multigraphOne_)
      continue;
    root.getAttributes().setData(entry.first, entry.second->clone());
  }
  presence.store(root);
  return g;
}

bool Reader::groupNode(std::string_view id, kvr::node &n) const {
  n = nodeOf(id, NodeIds::hash(id));
  return n.isValid();
}

void Reader::makeGroups(kvr::Graph &root) {
  if (groups_.empty() && groupAttributes_.empty())
    return;
  ParentForest forest;
  for (const GroupOf &g : groups_)
    forest.name(kvr::node(g.node), g.parent, g.where);
  // A gid names the node by its id's text; an integer id also by its value
  // ("+1" is 1).
  forest.build(root, [this](std::string_view id, kvr::node &n) { return groupNode(id, n); }, budget_, end_);
  const auto *holder = static_cast<const kvr::GraphProperty *>(root.getLocalProperty(groups::HOLDER));
  for (GroupAttributes &g : groupAttributes_) {
    kvr::Graph *sg = holder != nullptr ? holder->getNodeValue(kvr::node(g.node)) : nullptr;
    if (sg == nullptr)
      throw kvr::FormatError(g.where, std::string("the node holds no group for its ") + gml::GROUP_ATTRIBUTES);
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(g.attributes.getValues());
    while (it->hasNext()) {
      const auto entry = it->next();
      int directed = -1;
      if (entry.first == "directed" && g.attributes.get("directed", directed) && (directed == 0 || directed == 1))
        sg->setAttribute(identity::EDGEDEFAULT, std::string(directed == 1 ? "directed" : "undirected"));
      else
        sg->getAttributes().setData(entry.first == "id" ? std::string(identity::ID) : entry.first,
                                    entry.second->clone());
    }
  }
}

template <typename P, typename Conv>
void fill(P &p, Column &c, std::uint32_t count[2], identity::PresenceRecord &presence, const std::string &name,
          Conv conv) {
  for (Side side : {Side::Nodes, Side::Edges}) {
    std::deque<Entry> &entries = c.entries[sideIndex(side)];
    identity::Presence pr;
    pr.form = identity::Presence::Form::DefaultsListed;
    std::uint32_t elements = 0;
    typedef typename P::NodeValue Held;
    for (std::size_t i = 0; i < entries.size();) {
      const std::uint32_t element = entries[i].element;
      Held v = conv(entries, i); // advances i past the element's entries
      ++elements;
      if (kvr::sameValue(v, Held()))
        pr.listed.push_back(element);
      if (side == Side::Nodes)
        p.setNodeValue(kvr::node(element), std::move(v));
      else
        p.setEdgeValue(kvr::edge(element), std::move(v));
    }
    if (elements < count[sideIndex(side)])
      presence.set(name, side, pr);
    std::deque<Entry>().swap(entries);
  }
}

void Reader::makeProperties(kvr::Graph &root, identity::PresenceRecord &presence) {
  std::uint32_t count[2] = {nodes_, static_cast<std::uint32_t>(root.edgeCount())};
  // The ids: ours (IDS_KEY) name the key that holds them, and the GML ids are
  // positions; else the GML ids, unless they are the positions 0, 1, ...
  // of the nodes and no edge has one.
  std::size_t idColumn = columns_.size();
  if (idsKeyGiven_) {
    auto k = byName_.find(idsKey_);
    auto id = byName_.find(gml::ID_COLUMN);
    if (id != byName_.end())
      columns_[id->second].name.clear(); // positions
    if (k != byName_.end())
      idColumn = k->second;
  } else if (auto id = byName_.find(gml::ID_COLUMN); id != byName_.end()) {
    const Column &c = columns_[id->second];
    bool positions = c.entries[1].empty() && c.entries[0].size() == nodes_;
    for (std::uint32_t i = 0; positions && i < nodes_; ++i)
      positions = c.entries[0][i].kind() == Kind::Int && gml::intOf(Value{Kind::Int, c.entries[0][i].text(), 0}) == i;
    if (positions)
      columns_[id->second].name.clear();
    else
      idColumn = id->second;
  }
  if (idColumn < columns_.size())
    columns_[idColumn].isId = true;

  // The view properties, where their keys hold what they need.
  auto find = [&](const char *name) -> Column * {
    auto it = byName_.find(name);
    return it == byName_.end() || columns_[it->second].name != name ? nullptr : &columns_[it->second];
  };
  auto numericNodes = [&](Column *c) {
    return c == nullptr || (!c->repeated && !c->anyString && c->entries[1].empty());
  };
  Column *layout[3] = {find("graphics.x"), find("graphics.y"), find("graphics.z")};
  Column *size[3] = {find("graphics.w"), find("graphics.h"), find("graphics.d")};
  Column *fillColumn = find("graphics.fill");
  const bool viewNames[3] = {find(view::LAYOUT) == nullptr, find(view::SIZE) == nullptr,
                             find(view::COLOR) == nullptr};
  bool haveLayout = viewNames[0] && (layout[0] || layout[1]) && numericNodes(layout[0]) &&
                    numericNodes(layout[1]) && numericNodes(layout[2]);
  bool haveSize =
      viewNames[1] && (size[0] || size[1]) && numericNodes(size[0]) && numericNodes(size[1]) && numericNodes(size[2]);
  bool haveColor = viewNames[2] && fillColumn != nullptr && !fillColumn->repeated;
  if (haveColor)
    for (auto &side : fillColumn->entries) {
      kvr::Color c;
      for (const Entry &e : side)
        haveColor = haveColor && e.kind() == Kind::String && view::parseHexColor(e.text(), c);
    }
  // yEd's edge bends: graphics [ Line [ point [ x y ] ... ] ]: on each edge
  // as many x as y, and as many z or none.
  Column *bend[3] = {find("graphics.Line.point.x"), find("graphics.Line.point.y"), find("graphics.Line.point.z")};
  auto numericEdges = [&](Column *c) { return c == nullptr || (!c->anyString && c->entries[0].empty()); };
  // The layout claims graphics x, y and z: none may stay a key of its own.
  const bool nodeKeysStay = !haveLayout && (layout[0] || layout[1] || layout[2]);
  bool haveBends = viewNames[0] && !nodeKeysStay && bend[0] && bend[1] && numericEdges(bend[0]) &&
                   numericEdges(bend[1]) && numericEdges(bend[2]) &&
                   bend[0]->entries[1].size() == bend[1]->entries[1].size();
  for (std::size_t i = 0; haveBends && i < bend[0]->entries[1].size(); ++i)
    haveBends = bend[1]->entries[1][i].element == bend[0]->entries[1][i].element;
  std::vector<std::uint32_t> zOf; // per x entry, its z entry; UINT32_MAX for none
  if (haveBends && bend[2] != nullptr) {
    const std::deque<Entry> &xs = bend[0]->entries[1], &zs = bend[2]->entries[1];
    zOf.assign(xs.size(), UINT32_MAX);
    std::size_t z = 0;
    for (std::size_t i = 0; haveBends && i < xs.size();) {
      std::size_t j = i;
      while (j < xs.size() && xs[j].element == xs[i].element)
        ++j;
      std::size_t k = z;
      while (k < zs.size() && zs[k].element == xs[i].element)
        ++k;
      if (k != z && k - z != j - i)
        haveBends = false;
      for (std::size_t n = 0; haveBends && k != z && n < j - i; ++n)
        zOf[i + n] = static_cast<std::uint32_t>(z + n);
      z = k;
      i = j;
    }
    haveBends = haveBends && z == zs.size();
  }
  bool madeLayout = false, madeSize = false;

  auto scalar = [](auto conv) {
    return [conv](std::deque<Entry> &entries, std::size_t &i) { return conv(entries[i++]); };
  };
  auto vector = [](auto conv) {
    return [conv](std::deque<Entry> &entries, std::size_t &i) {
      std::vector<decltype(conv(entries[i]))> v;
      const std::uint32_t element = entries[i].element;
      for (; i < entries.size() && entries[i].element == element; ++i)
        if (!entries[i].mark())
          v.push_back(conv(entries[i]));
      return v;
    };
  };

  /// A node's value made of up to three columns, `missing` for those it lacks.
  auto triple = [&](const char *name, Column *const parts[3], kvr::Vec3f missing, auto &prop) {
    std::vector<std::uint32_t> has;
    for (int k = 0; k < 3; ++k)
      if (parts[k])
        for (const Entry &e : parts[k]->entries[0])
          has.push_back(e.element);
    std::sort(has.begin(), has.end());
    has.erase(std::unique(has.begin(), has.end()), has.end());
    identity::Presence pr;
    pr.form = identity::Presence::Form::DefaultsListed;
    std::size_t at[3] = {0, 0, 0};
    for (std::uint32_t element : has) {
      float v[3] = {missing.x, missing.y, missing.z};
      for (int k = 0; k < 3; ++k) {
        if (!parts[k])
          continue;
        const std::deque<Entry> &entries = parts[k]->entries[0];
        if (at[k] < entries.size() && entries[at[k]].element == element)
          v[k] = static_cast<float>(numberOf(entries[at[k]++]));
      }
      const kvr::Vec3f value(v[0], v[1], v[2]);
      if (kvr::sameValue(value, prop.getNodeDefaultValue()))
        pr.listed.push_back(element);
      prop.setNodeValue(kvr::node(element), value);
    }
    if (has.size() < count[0])
      presence.set(name, Side::Nodes, pr);
    for (int k = 0; k < 3; ++k)
      if (parts[k])
        parts[k]->name.clear();
  };
  /// The edges' bends, a point of each x, y (and z) in turn.
  auto bends = [&](kvr::LayoutProperty &prop) {
    const std::deque<Entry> &xs = bend[0]->entries[1];
    identity::Presence pr;
    pr.form = identity::Presence::Form::DefaultsListed;
    std::uint32_t edges = 0;
    for (std::size_t i = 0; i < xs.size();) {
      const std::uint32_t element = xs[i].element;
      std::vector<kvr::Coord> points;
      for (; i < xs.size() && xs[i].element == element; ++i)
        points.emplace_back(static_cast<float>(numberOf(xs[i])), static_cast<float>(numberOf(bend[1]->entries[1][i])),
                            zOf.empty() || zOf[i] == UINT32_MAX
                                ? 0.0f
                                : static_cast<float>(numberOf(bend[2]->entries[1][zOf[i]])));
      ++edges;
      prop.setEdgeValue(kvr::edge(element), points);
    }
    if (edges < count[1])
      presence.set(view::LAYOUT, Side::Edges, pr);
    for (int k = 0; k < 3; ++k)
      if (bend[k])
        bend[k]->name.clear();
  };
  auto none = identity::Presence{identity::Presence::Form::DefaultsListed, {}};

  // yEd's isGroup 1 on a node that groups others: the hierarchy says it.
  if (auto g = byName_.find("isGroup"); g != byName_.end() && !groups_.empty()) {
    std::vector<bool> parents(nodes_, false);
    for (const GroupOf &m : groups_) {
      kvr::node n;
      if (groupNode(m.parent, n))
        parents[n.id] = true;
    }
    Column &c = columns_[g->second];
    std::deque<Entry> &entries = c.entries[0];
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry &e) {
                                   return e.kind() == Kind::Int && e.text() == "1" && parents[e.element];
                                 }),
                  entries.end());
    if (entries.empty() && c.entries[1].empty())
      c.name.clear();
  }

  // The ids first, as every format's reader makes them.
  std::vector<Column *> order;
  if (idColumn < columns_.size())
    order.push_back(&columns_[idColumn]);
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (i != idColumn)
      order.push_back(&columns_[i]);
  for (Column *column : order) {
    Column &c = *column;
    if (c.name.empty())
      continue;
    const bool nodeLayout = haveLayout && (&c == layout[0] || &c == layout[1] || &c == layout[2]);
    const bool edgeLayout = haveBends && (&c == bend[0] || &c == bend[1] || &c == bend[2]);
    if (!madeLayout && (nodeLayout || edgeLayout)) {
      madeLayout = true;
      auto &prop = *root.getLocalProperty<kvr::LayoutProperty>(view::LAYOUT);
      if (haveLayout)
        triple(view::LAYOUT, layout, kvr::Vec3f(0, 0, 0), prop);
      else if (count[0] != 0)
        presence.set(view::LAYOUT, Side::Nodes, none);
      if (haveBends)
        bends(prop);
      else if (count[1] != 0)
        presence.set(view::LAYOUT, Side::Edges, none);
      continue;
    }
    if (haveSize && !madeSize && (c.name == "graphics.w" || c.name == "graphics.h" || c.name == "graphics.d")) {
      madeSize = true;
      triple(view::SIZE, size, kvr::Vec3f(1, 1, 1), *root.getLocalProperty<kvr::SizeProperty>(view::SIZE));
      if (count[1] != 0)
        presence.set(view::SIZE, Side::Edges, none);
      continue;
    }
    if (haveColor && c.name == "graphics.fill") {
      auto *p = root.getLocalProperty<kvr::ColorProperty>(view::COLOR);
      fill(*p, c, count, presence, view::COLOR, scalar([](const Entry &e) {
             kvr::Color col;
             view::parseHexColor(e.text(), col);
             return col;
           }));
      continue;
    }
    const std::string name = c.isId ? std::string(identity::ID) : identity::hostName(c.name);
    auto asInt = [](const Entry &e) { return static_cast<int>(gml::intOf(Value{e.kind(), e.text(), 0})); };
    auto asLong = [](const Entry &e) { return gml::intOf(Value{e.kind(), e.text(), 0}); };
    switch (typeOf(c)) {
    case Type::Int:
      fill(*root.getLocalProperty<kvr::IntegerProperty>(name), c, count, presence, name, scalar(asInt));
      break;
    case Type::Long:
      fill(*root.getLocalProperty<kvr::LongProperty>(name), c, count, presence, name, scalar(asLong));
      break;
    case Type::Double:
      fill(*root.getLocalProperty<kvr::DoubleProperty>(name), c, count, presence, name, scalar(numberOf));
      break;
    case Type::String:
      fill(*root.getLocalProperty<kvr::StringProperty>(name), c, count, presence, name, scalar(textOf));
      break;
    case Type::DoubleVector:
      fill(*root.getLocalProperty<kvr::DoubleVectorProperty>(name), c, count, presence, name, vector(numberOf));
      break;
    case Type::StringVector:
      fill(*root.getLocalProperty<kvr::StringVectorProperty>(name), c, count, presence, name, vector(textOf));
      break;
    }
  }
}

} // namespace

namespace gml {

std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options, std::size_t block) {
  kvr::ReadBudget budget(options);
  Reader reader(in, budget, options, block);
  return reader.read();
}

} // namespace gml

std::unique_ptr<kvr::Graph> readGML(std::istream &in, const kvr::ReadOptions &options) {
  return gml::read(in, options, gml::Lexer::BLOCK);
}

} // namespace kvrb
