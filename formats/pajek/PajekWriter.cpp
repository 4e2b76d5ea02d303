//===- PajekWriter.cpp - a host graph as a Pajek network or project -------===//
//
// Every property is given its place first (a vertex's label, coordinates,
// shape and colours, an edge's weight, colour and label, a parameter, a
// partition, a vector) or refused by name, before a byte is written.
// Elements without a value of their own (kvrb.presence) get none.
//
//===----------------------------------------------------------------------===//
#include "kvrb/Pajek.h"

#include "PajekNames.h"

#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/ValueText.h"
#include "kvrb/ViewProperties.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace kvrb {
namespace pajek {
namespace {

/// Which elements of one side of a property have a value.
class Holding {
public:
  // A default-built Holding has no property and answers false for each id, so the Writer's members
  // need no set-up for properties the graph lacks.
  Holding() = default;
  Holding(const kvr::Graph &root, const kvr::PropertyInterface &p, identity::Side side)
      : p_(&p), side_(side), presence_(identity::presence(root, p.getName(), side)) {}
  // A value unlike the property's default counts as held whatever the presence record says; the
  // record decides only for elements at the default. With default "" and form AllBut listing {4},
  // an empty value on node 4 is absent and one on node 5 is present.
  bool has(unsigned int id) const {
    if (p_ == nullptr)
      return false;
    const bool nonDefault = side_ == identity::Side::Nodes ? p_->getNodeStringValue(kvr::node(id)) != p_->getNodeDefaultStringValue()
                                                           : p_->getEdgeStringValue(kvr::edge(id)) != p_->getEdgeDefaultStringValue();
    if (nonDefault)
      return true;
    // binary_search relies on `listed` being in ascending order of id.
    const bool listed = std::binary_search(presence_.listed.begin(), presence_.listed.end(), id);
    switch (presence_.form) {
    case identity::Presence::Form::Every:
      return true;
    case identity::Presence::Form::AllBut:
      return !listed;
    case identity::Presence::Form::DefaultsListed:
      return listed;
    }
    // Reached only if `form` is none of the three enumerators; the value then counts as present.
    return true;
  }

private:
  const kvr::PropertyInterface *p_ = nullptr;
  identity::Side side_ = identity::Side::Nodes;
  identity::Presence presence_;
};

/// A string property written as a parameter "name value".
struct Parameter {
  std::string name;
  const kvr::StringProperty *p;
  // The two sides are asked separately: vertices() consults `nodes`, lines() consults `edges`.
  Holding nodes, edges;
};

/// An int or double node property written as a partition or vector.
struct Column {
  std::string name;
  const kvr::PropertyInterface *p;
  // True for an int property, false for a double one; columns() picks its static_cast by this
  // flag, so it must match the type of `p`.
  bool partition;
};

// Whether a word can stand without quotes. A leading '*' or '%' disqualifies it, while one further
// on does not: "a*b" passes, "*ab" fails.
bool plainWord(std::string_view s) {
  return !s.empty() && s.find_first_of(" \t\r\n\"") == std::string_view::npos && s[0] != '*' && s[0] != '%';
}

// Serves a single run(): classify() fills the members and appends to the node, parameter and
// column lists, and the three section writers then only read them. A second run on the same object
// would list the nodes twice. The graph and the stream are held by reference and must outlive it.
class Writer {
public:
  Writer(std::ostream &os, kvr::Graph &g) : os_(os), root_(*g.getRootGraph()) {}
  void run();

private:
  [[noreturn]] static void refuse(const std::string &what) { throw WriteError("Pajek cannot hold " + what); }
  void classify();
  void vertices();
  void lines();
  void columns();
  // Output gathers in out_ and goes to the stream once it reaches 1 MiB, so a long document needs
  // no more memory than about that plus one piece. What remains at the end is sent by the flush()
  // in run().
  void put(std::string_view s) {
    out_.append(s);
    if (out_.size() >= (std::size_t(1) << 20))
      flush();
  }
  void number(std::int64_t v) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars has room
    // and its error code need not be looked at.
    char b[24];
    out_.append(b, std::to_chars(b, b + sizeof b, v).ptr);
  }
  /// `s` as one word: in quotes where it holds white space or is empty.
  void text(const std::string &s, const char *what) {
    // There is no escape for a quote inside quotes, and a line break would end the vertex or edge
    // line, so neither can be written in any form.
    if (s.find_first_of("\"\r\n") != std::string::npos)
      refuse(std::string(what) + " '" + s + "' (a quote or a line break in a text)");
    // Stricter than plainWord(): a '*' or '%' anywhere brings quotes, so "50%" becomes "\"50%\""
    // although plainWord() accepts it. An empty string becomes a pair of quotes, which keeps its
    // place in the line.
    if (plainWord(s) && s.find_first_of("*%") == std::string::npos)
      put(s);
    else
      put("\"" + s + "\"");
  }
  void flush() {
    os_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
    // The stream reports trouble through its state, so it is checked after each block; a full disk
    // then stops the writing instead of leaving a short document unnoticed.
    if (!os_)
      throw WriteError("the document could not be written");
  }

