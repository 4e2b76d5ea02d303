//===- PajekReader.cpp - a Pajek network or project as a host graph -------===//
//
// One pass over the lines, section by section. What a vertex or an edge
// line gives is gathered as (element, value) pairs a property; the graph is
// made at the end, so a refusal leaves nothing behind.
//
//===----------------------------------------------------------------------===//
#include "kvrb/Pajek.h"

#include "PajekNames.h"
#include "PajekWords.h"

#include "Error.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/LineReader.h"
#include "kvrb/ValueText.h"
#include "kvrb/ViewProperties.h"

#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace kvrb {
namespace pajek {
namespace {

// Edges between two calls of the progress callback, which therefore gets 65536, 131072 and so on
// rather than one call an edge.
constexpr std::uint64_t PROGRESS_STEP = 65536;

// Pairs of element id and value, in the order of the lines. Elements without a value have no
// entry, and an id may come twice: store() applies the pairs in order, so the last one stands.
template <typename V> using Values = std::vector<std::pair<unsigned int, V>>;

/// One property's values on both sides.
template <typename V, typename E = V> struct Both {
  Values<V> nodes;
  Values<E> edges;
};

// Decides in run() which method takes a line that is no header. None holds before the first header
// and again after *Network, and refuses such lines.
enum class Section { None, Vertices, Arcs, Edges, Arcslist, Edgeslist, Partition, Vector };

// Gathers the whole file in its fields, with run() sending headers to header() and other lines to
// the method of the current section. Elements are known by number only, a vertex by its number
// less 1 and an edge by its index in ends_, until build() makes the graph. A failure throws from
// wherever it is found, before the caller has any graph.
class Reader {
public:
  // Keeps a reference to the options, which must outlive the reader.
  Reader(std::istream &in, const kvr::ReadOptions &options) : lines_(in), options_(options), budget_(options) {}
  std::unique_ptr<kvr::Graph> run();

private:
  // The line number is raised to at least 1, so that a failure before any line was read still
  // names a place in the text.
  [[noreturn]] void failAt(std::int64_t column, const std::string &message) const {
    throw kvr::FormatError(kvr::Where::atLine(std::max<std::int64_t>(1, lines_.lineNumber()), column), message);
  }
  // For a fault at a word: `w` must be the splitter that gave the word, since it turns the word's
  // offset into a column.
  [[noreturn]] void failAt(const PajekWords &w, const Word &word, const std::string &message) const {
    failAt(w.column(word.at), message);
  }
  // Reports the bytes read so far before asking for `n` units, so that the request is judged
  // against the input that has really come. Call it before storing or counting on what is charged
  // where the amount comes from the file.
  void charge(std::uint64_t n, const char *what) {
    budget_.read(lines_.bytesRead());
    if (!budget_.take(n))
      failAt(1, budget_.refusal(what, n));
  }
  void header(std::string_view line);
  void vertex(std::string_view line);
  void edge(std::string_view line);
  void list(std::string_view line);
  void value(std::string_view line);
  /// A vertex number, 1 to nodes_; returns it less 1.
  unsigned int vertexNumber(const PajekWords &w, const Word &word) const;
  /// The parameters from `w` on, of node or edge `id`.
  void parameters(PajekWords &w, bool node, unsigned int id);
  // Adds an edge between two vertices already checked by vertexNumber(). Its id is the size of
  // ends_ before the append, so the note in undirected_ must come first: with 5 edges held, the
  // new one is 5.
  void addEdge(unsigned int s, unsigned int t) {
    charge(1, "the edges");
    if (section_ == Section::Edges || section_ == Section::Edgeslist)
      undirected_.push_back(static_cast<unsigned int>(ends_.size()));
    else
      arcs_ = true;
    ends_.emplace_back(kvr::node(s), kvr::node(t));
    if (ends_.size() % PROGRESS_STEP == 0 && options_.progress)
      options_.progress(ends_.size());
  }
  std::unique_ptr<kvr::Graph> build();

  LineReader lines_;
  const kvr::ReadOptions &options_;
  kvr::ReadBudget budget_;

