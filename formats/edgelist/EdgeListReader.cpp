//===- EdgeListReader.cpp - edge lists of every dialect as a host graph ---===//
//
// One pass over the lines. The ends go to one array of node numbers and the
// values to one array a column; the graph is made from them at the end,
// nodes and edges in bulk, so a refusal leaves nothing behind. Plain and
// SNAP lists name nodes by words (NodeIds), numbered as they first come;
// KONECT and MatrixMarket number them from 1, so node k is the k-th.
//
//===----------------------------------------------------------------------===//
#include "kvrb/EdgeList.h"

#include "Error.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/LineReader.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ValueText.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace kvrb {
namespace edgelist {
namespace {

/// Reports the progress callback every this many edges.
constexpr std::uint64_t PROGRESS_STEP = 65536;

// True for an empty line too, so a line that passed this test has a first character to look at.
bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

/// Lines whose ends go to the id table together: each line's words are
/// copied, hashed and their slots prefetched as it comes, so a batch's
/// table slots come from memory side by side instead of one miss after
/// another.
class PendingEnds {
public:
  static constexpr std::size_t SIZE = 128;
  struct Entry {
    // Offsets rather than views, because text_ may move its storage as further words are appended.
    std::size_t at[2];
    std::uint32_t size[2];
    std::uint64_t hash[2];
    // Kept for a refusal during flush(), when the line reader has already moved past this line.
    std::int64_t line;
  };
  void add(const NodeIds &ids, std::string_view a, std::string_view b, std::int64_t line) {
    Entry e{};
    std::string_view ends[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
      e.at[k] = text_.size();
      e.size[k] = static_cast<std::uint32_t>(ends[k].size());
      text_.append(ends[k]);
      e.hash[k] = NodeIds::hash(ends[k]);
      ids.prefetch(e.hash[k]);
    }
    e.line = line;
    entries_.push_back(e);
  }
  bool full() const { return entries_.size() == SIZE; }
  const std::vector<Entry> &entries() const { return entries_; }
  std::string_view word(const Entry &e, int k) const { return std::string_view(text_).substr(e.at[k], e.size[k]); }
  // Both go together: the entries' offsets mean nothing without the text they point into.
  void clear() {
    entries_.clear();
    text_.clear();
  }

private:
  std::vector<Entry> entries_;
  std::string text_;
};

/// An edge property read from a column past the ends.
struct Column {
  std::string name;
  ValueColumn values;
};

// Reads one list and is then spent. run() picks the dialect's reader from the first filled line;
// that reader fills ends_ and columns_, and build() turns them into the graph, moving ends_ away.
// Plain lists pass through pending_ and flush() to get their node numbers, while the numbered
// dialects add their edges directly.
class Reader {
public:
  Reader(std::istream &in, const kvr::ReadOptions &options, EdgeListDialect asked)
      : lines_(in), options_(options), budget_(options), asked_(asked) {}

  std::unique_ptr<kvr::Graph> run();

private:
  [[noreturn]] void failAt(std::int64_t column, const std::string &message) const {
    // The line number is held at 1 or more, so that a refusal before any line was read still names
    // a valid place.
    throw kvr::FormatError(kvr::Where::atLine(std::max<std::int64_t>(1, lines_.lineNumber()), column), message);
  }
  [[noreturn]] void failAt(const Words &w, std::string_view word, const std::string &message) const {
    failAt(w.column(word), message);
  }
  // Reports the bytes read so far before taking n, and refuses at the start of the current line.
  void charge(std::uint64_t n, const char *what) {
    budget_.read(lines_.bytesRead());
    if (!budget_.take(n))
      failAt(1, budget_.refusal(what, n));
  }
  /// The pending lines' ends to the id table and their edges, in order.
  void flush();
  /// The next line that is not blank; false at the end.
  bool nextFilled(std::string_view &line);
  void readPlain(std::string_view line);
  void readKonect(std::string_view line);
  void readMatrixMarket(std::string_view line);
  /// The value columns of the first data line, named by `header` where it
  /// has one word a column; returns the line's word count.
  std::size_t startColumns(std::string_view line, std::string_view header);
  /// The values of a data line past its ends, into columns_, and the
  /// edge's cost.
  void values(Words &w);
  /// A node number from 1: at most `count` where the header declared it
  /// (`bounded`), else growing `count` (charged) to take it. Returns the
  /// number less 1.
  std::uint32_t numbered(const Words &w, std::string_view word, bool bounded, std::uint64_t &count,
                         const char *what);
  // Ends are appended in line order and never rearranged, since an edge's place in ends_ is also
  // its row in the value columns.
  void edge(std::uint32_t source, std::uint32_t target) {
    ends_.emplace_back(kvr::node(source), kvr::node(target));
    if (ends_.size() % PROGRESS_STEP == 0 && options_.progress)
      options_.progress(ends_.size());
  }
  std::unique_ptr<kvr::Graph> build();