  std::ostream &os_;
  kvr::Graph &root_;
  std::string out_;
  // In the order written: the node at index k is vertex k + 1 in the vertex lines, the edge lines
  // and the columns alike.
  std::vector<kvr::node> nodes_;
  std::vector<unsigned int> pos_; // by node id
  const kvr::StringProperty *labels_ = nullptr;
  const kvr::PropertyInterface *ids_ = nullptr; // labels where there is no viewLabel
  const kvr::LayoutProperty *layout_ = nullptr;
  const kvr::ColorProperty *colors_ = nullptr, *borders_ = nullptr;
  const kvr::StringProperty *shapes_ = nullptr;
  const kvr::PropertyInterface *weights_ = nullptr;
  const kvr::BooleanProperty *undirected_ = nullptr;
  Holding labelNodes_, labelEdges_, layoutNodes_, colorNodes_, colorEdges_, borderNodes_, shapeNodes_, weightEdges_;
  std::vector<Parameter> parameters_;
  std::vector<Column> columns_;
  // The number of leading vertices of the first kind; at 0 the "*Vertices" line carries no second
  // number.
  std::uint64_t firstKind_ = 0; // two-mode
  bool allUndirected_ = false;
};

// Sorts every graph attribute and local property of the root into a member, or refuses it, and
// numbers the nodes. It must come before the section writers, which trust what it stored.
void Writer::classify() {
  if (root_.numberOfSubGraphs() != 0)
    refuse("subgraphs (the graph has " + std::to_string(root_.numberOfSubGraphs()) + ")");
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> attrs(root_.getAttributes().getValues());
  while (attrs->hasNext()) {
    const auto a = attrs->next();
    std::string s;
    // getAttribute also tests the type: a network name that is not a string fails it and goes on
    // to the check for other attributes.
    if (a.first == NETWORK_NAME && root_.getAttribute(NETWORK_NAME, s)) {
      if (s.find_first_of("\r\n") != std::string::npos)
        refuse("a network name of more than one line");
      continue;
    }
    if (!identity::bookkeeping(a.first))
      refuse("graph attributes ('" + std::string(identity::userName(a.first)) + "')");
  }
  std::string direction;
  // A graph-wide default of "undirected" outweighs the per-edge property: lines() then puts each
  // edge under "*Edges".
  allUndirected_ = identity::edgeDefault(root_, direction) && direction == "undirected";

  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> props(root_.getLocalPropertyIterator());
  while (props->hasNext()) {
    const kvr::PropertyInterface &p = *props->next();
    const std::string &name = p.getName();
    const std::string user(identity::userName(name));
    // These counts cover values that differ from the default, and the refusals below go by them.
    const bool nodeValues = p.numberOfNonDefaultValuatedNodes() != 0, edgeValues = p.numberOfNonDefaultValuatedEdges() != 0;
    auto noEdges = [&](const char *why) {
      if (edgeValues)
        refuse("edge values of '" + user + "' (" + why + ")");
    };
    auto noNodes = [&](const char *why) {
      if (nodeValues)
        refuse("node values of '" + user + "' (" + why + ")");
    };
    const auto *str = dynamic_cast<const kvr::StringProperty *>(&p);
    const auto *color = dynamic_cast<const kvr::ColorProperty *>(&p);
    // The branches run from special to general. Ids, view properties, the weight and the like are
    // claimed first; otherwise a string among them would end up as a parameter and a number as a
    // partition or vector.
    if (identity::isIdProperty(p)) {
      if (edgeValues)
        refuse("edge ids ('" + name + "')");
      ids_ = &p;
    } else if (name == view::LABEL && str != nullptr) {
      labels_ = str;
      labelNodes_ = Holding(root_, p, identity::Side::Nodes);
      // Labels serve both sides: a vertex's second word and an edge's "l" parameter.
      labelEdges_ = Holding(root_, p, identity::Side::Edges);
    } else if (name == view::LAYOUT && (layout_ = dynamic_cast<const kvr::LayoutProperty *>(&p)) != nullptr) {
      noEdges("an edge has no bends");
      layoutNodes_ = Holding(root_, p, identity::Side::Nodes);
    } else if (name == view::COLOR && color != nullptr) {
      colors_ = color;
      colorNodes_ = Holding(root_, p, identity::Side::Nodes);
      colorEdges_ = Holding(root_, p, identity::Side::Edges);
    } else if (name == view::BORDER_COLOR && color != nullptr) {
      noEdges("an edge has no border");
      borders_ = color;
      borderNodes_ = Holding(root_, p, identity::Side::Nodes);
    } else if (name == view::SHAPE_NAME && str != nullptr) {
      noEdges("an edge has no shape");
      shapes_ = str;
      // Long is accepted here but not among the columns, so a long property under any other name
      // is refused if it has values. A string property named like the weight becomes a parameter.
      shapeNodes_ = Holding(root_, p, identity::Side::Nodes);
    } else if (name == WEIGHT && (dynamic_cast<const kvr::DoubleProperty *>(&p) || dynamic_cast<const kvr::IntegerProperty *>(&p) ||
                                  dynamic_cast<const kvr::LongProperty *>(&p))) {
      noNodes("a vertex has no weight");
      weights_ = &p;
      weightEdges_ = Holding(root_, p, identity::Side::Edges);
    } else if (name == UNDIRECTED && (undirected_ = dynamic_cast<const kvr::BooleanProperty *>(&p)) != nullptr) {
      // Nothing is stored yet: the values are checked at the end, once nodes_ gives the vertex
      // order.
      noNodes("a vertex has no direction");
    } else if (name == identity::BIPARTITE && dynamic_cast<const kvr::IntegerProperty *>(&p) != nullptr) {
      noEdges("an edge has no kind");
    } else if (str != nullptr) {
      if (!nodeValues && !edgeValues)
        continue;
      double v = 0;
      // After the label, a line's words are told apart by what they look like. A parameter named
      // "3" would read as a coordinate and one named "box" as a shape, so such names are refused.
      if (!plainWord(user) || isShape(user) || valuetext::parseDouble(user, v))
        refuse("a parameter named '" + user + "' (a parameter's name is a word that is no number nor shape)");
      parameters_.push_back({user, str, Holding(root_, p, identity::Side::Nodes), Holding(root_, p, identity::Side::Edges)});
    } else if (dynamic_cast<const kvr::IntegerProperty *>(&p) != nullptr ||
               dynamic_cast<const kvr::DoubleProperty *>(&p) != nullptr) {
      if (!nodeValues && !edgeValues)
        continue;
      noEdges("partitions and vectors are of vertices");
      columns_.push_back({user, &p, dynamic_cast<const kvr::IntegerProperty *>(&p) != nullptr});
    } else if (nodeValues || edgeValues) {
      refuse(std::string(nodeValues ? "the node" : "the edge") + " property '" + user + "' (" + p.getPropertyTypeName() + ")");
    }
  }

  std::unique_ptr<kvr::Iterator<kvr::node>> it(root_.getNodeIterator());
  while (it->hasNext()) {
    const kvr::node n = it->next();
    // Ids may have gaps, so pos_ grows to the largest id seen and unused slots hold INVALID_ID.
    // Nodes visited with ids 5, then 2, give pos_[5] = 0 and pos_[2] = 1, and an edge from 5 to 2
    // is written "1 2".
    if (n.id >= pos_.size())
      pos_.resize(n.id + 1, kvr::INVALID_ID);
    pos_[n.id] = static_cast<unsigned int>(nodes_.size());
    nodes_.push_back(n);
  }
  if (const auto *kind = dynamic_cast<const kvr::IntegerProperty *>(root_.getLocalProperty(identity::BIPARTITE))) {
    // Two-mode: the first kind's vertices first, each 0 or 1.
    std::size_t k = 0;
    while (k < nodes_.size() && kind->getNodeValue(nodes_[k]) == 0)
      ++k;
    // The format stores only how many vertices come first, so the kinds must already be in order.
    // Values 0, 0, 1 give 2 and the header "*Vertices 3 2"; values 0, 1, 0 are refused at vertex
    // 3.
    firstKind_ = k;
    for (; k < nodes_.size(); ++k)
      if (kind->getNodeValue(nodes_[k]) != 1)
        refuse("'bipartite' values other than 0 for the first vertices and 1 for the rest (vertex " +
               std::to_string(k + 1) + ")");
  }
}

void Writer::vertices() {
  std::string name;
  if (root_.getAttribute(NETWORK_NAME, name))
    put("*Network " + name + "\n");
  put("*Vertices ");
  number(static_cast<std::int64_t>(nodes_.size()));
  if (firstKind_ != 0) {
    put(" ");
    number(static_cast<std::int64_t>(firstKind_));
  }
  put("\n");
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    const kvr::node n = nodes_[k];
    const unsigned int id = n.id;
    number(static_cast<std::int64_t>(k + 1));
    put(" ");
    // An id stands in only when the graph has no label property at all. With one, a vertex lacking
    // a label gets its own number instead: the third becomes "3 3". Some word must stand here, or
    // a coordinate would take the label's place.
    if (labels_ != nullptr && labelNodes_.has(id))
      text(labels_->getNodeValue(n), "the label");
    else if (labels_ == nullptr && ids_ != nullptr && !ids_->getNodeStringValue(n).empty())
      text(ids_->getNodeStringValue(n), "the id");
    else
      number(static_cast<std::int64_t>(k + 1));
    // Coordinates come straight after the label because only their position marks them; the shape
    // and the named parameters follow.
    if (layout_ != nullptr && layoutNodes_.has(id)) {
      const kvr::Coord &c = layout_->getNodeValue(n);
      put(" " + valuetext::realText(c.x) + " " + valuetext::realText(c.y));
      // A z of plain zero is left out and a flat layout keeps two coordinates; negative zero
      // compares equal to 0, so the sign test is what keeps it.
      if (c.z != 0 || std::signbit(c.z))
        put(" " + valuetext::realText(c.z));
    }
    if (shapes_ != nullptr && shapeNodes_.has(id)) {
      const std::string &s = shapes_->getNodeValue(n);
      if (!isShape(s))
        refuse("the shape '" + s + "' (Pajek's are ellipse, box, diamond, triangle, cross, empty, man, woman)");
      put(" " + s);
    }
    if (colors_ != nullptr && colorNodes_.has(id))
      put(" ic " + colorName(colors_->getNodeValue(n)));
    if (borders_ != nullptr && borderNodes_.has(id))
      put(" bc " + colorName(borders_->getNodeValue(n)));
    for (const Parameter &p : parameters_)
      if (p.nodes.has(id) && !(p.name == "ic" && colors_ != nullptr && colorNodes_.has(id)) &&
          !(p.name == "bc" && borders_ != nullptr && borderNodes_.has(id))) {
        put(" " + p.name + " ");
        text(p.p->getNodeValue(n), "the value");
      }
    put("\n");
  }
}

