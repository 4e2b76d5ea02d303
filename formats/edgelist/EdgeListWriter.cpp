//===- EdgeListWriter.cpp - a host graph as an edge list ------------------===//
//
// Everything is checked before the first byte goes out: what the dialect
// cannot carry is refused by name, so a refused graph writes nothing.
// Then one line an edge, staged in a block and written a block at a time.
//
//===----------------------------------------------------------------------===//
#include "kvrb/EdgeList.h"

#include "FastPaths.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeCells.h"
#include "kvrb/OrderedBlocks.h"
#include "kvrb/ValueText.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace kvrb {
namespace edgelist {
namespace {

/// Output staged in blocks. Borrows the stream.
class Out : public StagedOutput {
public:
  // The base class is given the message for a stream that fails; this class only adds the ways to
  // append.
  explicit Out(std::ostream &os) : StagedOutput(os, "the document could not be written") {}
  Out &operator<<(std::string_view s) {
    text().append(s);
    flushIfFull();
    return *this;
  }
  Out &operator<<(char c) {
    // A single character is staged without asking whether the block is full. The next string or
    // number appended makes that check, and the flush at the end of run() takes whatever is left.
    text().push_back(c);
    return *this;
  }
  // The longest value, -9223372036854775808, takes 20 characters, so the 24 bytes are enough and
  // the error code of to_chars need not be looked at.
  Out &operator<<(std::int64_t v) {
    char b[24];
    return *this << std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
  }
};

/// An edge property written as a column.
struct Column {
  const kvr::PropertyInterface *p;
  std::string name; // the user's
  const kvr::DoubleProperty *real = nullptr;
  const kvr::IntegerProperty *integer = nullptr;
  const kvr::LongProperty *wide = nullptr;

  // Valid only after columnOf() returned true for this column: with neither `real` nor `integer`
  // set, `wide` is dereferenced unchecked. Nothing but `out` is changed, so rows can be made side
  // by side.
  void write(std::string &out, kvr::edge e) const {
    if (real != nullptr) {
      valuetext::appendReal(out, real->getEdgeValue(e));
      return;
    }
    char b[24];
    const std::int64_t v = integer != nullptr ? integer->getEdgeValue(e) : wide->getEdgeValue(e);
    out.append(b, std::to_chars(b, b + sizeof b, v).ptr);
  }
};

// Fills `c` afresh and tells whether the values are of a type a column can hold: double, int or
// long. On false, `c` has no typed pointer and must not be written.
bool columnOf(const kvr::PropertyInterface &p, Column &c) {
  c = Column{&p, std::string(identity::userName(p.getName()))};
  c.real = dynamic_cast<const kvr::DoubleProperty *>(&p);
  c.integer = dynamic_cast<const kvr::IntegerProperty *>(&p);
  c.wide = dynamic_cast<const kvr::LongProperty *>(&p);
  return c.real != nullptr || c.integer != nullptr || c.wide != nullptr;
}

const char *dialectName(EdgeListDialect d) {
  switch (d) {
  case EdgeListDialect::Plain:
    return "an edge list";
  case EdgeListDialect::Snap:
    return "a SNAP list";
  case EdgeListDialect::Konect:
    return "a KONECT list";
  case EdgeListDialect::MatrixMarket:
    return "a MatrixMarket matrix";
  }
  return "";
}

// Serves one run: checkGraph() and nameNodes() append to columns_ and nodes_ without clearing
// them, so a second run would repeat their contents.
class Writer {
public:
  // Whatever graph of the hierarchy is passed, its root is what gets written. The choice of
  // threads is read once here and holds for the whole run.
  Writer(std::ostream &os, kvr::Graph &g, EdgeListDialect dialect)
      : out_(os), root_(*g.getRootGraph()), dialect_(dialect), fast_(kvr::fastPaths()) {}
  void run();

private:
  [[noreturn]] void refuse(const std::string &what) const {
    throw WriteError(std::string(dialectName(dialect_)) + " cannot hold " + what);
  }
  /// Whether `name` is a value column of the dialect.
  bool carried(const std::string &name) const;
  void checkGraph();
  void nameNodes();
  void header();
  void row(std::string &t, kvr::edge e) const;