  LineReader lines_;
  const kvr::ReadOptions &options_;
  kvr::ReadBudget budget_;
  EdgeListDialect asked_;

  std::string direction_; // kvrb.edgedefault
  NodeIds ids_;           // plain and SNAP: the words naming nodes
  bool byWord_ = false;   // the ends are ids_'s; else numbers from 1
  std::uint64_t nodes_ = 0;  // numbered: the nodes (of the first kind, for a bipartite graph)
  std::uint64_t right_ = 0;  // numbered, bipartite: the nodes of the second kind
  bool bipartite_ = false;   // ends_'s targets count from 0 within the second kind
  // For a bipartite graph the targets overlap the sources' numbers until build() shifts them.
  std::vector<std::pair<kvr::node, kvr::node>> ends_;
  std::size_t rows_ = 0; // data lines read: ends_ and those pending
  PendingEnds pending_;
  std::vector<Column> columns_;
};

// A new word is offered the table's current size as its number, a known one keeps its own: the
// lines "a b" and "b c" give the edges 0-1 and 1-2. Only a word that made the table grow is
// charged as a node; the edges were charged in values().
void Reader::flush() {
  for (const PendingEnds::Entry &e : pending_.entries()) {
    std::uint32_t index[2];
    for (int k = 0; k < 2; ++k) {
      const std::size_t before = ids_.size();
      index[k] = ids_.insert(pending_.word(e, k), e.hash[k], kvr::node(static_cast<unsigned int>(before))).id;
      if (ids_.size() != before && !budget_.take(1))
        throw kvr::FormatError(kvr::Where::atLine(e.line, 1), budget_.refusal("the nodes", 1));
    }
    edge(index[0], index[1]);
  }
  pending_.clear();
}

bool Reader::nextFilled(std::string_view &line) {
  while (lines_.next(line))
    if (!blank(line))
      return true;
  return false;
}

// A MatrixMarket header is followed whatever dialect was asked for, and a KONECT format line
// unless MatrixMarket was asked for. Failing both, a request for either of these is refused, and
// anything else is read as a plain list.
std::unique_ptr<kvr::Graph> Reader::run() {
  std::string_view line;
  if (!nextFilled(line)) {
    if (asked_ == EdgeListDialect::Konect)
      failAt(1, "the input is empty: a KONECT file starts with '% sym', '% asym' or '% bip'");
    if (asked_ == EdgeListDialect::MatrixMarket)
      failAt(1, "the input is empty: a MatrixMarket file starts with '%%MatrixMarket'");
    // An input without a filled line is a valid plain list, and becomes a graph without nodes.
    byWord_ = true;
    return build();
  }
  Words w(line);
  std::string_view first, second;
  w.next(first);
  const bool matrixMarket = equalsLower(first, "%%matrixmarket");
  // The percent sign has to be a word of its own: "% sym" is a format line, while "%sym" is just a
  // comment to a plain list.
  const bool konect =
      !matrixMarket && first == "%" && w.next(second) && (second == "sym" || second == "asym" || second == "bip");
  if (matrixMarket)
    readMatrixMarket(line);
  else if (asked_ == EdgeListDialect::MatrixMarket)
    failAt(1, "a MatrixMarket file starts with '%%MatrixMarket', not '" + std::string(first) + "'");
  else if (konect)
    readKonect(line);
  else if (asked_ == EdgeListDialect::Konect)
    failAt(1, "a KONECT file starts with its format line: '% sym', '% asym' or '% bip' and the weights");
  else
    readPlain(line);
  return build();
}

// Callers have already found two ends on the line, so the width is at least 2 and the columns
// start at word index 2.
std::size_t Reader::startColumns(std::string_view line, std::string_view header) {
  std::size_t width = 0;
  std::string_view word;
  Words count(line);
  while (count.next(word))
    ++width;
  std::vector<std::string> names;
  Words h(header);
  while (h.next(word))
    names.emplace_back(word);
  // A header counts only if it has as many words as the data line. With "# FromNodeId ToNodeId"
  // above "1 2 0.5", two words face three, so the header is ignored and the value column is called
  // "weight".
  if (names.size() != width)
    names.clear();
  for (std::size_t c = 2; c < width; ++c) {
    std::string name =
        identity::hostName(c < names.size() ? names[c] : c == 2 ? "weight" : "column" + std::to_string(c + 1));
    // A name an earlier column already holds gives way to one made from the position, counted from
    // 1: the fourth word's column becomes "column4".
    for (const Column &other : columns_)
      if (other.name == name)
        name = "column" + std::to_string(c + 1);
    columns_.push_back({name, ValueColumn()});
  }
  return width;
}

// Expects `w` to stand just past the two ends and uses up the rest of the line. Each later line
// must have exactly as many words as there are columns plus two.
void Reader::values(Words &w) {
  std::string_view word;
  for (Column &c : columns_) {
    if (!w.next(word))
      failAt(w.endColumn(), "the line ends before its value of '" + std::string(identity::userName(c.name)) +
                                "' (the first data line has " + std::to_string(columns_.size() + 2) + " words)");
    // rows_ is still this line's own index here, the place its edge takes in ends_ once added.
    if (!c.values.add(rows_, word))
      failAt(w, word, "'" + std::string(word) + "' is not a number (the column of '" +
                          std::string(identity::userName(c.name)) + "')");
  }
  if (w.next(word))
    failAt(w, word, "more words than the first data line's " + std::to_string(columns_.size() + 2));
  // One for the edge and one for each value: "1 2 0.5" costs 2.
  charge(1 + columns_.size(), "the edges");
  // Moves on only after every column has its value, so the values of one line share a row.
  ++rows_;
}

// ==== Plain lists and SNAP ==================================================

void Reader::readPlain(std::string_view line) {
  byWord_ = true;
  std::string header;   // the last comment before the data
  bool started = false; // a data line has come
  // SNAP's first line names the direction: "# Directed graph ...".
  if (line[0] == '#') {
    // The longer phrase is tested first, because "undirected graph" also contains "directed
    // graph".
    if (containsLower(line, "undirected graph"))
      direction_ = "undirected";
    else if (containsLower(line, "directed graph"))
      direction_ = "directed";
  }
  // The first line was already fetched by run(), hence the test at the end; `continue` jumps to
  // that test and so still fetches the next line.
  do {
    if (line.empty())
      continue;
    // Each comment before the data replaces the last, so the one directly ahead of the first edge
    // may name the columns. It is copied, since it is needed after further lines have been read.
    if (line[0] == '#' || line[0] == '%') {
      if (!started)
        header.assign(line.substr(1));
      continue;
    }
    Words w(line);
    std::string_view ends[2];
    if (!w.next(ends[0]))
      continue; // blank
    if (!w.next(ends[1]))
      failAt(w.endColumn(), "the edge has one end: a line holds two node ids and maybe values");
    // The columns have to exist before values() walks them, and the first edge's width fixes them
    // for the whole list.
    if (!started) {
      startColumns(line, header);
      started = true;
    }
    values(w);
    // Comes after values(), so a line with a bad value is refused before its ends are queued.
    pending_.add(ids_, ends[0], ends[1], lines_.lineNumber());
    if (pending_.full())
      flush();
  } while (lines_.next(line));
  // The last batch is rarely full; without this its edges would be missing while their values were
  // already stored.
  flush();
}

// ==== KONECT ================================================================

std::uint32_t Reader::numbered(const Words &w, std::string_view word, bool bounded, std::uint64_t &count,
                               const char *what) {
  std::int64_t v = 0;
  // Numbers start at 1, so 0 is refused here, which also keeps the subtraction at the end from
  // wrapping.
  if (!valuetext::parseLong(word, v) || v < 1)
    failAt(w, word, "'" + std::string(word) + "' is not a node number (1, 2, ...)");
  const std::uint64_t n = static_cast<std::uint64_t>(v);
  if (bounded && n > count)
    failAt(w, word, "node " + std::string(word) + " is beyond the " + std::to_string(count) + " " + what +
                        " the header declares");
  if (n >= kvr::INVALID_ID)
    failAt(w, word, "node " + std::string(word) + " is beyond the host's 4294967294 nodes");
  // Reached with a larger number only when nothing was declared. With a count of 5, node 8 charges
  // 3, raises the count to 8 and returns 7; nodes 6 and 7 then exist as well, even if no edge
  // names them.
  if (n > count) {
    charge(n - count, "the nodes");
    count = n;
  }
  return static_cast<std::uint32_t>(n - 1);
}

void Reader::readKonect(std::string_view line) {
  Words format(line);
  std::string_view word;
  format.next(word); // %
  format.next(word);
  // Only "asym" is directed; a bipartite list counts as undirected.
  direction_ = word == "asym" ? "directed" : "undirected";
  bipartite_ = word == "bip";
  bool counted = false; // the count line has come
  bool started = false;
  while (lines_.next(line)) {
    if (blank(line))
      continue;
    if (line[0] == '%') {
      // Once a count line or an edge has come, later comments are skipped, so the bounds cannot
      // change under edges already checked.
      if (started || counted)
        continue;
      // "% EDGES NODES [NODES]": the first comment of numbers alone.
      Words w(line.substr(1));
      std::int64_t numbers[4];
      std::size_t n = 0;
      bool all = true;
      // The n < 4 test keeps a fifth word from being written past the array. Four numbers do fit,
      // but are turned down just below, where only two or three make a count line.
      while (all && w.next(word))
        all = n < 4 && valuetext::parseLong(word, numbers[n++]) && numbers[n - 1] >= 0;
      if (!all || n < 2 || n > 3)
        continue;
      counted = true;
      std::uint64_t declared[2] = {static_cast<std::uint64_t>(numbers[1]),
                                   static_cast<std::uint64_t>(n == 3 ? numbers[2] : numbers[1])};
      // With one kind of node the larger number holds: "% 6 4 5" declares 5 nodes. In a bipartite
      // list the same line means 4 on the left and 5 on the right.
      if (!bipartite_)
        declared[0] = declared[1] = std::max(declared[0], declared[1]);
      for (std::uint64_t d : declared)
        if (d >= kvr::INVALID_ID)
          failAt(1, "the header declares " + std::to_string(d) + " nodes, beyond the host's 4294967294");
      // Declared nodes are charged up front, because build() makes them whether or not an edge
      // names them.
      charge(declared[0] + (bipartite_ ? declared[1] : 0), "the nodes the header declares");
      nodes_ = declared[0];
      right_ = bipartite_ ? declared[1] : 0;
      continue;
    }
    Words w(line);
    std::string_view ends[2];
    w.next(ends[0]);
    if (!w.next(ends[1]))
      failAt(w.endColumn(), "the edge has one end: a line holds two node numbers and maybe a weight and a time");
    if (!started) {
      started = true;
      const std::size_t width = startColumns(line, "");
      // At most four words leave at most two columns, which keeps the index into `names` below in
      // range.
      if (width > 4)
        failAt(1, "a KONECT line holds two nodes, a weight and a time, not " + std::to_string(width) + " words");
      const char *names[] = {"weight", "timestamp"};
      for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].name = names[c];
    }
    // The two sides of a bipartite list have separate counters, so left 1 and right 1 both return
    // 0 here and are told apart only in build(). Without a count line the counters grow with the
    // numbers met.
    const std::uint32_t source = numbered(w, ends[0], counted, nodes_, bipartite_ ? "left nodes" : "nodes");
    const std::uint32_t target = bipartite_ ? numbered(w, ends[1], counted, right_, "right nodes")
                                            : numbered(w, ends[1], counted, nodes_, "nodes");
    values(w);
    edge(source, target);
  }
}

// ==== MatrixMarket ==========================================================

void Reader::readMatrixMarket(std::string_view line) {
  Words header(line);
  std::string_view word[5];
  std::size_t n = 0;
  // Stops at five words, the array's size; anything after them on the header line is not looked
  // at.
  while (n < 5 && header.next(word[n]))
    ++n;
  if (n < 5)
    failAt(header.endColumn(), "the header is '%%MatrixMarket matrix coordinate FIELD SYMMETRY'");
  if (!equalsLower(word[1], "matrix"))
    failAt(header, word[1], "a MatrixMarket file of '" + std::string(word[1]) + "' is no matrix");
  if (equalsLower(word[2], "array"))
    failAt(header, word[2], "a dense matrix (array) is no graph: only coordinate matrices are read");
  if (!equalsLower(word[2], "coordinate"))
    failAt(header, word[2], "the format is 'coordinate', not '" + std::string(word[2]) + "'");
  const bool pattern = equalsLower(word[3], "pattern"), integer = equalsLower(word[3], "integer");
  if (!pattern && !integer && !equalsLower(word[3], "real"))
    failAt(header, word[3], "the field is pattern, integer or real, not '" + std::string(word[3]) + "'");
  const bool symmetric = equalsLower(word[4], "symmetric");
  if (!symmetric && !equalsLower(word[4], "general"))
    failAt(header, word[4], "the symmetry is general or symmetric, not '" + std::string(word[4]) + "'");
  direction_ = symmetric ? "undirected" : "directed";
  // A pattern matrix gets no column, so values() refuses a third word on its entries. The field
  // "real" fixes the column's kind as Double before a value is seen.
  if (!pattern)
    columns_.push_back({"weight", integer ? ValueColumn() : ValueColumn(kvr::PropertyKind::Double, identity::Side::Edges)});

  std::int64_t size[3] = {0, 0, 0}; // rows, columns, entries
  // Skips blank lines and comments up to the size line, and leaves that in `line` for parsing.
  for (;;) {
    if (!nextFilled(line))
      failAt(1, "the size line 'ROWS COLUMNS ENTRIES' is missing");
    if (line[0] != '%')
      break;
  }
  Words sizes(line);
  for (std::int64_t &s : size) {
    std::string_view w;
    if (!sizes.next(w))
      failAt(sizes.endColumn(), "the size line is 'ROWS COLUMNS ENTRIES'");
    if (!valuetext::parseLong(w, s) || s < 0)
      failAt(sizes, w, "'" + std::string(w) + "' is not a count");
  }
  std::string_view more;
  if (sizes.next(more))
    failAt(sizes, more, "the size line is 'ROWS COLUMNS ENTRIES'");
  // Checked before the counts become node numbers, which have only 32 bits.
  for (int k = 0; k < 2; ++k)
    if (size[k] >= kvr::INVALID_ID)
      failAt(1, "the matrix has " + std::to_string(size[k]) + (k == 0 ? " rows" : " columns") +
                    ", beyond the host's 4294967294 nodes");
  // In a square matrix, row k and column k are the same node. Otherwise rows and columns are two
  // kinds: a 3 by 5 matrix gives 8 nodes, 3 for the rows and 5 for the columns.
  bipartite_ = size[0] != size[1];
  if (bipartite_ && symmetric)
    failAt(1, "a symmetric matrix is square, not " + std::to_string(size[0]) + " by " + std::to_string(size[1]));
  const std::uint64_t rows = static_cast<std::uint64_t>(size[0]), cols = static_cast<std::uint64_t>(size[1]);
  charge(rows + (bipartite_ ? cols : 0), "the nodes the size line declares");
  nodes_ = rows;
  right_ = bipartite_ ? cols : 0;

  std::int64_t entries = 0;
  while (lines_.next(line)) {
    if (blank(line) || line[0] == '%')
      continue;
    Words w(line);
    std::string_view ends[2];
    w.next(ends[0]);
    // Refuses the first surplus entry before it is read; too few entries can only be seen at the
    // end of the input.
    if (entries == size[2])
      failAt(w, ends[0], "more entries than the " + std::to_string(size[2]) + " the size line declares");
    if (!w.next(ends[1]))
      failAt(w.endColumn(), "the entry has a row and no column");
    const std::uint32_t source = numbered(w, ends[0], true, nodes_, "rows");
    const std::uint32_t target = numbered(w, ends[1], true, bipartite_ ? right_ : nodes_, "columns");
    if (integer) {
      std::string_view v;
      std::int64_t i = 0;
      // Looks ahead on a copy, so that `w` still stands before the value when values() reads it. A
      // missing value passes here and is reported there.
      Words peek = w;
      if (peek.next(v) && !valuetext::parseLong(v, i))
        failAt(w, v, "'" + std::string(v) + "' is not an integer, as the header's field says");
    }
    values(w);
    edge(source, target);
    ++entries;
  }
  if (entries != size[2])
    failAt(1, "the size line declares " + std::to_string(size[2]) + " entries; the file holds " +
                  std::to_string(entries));
}

// ==== The graph =============================================================

std::unique_ptr<kvr::Graph> Reader::build() {
  // right_ is 0 unless the graph is bipartite, so the sum holds for both numbered cases.
  const std::uint64_t count = byWord_ ? ids_.size() : nodes_ + right_;
  if (count >= kvr::INVALID_ID)
    failAt(1, "the list names " + std::to_string(count) + " nodes, beyond the host's 4294967294");
  // Moves the second kind behind the first: with 3 rows, column 1 was stored as 0 and becomes node
  // 3.
  if (bipartite_)
    for (std::pair<kvr::node, kvr::node> &e : ends_)
      e.second.id += static_cast<unsigned int>(nodes_);
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  // An empty list skips this, as `made` would have no front to check.
  if (count != 0) {
    const std::vector<kvr::node> made = root->addNodes(static_cast<unsigned int>(count));
    assert(made.front().id == 0 && "a new root numbers its nodes from 0, as the ends are");
  }
  // Taken before ends_ is moved away; the value columns below still need the number.
  const std::size_t edgeCount = ends_.size();
  root->addEdges(std::move(ends_));
  identity::PresenceRecord presence;
  if (byWord_) {
    ids_.store(*root);
  } else {
    kvr::IntegerProperty *ids = root->getLocalProperty<kvr::IntegerProperty>(identity::ID);
    // Gives back the numbers counted from 1: node 0 gets 1. In a 3 by 5 matrix the columns carry
    // on after the rows, so column 1 gets 4.
    for (std::uint64_t k = 0; k < count; ++k)
      ids->setNodeValue(kvr::node(static_cast<unsigned int>(k)), static_cast<int>(k + 1));
  }
  // These ids belong to nodes, yet the property covers edges too, so the edge side gets a presence
  // record of its own.
  presence.set(identity::ID, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, {}});
  if (bipartite_) {
    kvr::IntegerProperty *side = root->getLocalProperty<kvr::IntegerProperty>(identity::BIPARTITE);
    // Only the second kind, from nodes_ on, is marked with 1; the first keeps the property's
    // default.
    for (std::uint64_t k = nodes_; k < count; ++k)
      side->setNodeValue(kvr::node(static_cast<unsigned int>(k)), 1);
    presence.set(identity::BIPARTITE, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, {}});
  }
  std::vector<unsigned int> edges(columns_.empty() ? 0 : edgeCount);
  // Edge numbers 0, 1, 2 and so on serve as the ids to store under. This relies on a new root
  // numbering its edges in the order of ends_, and so in the order of the rows.
  std::iota(edges.begin(), edges.end(), 0u);
  for (const Column &c : columns_) {
    // The type can be chosen only now, when the column has taken in all its values.
    kvr::PropertyInterface *p = root->addLocalProperty(c.name, kvr::propertyType(c.values.kind()).name);
    c.values.store(*p, identity::Side::Edges, edges.data(), edgeCount, edgeCount, presence);
    presence.set(c.name, identity::Side::Nodes, {identity::Presence::Form::DefaultsListed, {}});
  }
  // Stored once, after every property above has added its record.
  presence.store(*root);
  root->setAttribute(identity::EDGEDEFAULT, direction_);
  return root;
}

} // namespace
} // namespace edgelist

// Each call makes its own Reader, since its counters, columns and id table are not reset between
// lists.
std::unique_ptr<kvr::Graph> readEdgeList(std::istream &in, const kvr::ReadOptions &options, EdgeListDialect asked) {
  return edgelist::Reader(in, options, asked).run();
}

} // namespace kvrb