void Writer::lines() {
  // Starting at -1, which matches neither kind, makes the first edge write its heading; a graph
  // without edges gets none.
  int section = -1; // 0 arcs, 1 edges
  std::unique_ptr<kvr::Iterator<kvr::edge>> it(root_.getEdgeIterator());
  while (it->hasNext()) {
    const kvr::edge e = it->next();
    const bool undirected = allUndirected_ || (undirected_ != nullptr && undirected_->getEdgeValue(e));
    // Edges keep the graph's order, and a heading is repeated whenever the kind changes: arc,
    // edge, arc gives "*Arcs", "*Edges", "*Arcs".
    if (section != int(undirected)) {
      section = int(undirected);
      put(undirected ? "*Edges\n" : "*Arcs\n");
    }
    const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(e);
    // Positions count from 0 and vertex numbers from 1; widening before the addition keeps it from
    // wrapping in 32 bits.
    number(std::int64_t(pos_[ends.first.id]) + 1);
    put(" ");
    number(std::int64_t(pos_[ends.second.id]) + 1);
    if (weights_ != nullptr && weightEdges_.has(e.id)) {
      put(" ");
      if (const auto *d = dynamic_cast<const kvr::DoubleProperty *>(weights_))
        put(valuetext::realText(d->getEdgeValue(e)));
      else
        put(weights_->getEdgeStringValue(e));
    }
    if (colors_ != nullptr && colorEdges_.has(e.id))
      put(" c " + colorName(colors_->getEdgeValue(e)));
    if (labels_ != nullptr && labelEdges_.has(e.id)) {
      put(" l ");
      text(labels_->getEdgeValue(e), "the label");
    }
    // The same rule as for vertices: an edge's colour and label take precedence over parameters
    // named "c" and "l".
    for (const Parameter &p : parameters_)
      if (p.edges.has(e.id) && !(p.name == "c" && colors_ != nullptr && colorEdges_.has(e.id)) &&
          !(p.name == "l" && labels_ != nullptr && labelEdges_.has(e.id))) {
        put(" " + p.name + " ");
        text(p.p->getEdgeValue(e), "the value");
      }
    put("\n");
  }
}