  Section section_ = Section::None;
  bool network_ = false;       // *Vertices of the network came
  // Set once, by the network's *Vertices. vertexNumber() and the length of the columns are checked
  // against it.
  std::uint64_t nodes_ = 0;    // the network's
  std::uint64_t firstKind_ = 0; // two-mode: the vertices of the first kind; else 0
  std::string name_;           // *Network's
  bool named_ = false;
  bool arcs_ = false;                     // an *Arcs or *Arcslist line came
  std::vector<unsigned int> undirected_;  // the edges of *Edges and *Edgeslist
  // The index here is the edge's id, which undirected_, weights_ and the edge values all use.
  // Entries are only appended, never reordered or dropped.
  std::vector<std::pair<kvr::node, kvr::node>> ends_;
  // The row is the edge's id; an edge without a value on its line adds no row.
  ValueColumn weights_;
  Both<std::string> labels_, shapes_;
  Both<kvr::Coord, std::vector<kvr::Coord>> layout_; // no bends
  Both<kvr::Color> colors_, borders_;
  // Holds what has no property of its own here, and also colours that colorOf() does not know,
  // kept as their text.
  std::map<std::string, Both<std::string>> params_; // by the parameter's name
  // *Partition and *Vector: the one being read, and those read.
  struct Column {
    std::string name;
    ValueColumn values;
  };
  // Only the last one is being read. The earlier ones are full, because header() refuses to start
  // another before that.
  std::vector<Column> columns_;
  // Also the id of the vertex that the next value belongs to, as the values carry no vertex
  // number.
  std::uint64_t valueRows_ = 0; // of the last column
  bool valuesCounted_ = false;  // its *Vertices came
};

// The test for less than 1 comes before the cast to unsigned, where a negative number would turn
// into a huge one. With `*Vertices 3`, "3" gives 2, while "0" and "4" are refused.
unsigned int Reader::vertexNumber(const PajekWords &w, const Word &word) const {
  std::int64_t v = 0;
  if (word.quoted || !valuetext::parseLong(word.text, v) || v < 1)
    failAt(w, word, "'" + std::string(word.text) + "' is not a vertex number (1, 2, ...)");
  if (static_cast<std::uint64_t>(v) > nodes_)
    failAt(w, word, "vertex " + std::string(word.text) + " is beyond the " + std::to_string(nodes_) +
                        " of *Vertices");
  return static_cast<unsigned int>(v - 1);
}

// Takes a line whose first word starts with '*', as run() ensures. It either changes the state for
// the lines that follow or throws; an unknown section is refused, not skipped.
void Reader::header(std::string_view line) {
  PajekWords w(line);
  Word keyword;
  w.next(keyword);
  const std::string_view k = keyword.text;
  Word a, b;
  const bool hasA = w.next(a), hasB = hasA && w.next(b);
  // A name is the rest of the line, in quotes or not.
  auto rest = [&]() {
    // Cut from the line itself rather than from the word, so that an unquoted name of several
    // words keeps its inner spaces.
    std::string_view n = hasA ? line.substr(a.at) : std::string_view();
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t'))
      n.remove_suffix(1);
    // The length test keeps a lone quote from counting as both ends, where size() - 2 would wrap
    // around.
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
      n = n.substr(1, n.size() - 2);
    return std::string(n);
  };
  if (equalsLower(k, "*network")) {
    // Testing network_ as well means that *Network is also refused after *Vertices, so a name can
    // only come ahead of its network.
    if (network_ || named_)
      failAt(1, "a second *Network: the host reads one network a file");
    named_ = true;
    name_ = rest();
    section_ = Section::None;
    return;
  }
  if (equalsLower(k, "*vertices")) {
    std::int64_t n = 0, n1 = 0;
    if (!hasA || a.quoted || !valuetext::parseLong(a.text, n) || n < 0)
      failAt(hasA ? w.column(a.at) : w.endColumn(), "*Vertices is followed by the number of vertices");
    // `*Vertices 5 2` is a two-mode network whose first 2 vertices are of the first kind. A second
    // number of 0 passes, but then reads as an ordinary network, since firstKind_ stays 0.
    if (hasB && (b.quoted || !valuetext::parseLong(b.text, n1) || n1 < 0 || n1 > n))
      failAt(w, b, "the vertices of the first kind are a number up to " + std::to_string(n));
    // Inside a partition or vector, *Vertices only repeats the network's count. It must agree with
    // nodes_, and section_ stays as it is so that the next lines go to value().
    if (section_ == Section::Partition || section_ == Section::Vector) {
      if (!network_)
        failAt(1, "a partition or vector before its network");
      if (static_cast<std::uint64_t>(n) != nodes_)
        failAt(w, a, "the network has " + std::to_string(nodes_) + " vertices, not " + std::to_string(n));
      valuesCounted_ = true;
      return;
    }
    if (network_)
      failAt(1, "a second *Vertices: the host reads one network a file");
    // Keeps the ids within unsigned int, on which the casts in vertexNumber() and build() rely.
    if (static_cast<std::uint64_t>(n) >= kvr::INVALID_ID)
      failAt(w, a, std::to_string(n) + " vertices are beyond the host's 4294967294");
    // Charged when the count is read, since a short header can claim a vast number of vertices
    // that build() would then have to make.
    charge(static_cast<std::uint64_t>(n), "the vertices");
    network_ = true;
    nodes_ = static_cast<std::uint64_t>(n);
    firstKind_ = hasB ? static_cast<std::uint64_t>(n1) : 0;
    section_ = Section::Vertices;
    return;
  }
  const struct {
    const char *word;
    Section section;
  } lists[] = {{"*arcs", Section::Arcs}, {"*edges", Section::Edges}, {"*arcslist", Section::Arcslist},
               {"*edgeslist", Section::Edgeslist}};
  for (const auto &l : lists)
    if (equalsLower(k, l.word)) {
      // The vertex numbers of the lines to come are checked against nodes_, which has no meaning
      // before *Vertices.
      if (!network_)
        failAt(1, std::string(keyword.text) + " before *Vertices");
      if (hasA)
        failAt(w, a, "relations (" + std::string(keyword.text) + " " + std::string(a.text) + ") are not read: the host has one kind of edge");
      section_ = l.section;
      return;
    }
  const bool partition = equalsLower(k, "*partition");
  if (partition || equalsLower(k, "*vector")) {
    // Checks the column before this one. Another section may stand between the two, so
    // completeness is tested here and at the end of run(), not when a column's section is left.
    if (!columns_.empty() && (!valuesCounted_ || valueRows_ != nodes_))
      failAt(1, "the " + columns_.back().name + " before has " + std::to_string(valueRows_) + " of its " +
                    std::to_string(nodes_) + " values");
    // A column without a name is called after its keyword. Two unnamed partitions thus share a
    // name, which build() refuses.
    std::string n = hasA ? rest() : std::string(partition ? "partition" : "vector");
    columns_.push_back({identity::hostName(n), ValueColumn(partition ? kvr::PropertyKind::Int : kvr::PropertyKind::Double,
                                                           identity::Side::Nodes)});
    valueRows_ = 0;
    valuesCounted_ = false;
    section_ = partition ? Section::Partition : Section::Vector;
    return;
  }
  if (equalsLower(k, "*matrix"))
    failAt(1, "*Matrix sections are not read: give the network's lines as *Arcs or *Edges");
  failAt(1, "'" + std::string(keyword.text) + "' is no Pajek section (*Network, *Vertices, *Arcs, *Edges, *Arcslist, *Edgeslist, *Partition, *Vector)");
}

// Reads names and values in pairs to the end of the line, so `w` must stand just before a name.
// Names are compared with their case, unlike the section keywords.
void Reader::parameters(PajekWords &w, bool node, unsigned int id) {
  Word key, value;
  while (w.next(key)) {
    if (!w.next(value))
      failAt(w, key, "the parameter '" + std::string(key.text) + "' has no value");
    const std::string_view k = key.text;
    charge(1, "the parameters");
    if (value.text.empty())
      continue; // igraph writes c "" for an edge without a colour
    kvr::Color c;
    // "ic" is a colour on both sides, "c" on edges only; on a vertex "c" is kept as text. When
    // colorOf() fails the chain goes on to the last branch, so `ic Apricot` ends in params_ under
    // "ic" instead of being lost or refused.
    if ((k == "ic" || (!node && k == "c")) && colorOf(value.text, c))
      (node ? colors_.nodes : colors_.edges).emplace_back(id, c);
    else if (node && k == "bc" && colorOf(value.text, c))
      borders_.nodes.emplace_back(id, c);
    else if (!node && k == "l")
      labels_.edges.emplace_back(id, std::string(value.text));
    else {
      Both<std::string> &p = params_[std::string(k)];
      (node ? p.nodes : p.edges).emplace_back(id, std::string(value.text));
    }
  }
  if (w.open)
    failAt(w.endColumn(), "a quote is not closed");
}

// Reads number, label, coordinates, shape and parameters, in that order. Everything after the
// number may be missing, and the line may end after the label or the coordinates.
void Reader::vertex(std::string_view line) {
  PajekWords w(line);
  Word word;
  w.next(word);
  const unsigned int id = vertexNumber(w, word);
  if (!w.next(word))
    return;
  if (w.open)
    failAt(w.endColumn(), "a quote is not closed");
  // `3 3` stores no label, while `3 "3"` does: the quotes show that the label was given on
  // purpose.
  if (word.text != std::to_string(id + 1) || word.quoted) // a vertex's number is its label by default
    labels_.nodes.emplace_back(id, std::string(word.text));
  if (!w.next(word))
    return;
  float xyz[3] = {0, 0, 0};
  int n = 0;
  // Takes up to three unquoted numbers and leaves in `word` the first word that is not one of
  // them. For `1 "a" 0.5 0.7 box` that gives n = 2, z = 0 and the word "box".
  for (double v = 0; n < 3 && !word.quoted && valuetext::parseDouble(word.text, v);) {
    xyz[n++] = static_cast<float>(v);
    if (!w.next(word)) {
      // Clears the last number when the line ends with it; otherwise it would be taken below for a
      // shape or a parameter's name.
      word = Word();
      break;
    }
  }
  if (n == 1)
    failAt(w.endColumn(), "the vertex has an x and no y");
  if (n >= 2)
    layout_.nodes.emplace_back(id, kvr::Coord(xyz[0], xyz[1], xyz[2]));
  if (word.text.empty() && !word.quoted)
    return;
  if (isShape(word.text)) { // igraph quotes it
    shapes_.nodes.emplace_back(id, std::string(word.text));
    parameters(w, true, id);
    return;
  }
  // No shape: this word is the first parameter's name.
  PajekWords rest(line.substr(word.at));
  // The splitter starts again at this word, because parameters() reads in pairs: in `1 "a" ic Red`
  // the word "ic" is already taken, and going on with `w` would make "Red" a name.
  parameters(rest, true, id);
}

// Needs two vertices; a value and parameters may follow. Both numbers are checked before the edge
// is added.
void Reader::edge(std::string_view line) {
  PajekWords w(line);
  Word a, b, word;
  w.next(a);
  if (!w.next(b))
    failAt(w.endColumn(), "the line has one vertex: an arc or edge joins two");
  const unsigned int s = vertexNumber(w, a), t = vertexNumber(w, b);
  // Must be taken before addEdge(), which makes ends_ one longer.
  const unsigned int id = static_cast<unsigned int>(ends_.size());
  addEdge(s, t);
  if (!w.next(word))
    return;
  double v = 0;
  // An unquoted number in third place is the value; anything else there starts the parameters. `1
  // 2 3.5 c Blue` has the weight 3.5 and a colour, `1 2 c Blue` a colour and no weight.
  if (!word.quoted && valuetext::parseDouble(word.text, v)) {
    weights_.add(id, word.text);
    charge(1, "the weights");
    parameters(w, false, id);
    return;
  }
  PajekWords rest(line.substr(word.at));
  parameters(rest, false, id);
}

// The first vertex is joined to each of the others: `1 2 3` gives the edges 1-2 and 1-3. A vertex
// alone on its line is checked but adds no edge.
void Reader::list(std::string_view line) {
  PajekWords w(line);
  Word first, other;
  w.next(first);
  const unsigned int s = vertexNumber(w, first);
  while (w.next(other))
    addEdge(s, vertexNumber(w, other));
}

// Values go to the vertices by position, the first to vertex 1. columns_ cannot be empty here, as
// header() adds a column before it sets either of these sections.
void Reader::value(std::string_view line) {
  Column &c = columns_.back();
  if (!valuesCounted_)
    failAt(1, "the values of " + c.name + " before its *Vertices");
  PajekWords w(line);
  Word word, more;
  w.next(word);
  // Tested before the value is added, so that a row is always the id of an existing vertex.
  if (valueRows_ == nodes_)
    failAt(w, word, "more values than the " + std::to_string(nodes_) + " vertices");
  if (word.quoted || !c.values.add(valueRows_, word.text))
    failAt(w, word, "'" + std::string(word.text) + "' is not " +
                        (section_ == Section::Partition ? "an integer (a partition's class)" : "a number"));
  if (w.next(more))
    failAt(w, more, "a line holds one value");
  ++valueRows_;
  charge(1, "the values");
}

std::unique_ptr<kvr::Graph> Reader::run() {
  std::string_view line;
  while (lines_.next(line)) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
      ++start;
    if (start == line.size() || line[start] == '%')
      continue;
    if (line[start] == '*') {
      header(line);
      continue;
    }
    switch (section_) {
    case Section::None:
      // failAt() does not return, so control never runs on into the next case.
      failAt(static_cast<std::int64_t>(start) + 1, "a line before any section: a network starts with *Vertices");
    case Section::Vertices:
      vertex(line);
      break;
    case Section::Arcs:
    case Section::Edges:
      edge(line);
      break;
    case Section::Arcslist:
    case Section::Edgeslist:
      list(line);
      break;
    case Section::Partition:
    case Section::Vector:
      value(line);
      break;
    }
  }
  // Only the last column can still be short: header() checked the others when the next one began.
  if (!columns_.empty() && valueRows_ != nodes_)
    failAt(1, "the " + columns_.back().name + " has " + std::to_string(valueRows_) + " of its " +
                  std::to_string(nodes_) + " values");
  return build();
}

/// Gives the root's property `name` the values of both sides, and notes
/// which elements were given the default.
template <typename P, typename V, typename E>
void store(kvr::Graph &root, const std::string &name, const Both<V, E> &values, identity::PresenceRecord &presence) {
  // Without this, a file that never gives such a value would still get an empty property.
  if (values.nodes.empty() && values.edges.empty())
    return;
  P *p = root.getLocalProperty<P>(name);
  std::vector<unsigned int> atDefault;
  for (const auto &[id, v] : values.nodes) {
    p->setNodeValue(kvr::node(id), v);
    // In the property, an element given the default looks just like one given nothing. Listing its
    // id keeps the two apart.
    if (kvr::sameValue(v, p->getNodeDefaultValue()))
      atDefault.push_back(id);
  }
  presence.set(name, identity::Side::Nodes, {identity::Presence::Form::DefaultsListed, atDefault});
  atDefault.clear();
  for (const auto &[id, v] : values.edges) {
    p->setEdgeValue(kvr::edge(id), v);
    if (kvr::sameValue(v, p->getEdgeDefaultValue()))
      atDefault.push_back(id);
  }
  presence.set(name, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, atDefault});
}