  Out out_;
  kvr::Graph &root_;
  EdgeListDialect dialect_;
  const bool fast_;                // rows made on several threads
  std::vector<kvr::node> nodes_;   // the root's, in order
  NodeCells ends_;                 // each node's word: its name, or its number from 1
  std::vector<Column> columns_;
  std::string direction_;
  bool directionKnown_ = false;
};

// Only the name is judged here; checkGraph() also asks columnOf() about the type. Plain and
// MatrixMarket share the default, so each carries "weight" alone.
bool Writer::carried(const std::string &name) const {
  switch (dialect_) {
  case EdgeListDialect::Snap:
    return true;
  case EdgeListDialect::Konect:
    return name == "weight" || name == "timestamp";
  default:
    return name == "weight";
  }
}

// Besides refusing, this fills columns_, direction_ and directionKnown_, which header() and row()
// rely on.
void Writer::checkGraph() {
  if (root_.numberOfSubGraphs() != 0)
    refuse("subgraphs (the graph has " + std::to_string(root_.numberOfSubGraphs()) + ")");
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> attrs(root_.getAttributes().getValues());
  while (attrs->hasNext()) {
    const std::string name = attrs->next().first;
    if (!identity::bookkeeping(name))
      refuse("graph attributes ('" + std::string(identity::userName(name)) + "')");
  }
  directionKnown_ = identity::edgeDefault(root_, direction_);
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> props(root_.getLocalPropertyIterator());
  while (props->hasNext()) {
    const kvr::PropertyInterface &p = *props->next();
    const std::string user(identity::userName(p.getName()));
    if (identity::isIdProperty(p)) {
      // Node ids are left to nameNodes(), which turns them into the words of the rows; ids on
      // edges have no place in a row.
      if (p.numberOfNonDefaultValuatedEdges() != 0)
        refuse("edge ids ('" + p.getName() + "')");
      continue;
    }
    const bool nodeValues = p.numberOfNonDefaultValuatedNodes() != 0;
    const bool edgeValues = p.numberOfNonDefaultValuatedEdges() != 0;
    // A node property such as KONECT's bipartite, on a graph whose
    // nodes are all at its default, holds nothing for the edges.
    const identity::Presence onEdges = identity::presence(root_, p.getName(), identity::Side::Edges);
    const bool edgesHoldNone = !edgeValues && onEdges.form == identity::Presence::Form::DefaultsListed &&
                               onEdges.listed.empty();
    Column c;
    // A property that fails this test is not refused yet: below, it is refused if it has a
    // non-default value and otherwise left out. A weight whose edges are all at the default can
    // still become a column, unless its presence record says that no edge holds it.
    if (carried(user) && !edgesHoldNone && columnOf(p, c)) {
      if (nodeValues)
        refuse("node values of '" + user + "'");
      columns_.push_back(c);
      continue;
    }
    if (nodeValues || edgeValues)
      refuse(std::string(nodeValues ? "the node" : "the edge") + " property '" + user + "' (" +
             p.getPropertyTypeName() + ")");
  }
  // Properties come in the iterator's order, but KONECT's columns go by position: the weight
  // first, then the timestamp.
  if (dialect_ == EdgeListDialect::Konect && columns_.size() == 2 && columns_[0].name != "weight")
    std::swap(columns_[0], columns_[1]);
  if (dialect_ == EdgeListDialect::Snap)
    for (const Column &c : columns_)
      for (char ch : c.name)
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')
          refuse("a column named '" + c.name + "' (its header is words apart by white space)");
}

// Gives each node the word that stands for it in the rows. The two numbered dialects count from 1;
// the others use the ids, or the position from 0 when the graph has no id property.
void Writer::nameNodes() {
  std::unique_ptr<kvr::Iterator<kvr::node>> it(root_.getNodeIterator());
  unsigned int bound = 0;
  while (it->hasNext()) {
    const kvr::node n = it->next();
    // One past the largest node id, since ends_ is indexed by id and ids may have gaps: nodes 3
    // and 7 give 8. A graph without nodes gives 0.
    bound = std::max(bound, n.id + 1);
    nodes_.push_back(n);
  }
  ends_.assign(bound);
  const kvr::PropertyInterface *ids = identity::idProperty(root_);
  if (dialect_ == EdgeListDialect::Konect || dialect_ == EdgeListDialect::MatrixMarket) {
    // Nodes are numbered 1, 2, ... in order; ids that say otherwise are lost.
    for (std::size_t k = 0; k < nodes_.size(); ++k)
      ends_.set(nodes_[k], std::to_string(k + 1));
    if (ids == nullptr)
      return;
    // Ids are compared as text, so the integer 1 and the string "1" both suit the first node,
    // while "01" is refused.
    for (std::size_t k = 0; k < nodes_.size(); ++k)
      if (ids->getNodeStringValue(nodes_[k]) != std::to_string(k + 1))
        refuse("the node ids of '" + ids->getName() + "' (node " + std::to_string(k + 1) + " has the id '" +
               ids->getNodeStringValue(nodes_[k]) + "'; its nodes are numbered 1, 2, ... in order)");
    return;
  }
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    const std::string s = ids != nullptr ? ids->getNodeStringValue(nodes_[k]) : std::to_string(k);
    // Only a recorded id can be empty, as to_string never gives an empty text; that is why `ids`
    // is dereferenced without a test. The check also has to come before s[0] is read below.
    if (s.empty())
      refuse("a node without an id (node " + std::to_string(k) + " of '" + ids->getName() + "')");
    if (s.find_first_of(" \t\r\n") != std::string::npos || s[0] == '#' || s[0] == '%')
      refuse("the node id '" + s + "' (its words are apart by white space, and '#' or '%' starts a comment)");
    ends_.set(nodes_[k], s);
  }
  // firstRepeat() gives the position of a node whose word was already taken, or the number of
  // nodes when all words differ. Two nodes sharing a word would be read back as one.
  const std::size_t again = ends_.firstRepeat(nodes_.data(), nodes_.size());
  if (again != nodes_.size())
    refuse("two nodes of one id ('" + std::string(ends_[nodes_[again]]) + "')");
  // In these dialects a node is named only by the rows of its edges, so one without edges would
  // vanish from the list. KONECT and MatrixMarket returned earlier: their headers state the node
  // count.
  std::vector<bool> touched(ends_.bound());
  std::unique_ptr<kvr::Iterator<kvr::edge>> edges(root_.getEdgeIterator());
  while (edges->hasNext()) {
    const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(edges->next());
    touched[ends.first.id] = touched[ends.second.id] = true;
  }
  for (kvr::node n : nodes_)
    if (!touched[n.id])
      refuse("a node without edges ('" + std::string(ends_[n]) + "')");
}

void Writer::header() {
  // direction_ counts only when directionKnown_ is set. Without a known direction, SNAP, KONECT
  // and MatrixMarket are all written as directed; a known direction that is neither word gives
  // SNAP's plain "# Graph".
  const bool undirected = directionKnown_ && direction_ == "undirected";
  const std::int64_t n = static_cast<std::int64_t>(nodes_.size()), m = root_.edgeCount();
  switch (dialect_) {
  case EdgeListDialect::Plain:
    return;
  case EdgeListDialect::Snap:
    out_ << (!directionKnown_ || direction_ == "directed" ? "# Directed graph\n"
             : undirected                                 ? "# Undirected graph\n"
                                                          : "# Graph\n");
    out_ << "# Nodes: " << n << " Edges: " << m << "\n# FromNodeId\tToNodeId";
    for (const Column &c : columns_)
      out_ << '\t' << c.name;
    out_ << '\n';
    return;
  case EdgeListDialect::Konect:
    out_ << (undirected ? "% sym " : "% asym ") << (columns_.empty() ? "unweighted\n" : "weighted\n");
    out_ << "% " << m << ' ' << n << ' ' << n << '\n';
    return;
  case EdgeListDialect::MatrixMarket: {
    // Looking at the first column is enough, because "weight" is the only name this dialect
    // carries. Without it the entries have no value, which is "pattern".
    const char *field = columns_.empty() ? "pattern" : columns_[0].real != nullptr ? "real" : "integer";
    out_ << "%%MatrixMarket matrix coordinate " << field << (undirected ? " symmetric\n" : " general\n");
    out_ << n << ' ' << n << ' ' << m << '\n';
    return;
  }
  }
}

void Writer::run() {
  // The order matters: header() needs the columns and direction from checkGraph() and the node
  // count from nameNodes(), and both may still refuse, so they precede the first output.
  checkGraph();
  nameNodes();
  header();
  std::vector<kvr::edge> edges;
  // The edges are copied out of the iterator so that a row can be made from its index alone, in
  // any order.
  edges.reserve(root_.edgeCount());
  std::unique_ptr<kvr::Iterator<kvr::edge>> it(root_.getEdgeIterator());
  while (it->hasNext())
    edges.push_back(it->next());
  // The words of the ends a few rows ahead are loaded while a row is made.
  constexpr std::size_t AHEAD = 16;
  rowsInOrder(
      edges.size(), fast_,
      [&](std::string &t, std::size_t k) {
        // The last 16 rows have nothing to load ahead; the test keeps the index inside `edges`.
        if (k + AHEAD < edges.size()) {
          const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(edges[k + AHEAD]);
          ends_.prefetch(ends.first);
          ends_.prefetch(ends.second);
        }
        row(t, edges[k]);
      },
      [&](std::string_view text) { out_.write(text); });
  out_.flush();
}

void Writer::row(std::string &t, kvr::edge e) const {
  // SNAP's header separates its column names by tabs, and its rows do the same.
  const char sep = dialect_ == EdgeListDialect::Snap ? '\t' : ' ';
  const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(e);
  t += ends_[ends.first];
  t += sep;
  t += ends_[ends.second];
  // The timestamp is the fourth word of a row, so a weight must stand before it: an edge from 3 to
  // 5 at time 1200 becomes "3 5 1 1200".
  if (dialect_ == EdgeListDialect::Konect && columns_.size() == 1 && columns_[0].name != "weight")
    t += " 1"; // KONECT's weight of an unweighted list with times
  for (const Column &c : columns_) {
    t += sep;
    c.write(t, e);
  }
  t += '\n';
}

} // namespace
} // namespace edgelist

void writeEdgeList(std::ostream &out, kvr::Graph &g, EdgeListDialect dialect) {
  edgelist::Writer(out, g, dialect).run();
}

} // namespace kvrb