// Each column is a section of its own with the vertex count repeated, then one value a line in
// nodes_ order. The line's position alone ties a value to its vertex, so each vertex gets one, the
// default included.
void Writer::columns() {
  for (const Column &c : columns_) {
    put(c.partition ? "*Partition " : "*Vector ");
    put(c.name);
    put("\n*Vertices ");
    number(static_cast<std::int64_t>(nodes_.size()));
    put("\n");
    for (kvr::node n : nodes_) {
      // The static_cast is sound because classify() set `partition` from a dynamic_cast to this
      // very type, and admitted only DoubleProperty otherwise.
      if (c.partition)
        number(static_cast<const kvr::IntegerProperty *>(c.p)->getNodeValue(n));
      else
        put(valuetext::realText(static_cast<const kvr::DoubleProperty *>(c.p)->getNodeValue(n)));
      put("\n");
    }
  }
}

void Writer::run() {
  classify();
  // Column names go unquoted onto a heading line, where a line break would start a false line.
  // They are checked here, ahead of vertices(), because columns() runs last.
  for (const Column &c : columns_)
    if (c.name.find_first_of("\r\n") != std::string::npos)
      refuse("a partition or vector name of more than one line");
  vertices();
  lines();
  columns();
  flush();
}

} // namespace
} // namespace pajek

void writePajek(std::ostream &out, kvr::Graph &g) { pajek::Writer(out, g).run(); }

} // namespace kvrb