// Turns the gathered fields into the graph: elements first, then values, then the presence record
// and the attributes. It relies on a new graph numbering its nodes and edges from 0 in the order
// they are added.
std::unique_ptr<kvr::Graph> Reader::build() {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  if (nodes_ != 0)
    root->addNodes(static_cast<unsigned int>(nodes_));
  // Read before the move, after which the size of ends_ can no longer be relied on.
  const std::size_t edges = ends_.size();
  root->addEdges(std::move(ends_));
  identity::PresenceRecord presence;
  try {
    store<kvr::StringProperty>(*root, view::LABEL, labels_, presence);
    store<kvr::LayoutProperty>(*root, view::LAYOUT, layout_, presence);
    store<kvr::ColorProperty>(*root, view::COLOR, colors_, presence);
    store<kvr::ColorProperty>(*root, view::BORDER_COLOR, borders_, presence);
    store<kvr::StringProperty>(*root, view::SHAPE_NAME, shapes_, presence);
    for (const auto &[name, values] : params_)
      store<kvr::StringProperty>(*root, identity::hostName(name), values, presence);
  } catch (const std::invalid_argument &e) {
    // A parameter's name comes from the file and may be that of a property which exists with
    // another type. The lines are all read by now, so the error carries no place.
    throw kvr::FormatError(kvr::Where(), std::string("a parameter names a view property of another type: ") + e.what());
  }
  // Maps row to element id. Weights and columns already use the id as the row, so it is simply 0,
  // 1, 2, ..., long enough for both: 3 vertices and 5 edges give 0 to 4.
  std::vector<unsigned int> rows(std::max<std::size_t>(edges, nodes_));
  std::iota(rows.begin(), rows.end(), 0u);
  if (weights_.rows() != 0) {
    kvr::PropertyInterface *w = root->addLocalProperty(WEIGHT, kvr::propertyType(weights_.kind()).name);
    weights_.store(*w, identity::Side::Edges, rows.data(), weights_.rows(), edges, presence);
    presence.set(WEIGHT, identity::Side::Nodes, {identity::Presence::Form::DefaultsListed, {}});
  }
  for (const Column &c : columns_) {
    // Must come before the property is added. It catches labels, parameters, weights and earlier
    // columns alike, so a column named "weight" is refused only if some edge had a value.
    if (root->getLocalProperty(c.name) != nullptr)
      throw kvr::FormatError(kvr::Where(), "the partition or vector '" + c.name + "' has the name of another property");
    kvr::PropertyInterface *p = root->addLocalProperty(c.name, kvr::propertyType(c.values.kind()).name);
    c.values.store(*p, identity::Side::Nodes, rows.data(), c.values.rows(), nodes_, presence);
    presence.set(c.name, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, {}});
  }
  // For `*Vertices 5 2`, nodes 2, 3 and 4 get 1, and nodes 0 and 1 are left at the property's
  // default.
  if (firstKind_ != 0) {
    kvr::IntegerProperty *side = root->getLocalProperty<kvr::IntegerProperty>(identity::BIPARTITE);
    for (std::uint64_t k = firstKind_; k < nodes_; ++k)
      side->setNodeValue(kvr::node(static_cast<unsigned int>(k)), 1);
    presence.set(identity::BIPARTITE, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, {}});
  }
  // Edges are marked one by one only in a network that has both sorts; otherwise the attribute set
  // below speaks for them all.
  if (arcs_ && !undirected_.empty()) {
    kvr::BooleanProperty *u = root->getLocalProperty<kvr::BooleanProperty>(UNDIRECTED);
    for (unsigned int e : undirected_)
      u->setEdgeValue(kvr::edge(e), true);
    presence.set(UNDIRECTED, identity::Side::Nodes, {identity::Presence::Form::DefaultsListed, {}});
  }
  // Comes after the last presence.set(), so that the record written to the root covers the
  // weights, columns and marks too.
  presence.store(*root);
  if (named_)
    root->setAttribute(NETWORK_NAME, name_);
  // A single arc makes the graph "directed", even among undirected edges, which then carry the
  // mark above. With no edges at all the text is empty, leaving the direction open.
  root->setAttribute(identity::EDGEDEFAULT,
                     std::string(arcs_ ? "directed" : !undirected_.empty() ? "undirected" : ""));
  return root;
}

} // namespace
} // namespace pajek

// Each call has its own reader, which serves once: run() uses up the stream and build() moves the
// edges out.
std::unique_ptr<kvr::Graph> readPajek(std::istream &in, const kvr::ReadOptions &options) {
  return pajek::Reader(in, options).run();
}

} // namespace kvrb
