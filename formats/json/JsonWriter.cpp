//===- JsonWriter.cpp - a host hierarchy as a JSON graph document ---------===//
#include "kvrb/Json.h"

#include "JsonNames.h"
#include "JsonOut.h"

#include "Properties.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ViewProperties.h"

#include <simdjson.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kvrb {
namespace json {

// Puts s as a quoted JSON string, copying runs of plain bytes whole and breaking the run only at a
// byte that needs an escape. For a"b the loop stops at i = 1, puts the run a, sets plain to 2 and
// puts the escaped quote; the tail b goes out after the loop. Text that is not UTF-8 returns false
// before anything is put, so the caller can refuse with a message of its own.
bool Out::string(std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size()))
    return false;
  static const char HEX[] = "0123456789abcdef";
  put('"');
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed; they
    // belong to sequences already validated and pass through unescaped.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    put(s.substr(plain, i - plain));
    // The next run starts after the escaped byte, which is put by the switch and must not be
    // copied again.
    plain = i + 1;
    switch (c) {
    case '"':
      put("\\\"");
      break;
    case '\\':
      put("\\\\");
      break;
    case '\n':
      put("\\n");
      break;
    case '\r':
      put("\\r");
      break;
    case '\t':
      put("\\t");
      break;
    default: {
      // Only bytes below 0x20 get here, so two hex digits after 00 are enough: 0x1f gives 1 and f.
      // The array has no terminator, hence the explicit size.
      const char u[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
      put(std::string_view(u, sizeof u));
    }
    }
  }
  put(s.substr(plain));
  put('"');
  return true;
}

namespace {

using identity::Side;
using kvr::PropertyKind;

// Takes over a raw iterator from the host so that it is deleted at the end of its loop, also when
// a refusal throws out of the middle.
template <typename T> std::unique_ptr<T> owned(T *p) { return std::unique_ptr<T>(p); }

/// Host ids of a side of `p` without a value of their own, as marks.
std::vector<bool> lackingMarks(const kvr::PropertyInterface &p, Side side, unsigned int highest) {
  std::vector<bool> marks;
  const kvr::Graph &root = *p.getGraph()->getRootGraph();
  // An empty result means that every element has a value, which saves a vector per full property;
  // has() and hasId() read it that way.
  if (identity::presence(root, p.getName(), side).form == identity::Presence::Form::Every)
    return marks;
  // The size is one past the highest id in the root, so each element of the root can index the
  // marks without a check. Ids beyond that are dropped in the loop.
  marks.assign(highest, false);
  for (unsigned int id : identity::lacking(p, side))
    if (id < highest)
      marks[id] = true;
  return marks;
}

/// One root property as the writer gives it: its key and how a value goes.
struct Column {
  const kvr::PropertyInterface *property;
  std::string key; // the document's: the user's name
  // Made once per column after all columns are gathered, colon included, so that values() does not
  // escape the key again for each element.
  std::string quotedKey; // "key":
  PropertyKind kind;
  std::vector<bool> lacking[2]; // by side; empty: every element has a value
  // Both stay true except for Cytoscape's layout, whose node values go out as "position" and not
  // among the attributes.
  bool nodes = true, edges = true; // the sides written in the element's attributes
};

// Writes one document in two phases. collect() and collectAttributes() first check the hierarchy
// and fill the tables below: elements, positions, id texts, columns, record entries. Then write()
// puts the dialect's frame around nodesArray() and edgesArray() and ends with recordObject().
// Names, types and structure are refused in the first phase, but values are checked only as they
// are put, so a WriteError may come after part of the document has gone to out_.
class Writer {
public:
  // Whatever graph of the hierarchy is given, its root is what gets written. Auto has no meaning
  // for writing and becomes node-link here, so the later switches never meet it.
  Writer(std::ostream &os, const kvr::Graph &g, JsonDialect dialect)
      : out_(os), root_(*g.getRootGraph()), dialect_(dialect == JsonDialect::Auto ? JsonDialect::NodeLink : dialect) {}

  void write();

private:
  [[noreturn]] void refuse(const std::string &why) const { throw WriteError(why); }
  std::string dialectTitle() const { return dialectFormat(dialect_).title; }

  void collect();
  void collectIds();
  bool structuralKey(const std::string &key, Side side) const;
  // True where the element has a value of its own, as opposed to merely showing the property's
  // default. The id must be one of the root's elements, since the marks are indexed unchecked.
  bool has(const Column &c, Side side, unsigned int id) const {
    const std::vector<bool> &l = c.lacking[side == Side::Nodes ? 0 : 1];
    return l.empty() || !l[id];
  }
  void value(const Column &c, Side side, unsigned int id, const std::string &element);
  std::string nodeName(kvr::node n) const;
  std::string edgeName(kvr::edge e) const;
  /// `"key":value` of each column for one element, after a comma when `comma`.
  void values(Side side, unsigned int id, bool comma, const std::string &element);
  void writeId(Side side, unsigned int id);
  bool hasId(Side side, unsigned int id) const;
  void nodesArray();
  void edgesArray();
  void collectAttributes();
  void attributesObject(const char *key);
  void classesOf(Side side, unsigned int id, const std::string &element);
  void defaultValue(const Column &c, Side side);
  void attributeValue(const kvr::DataType &d, kvr::AttributeKind kind, const std::string &name);
  void recordObject();
  std::optional<std::string> readBackDirection() const;
  bool parallelEdges() const;

  Out out_;
  const kvr::Graph &root_;
  JsonDialect dialect_;
  std::vector<kvr::node> nodes_;
  std::vector<kvr::edge> edges_;
  // The index in nodes_ or edges_, which is also the place in the written array. With nodes of ids
  // 3 and 7 the vector has 8 entries, and entry 7 holds 1; entries of ids not in use stay 0 and
  // mean nothing.
  std::vector<unsigned int> nodePosition_, edgePosition_; // by host id
  std::vector<std::string> nodeIdText_;                   // by host id: the id as JSON
  const kvr::PropertyInterface *ids_ = nullptr;
  std::vector<bool> idLacking_[2];
  std::vector<Column> columns_;
  const kvr::LayoutProperty *positions_ = nullptr; // Cytoscape: viewLayout's node values
  std::vector<bool> positionsLacking_;
  const kvr::StringProperty *classes_ = nullptr;
  const kvr::BooleanProperty *undirected_ = nullptr;
  std::vector<std::pair<std::string, const char *>> attributeKinds_; // for the record
  struct Attribute {
    std::string user;
    const kvr::DataType *data;
    kvr::AttributeKind kind;
  };
  std::vector<Attribute> attributes_; // the root's, but bookkeeping
  // has() looks only at the lacking marks of these two; they are never put in columns_.
  Column classesColumn_, undirectedColumn_; // their elements without values
  std::unique_ptr<GroupForest> groups_; // Cytoscape: the subgraphs as compound nodes
  std::vector<const kvr::PropertyInterface *> recorded_;            // the record's properties, in order
};

// Tells whether the dialect itself uses this key in the object where the attributes stand; a
// property of that name would put the key there twice. Graphology nests attributes in an object of
// their own, so nothing can collide.
bool Writer::structuralKey(const std::string &key, Side side) const {
  switch (dialect_) {
  case JsonDialect::Cytoscape:
    return key == "id" || key == "parent" || (side == Side::Edges && (key == "source" || key == "target"));
  case JsonDialect::Graphology:
    return false;
  default:
    return side == Side::Nodes ? key == "id" : key == "source" || key == "target" || key == "key";
  }
}

// Needs nodePosition_ filled, and with an id property also the node's entry in nodeIdText_.
// collectIds() therefore spells out the position itself while that text is still being made.
std::string Writer::nodeName(kvr::node n) const {
  return "node " + std::to_string(nodePosition_[n.id]) + (ids_ != nullptr ? " (id " + nodeIdText_[n.id] + ")" : "");
}

std::string Writer::edgeName(kvr::edge e) const { return "edge " + std::to_string(edgePosition_[e.id]); }

void Writer::collect() {
  if (root_.numberOfSubGraphs() != 0) {
    auto it = owned(root_.getChildGraphs());
    // The first child is fetched only to name a subgraph in the refusal; the dialects other than
    // Cytoscape's refuse any subgraph at all.
    const kvr::Graph *sg = it->next();
    if (dialect_ != JsonDialect::Cytoscape)
      refuse("subgraph " + std::to_string(sg->getId()) + ": " + dialectTitle() +
             " has no subgraphs (Cytoscape.js JSON keeps them as compound nodes)");
    groups_ = std::make_unique<GroupForest>(root_);
    if (!groups_->fault().empty())
      refuse(groups_->fault() + ": Cytoscape.js compound nodes carry only groups, each held by a node");
    // A group's subgraph is its node's members and nothing more.
    std::vector<const kvr::Graph *> todo = {&root_};
    // Visits every subgraph at any depth with an explicit stack. A compound node can say only
    // which nodes it holds, so attributes or local properties on a subgraph are refused rather
    // than dropped. The root starts the stack but is not checked itself.
    while (!todo.empty()) {
      const kvr::Graph *g = todo.back();
      todo.pop_back();
      for (auto kids = owned(g->getChildGraphs()); kids->hasNext();) {
        const kvr::Graph *child = kids->next();
        const std::string name = "subgraph " + std::to_string(child->getId());
        if (!child->getAttributes().empty())
          refuse(name + " has attributes, which Cytoscape.js compound nodes cannot carry");
        if (auto props = owned(child->getLocalPropertyIterator()); props->hasNext())
          refuse(name + " has a property of its own (\"" + props->next()->getName() +
                 "\"), which Cytoscape.js compound nodes cannot carry");
        todo.push_back(child);
      }
    }
  }
  for (auto it = owned(root_.getNodeIterator()); it->hasNext();)
    nodes_.push_back(it->next());
  for (auto it = owned(root_.getEdgeIterator()); it->hasNext();)
    edges_.push_back(it->next());
  unsigned int highNode = 0, highEdge = 0;
  // Holds one past the highest id, so it serves directly as a vector size and is 0 for a graph
  // without nodes.
  for (kvr::node n : nodes_)
    highNode = std::max(highNode, n.id + 1);
  for (kvr::edge e : edges_)
    highEdge = std::max(highEdge, e.id + 1);
  nodePosition_.assign(highNode, 0);
  edgePosition_.assign(highEdge, 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    nodePosition_[nodes_[i].id] = static_cast<unsigned int>(i);
  for (std::size_t i = 0; i < edges_.size(); ++i)
    edgePosition_[edges_[i].id] = static_cast<unsigned int>(i);

  for (auto it = owned(root_.getLocalPropertyIterator()); it->hasNext();) {
    const kvr::PropertyInterface *p = it->next();
    PropertyKind kind;
    if (!kvr::propertyKindOf(*p, kind))
      refuse("the property \"" + p->getName() + "\" is of a type the host does not know: " +
             p->getPropertyTypeName());
    const std::string &name = p->getName();
    // The ids leave the columns because they go out under the dialect's own id or key member, but
    // they still enter the record, which keeps their type and defaults.
    if (identity::isIdProperty(*p)) {
      if (kind != PropertyKind::String && kind != PropertyKind::Int && kind != PropertyKind::Long)
        refuse("the ids (\"" + name + "\") are of type " + p->getPropertyTypeName() +
               ": JSON ids are strings or integers");
      ids_ = p;
      idLacking_[0] = lackingMarks(*p, Side::Nodes, highNode);
      idLacking_[1] = lackingMarks(*p, Side::Edges, highEdge);
      recorded_.push_back(p);
      continue;
    }
    // Unlike the two branches after it, this one does not continue: the layout still becomes a
    // column, for the edges' values, and only its node side is switched off further down.
    if (dialect_ == JsonDialect::Cytoscape && name == view::LAYOUT && kind == PropertyKind::Layout)
      positions_ = static_cast<const kvr::LayoutProperty *>(p);
    else if (dialect_ == JsonDialect::Cytoscape && name == CLASSES && kind == PropertyKind::String) {
      classes_ = static_cast<const kvr::StringProperty *>(p);
      classesColumn_.property = p;
      classesColumn_.lacking[0] = lackingMarks(*p, Side::Nodes, highNode);
      classesColumn_.lacking[1] = lackingMarks(*p, Side::Edges, highEdge);
      recorded_.push_back(p);
      continue;
    } else if (dialect_ == JsonDialect::Graphology && name == UNDIRECTED && kind == PropertyKind::Bool) {
      // Written beside "attributes" as the edge's own member, so only the edge marks are needed.
      undirected_ = static_cast<const kvr::BooleanProperty *>(p);
      undirectedColumn_.lacking[1] = lackingMarks(*p, Side::Edges, highEdge);
      recorded_.push_back(p);
      continue;
    }
    // Other formats' bookkeeping (GraphML's ports, kept attributes) has no
    // place in JSON.
    if (identity::reservedName(name) && identity::userName(name) == name)
      continue;
    // The key is the user's name for the property, while the record keeps the host's name, so the
    // two may differ.
    Column c;
    c.property = p;
    c.key = std::string(identity::userName(name));
    c.kind = kind;
    c.lacking[0] = lackingMarks(*p, Side::Nodes, highNode);
    c.lacking[1] = lackingMarks(*p, Side::Edges, highEdge);
    if (p == positions_) {
      c.nodes = false; // as positions
      // Copied before the column is moved into columns_; nodesArray() uses it to leave out
      // "position" for nodes without one.
      positionsLacking_ = c.lacking[0];
    }
    // Only sides that are written as attributes can collide. The test goes by name and not by
    // values: in node-link JSON a property called source is refused even when only nodes have
    // values for it.
    for (Side side : {Side::Nodes, Side::Edges})
      if (structuralKey(c.key, side) && (side == Side::Nodes ? c.nodes : c.edges))
        refuse("the property \"" + c.key + "\" would stand where " + dialectTitle() + " keeps an " +
               (side == Side::Nodes ? "node's" : "edge's") + " own \"" + c.key + "\"");
    recorded_.push_back(p);
    columns_.push_back(std::move(c));
  }
  for (Column &c : columns_) {
    // Quoting goes through a temporary Out so that keys get the same escaping and UTF-8 check as
    // values. It must be flushed before the stream's text is taken. The key weight becomes
    // "weight": with its colon.
    std::ostringstream quoted;
    Out o(quoted);
    if (!o.string(c.key))
      refuse("the property name \"" + c.key + "\" is not UTF-8, which JSON cannot carry");
    o.flush();
    c.quotedKey = quoted.str() + ":";
  }
  // Comes last because it needs both the positions and ids_, which the property loop may find at
  // any point.
  collectIds();
}

// Without an id property the marks are empty and this says true for everything, so callers test
// ids_ first.
bool Writer::hasId(Side side, unsigned int id) const {
  const std::vector<bool> &l = idLacking_[side == Side::Nodes ? 0 : 1];
  return l.empty() || !l[id];
}

// Fills nodeIdText_ with the exact JSON text used for a node's id, its edges' ends and its group
// members' "parent", so that these always agree. With no id property the position serves, which is
// unique by construction and skips the duplicate check.
void Writer::collectIds() {
  nodeIdText_.assign(nodePosition_.size(), std::string());
  std::unordered_set<std::string> seen;
  for (kvr::node n : nodes_) {
    std::string &text = nodeIdText_[n.id];
    if (ids_ == nullptr) {
      text = std::to_string(nodePosition_[n.id]);
      continue;
    }
    // String ids are quoted and escaped, integer ids go as bare digits: 7 held as a string is
    // written "7", held as an integer 7.
    if (ids_->getPropertyTypeName() == kvr::StringProperty::propertyTypename) {
      const std::string &id = static_cast<const kvr::StringProperty *>(ids_)->getNodeValue(n);
      std::ostringstream s;
      {
        Out o(s);
        if (!o.string(id))
          refuse("node " + std::to_string(nodePosition_[n.id]) + ": its id is not UTF-8, which JSON cannot carry");
        o.flush();
      }
      text = s.str();
    } else {
      text = ids_->getNodeStringValue(n);
    }
    // Two nodes with one id would make every edge end naming it ambiguous, so a duplicate is
    // refused instead of renamed.
    if (!seen.insert(text).second)
      refuse(nodeName(n) + ": another node has this id, and JSON names the ends of edges by ids");
  }
}

// Puts one value, trusting c.kind for the casts; the kind must be the one propertyKindOf() gave
// for this very property. It does not ask has(), so the caller leaves out elements without a
// value. `element` serves only the messages.
void Writer::value(const Column &c, Side side, unsigned int id, const std::string &element) {
  const kvr::PropertyInterface &p = *c.property;
  const bool node = side == Side::Nodes;
  const auto refuseValue = [&](const char *why) {
    refuse(element + ": the value of \"" + c.key + "\" " + why + ", which JSON cannot carry");
  };
  switch (c.kind) {
  case PropertyKind::Bool: {
    const auto &q = static_cast<const kvr::BooleanProperty &>(p);
    out_.put((node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id))) ? "true" : "false");
    return;
  }
  case PropertyKind::Int: {
    const auto &q = static_cast<const kvr::IntegerProperty &>(p);
    out_.integer(node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id)));
    return;
  }
  case PropertyKind::Long: {
    const auto &q = static_cast<const kvr::LongProperty &>(p);
    out_.integer(node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id)));
    return;
  }
  case PropertyKind::Double: {
    const auto &q = static_cast<const kvr::DoubleProperty &>(p);
    if (!out_.number(node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id))))
      refuseValue("is not a finite number");
    return;
  }
  case PropertyKind::String: {
    const auto &q = static_cast<const kvr::StringProperty &>(p);
    if (!out_.string(node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id))))
      refuseValue("is not UTF-8");
    return;
  }
  case PropertyKind::DoubleVector: {
    const auto &q = static_cast<const kvr::DoubleVectorProperty &>(p);
    const std::vector<double> &v = node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id));
    out_.put('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        out_.put(',');
      // Each item is checked as it is put, so one infinite entry refuses the whole document; an
      // empty vector is written as [].
      if (!out_.number(v[i]))
        refuseValue("holds a number that is not finite");
    }
    out_.put(']');
    return;
  }
  case PropertyKind::StringVector: {
    const auto &q = static_cast<const kvr::StringVectorProperty &>(p);
    const std::vector<std::string> &v = node ? q.getNodeValue(kvr::node(id)) : q.getEdgeValue(kvr::edge(id));
    out_.put('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        out_.put(',');
      if (!out_.string(v[i]))
        refuseValue("holds a string that is not UTF-8");
    }
    out_.put(']');
    return;
  }
  default:
    // Colours, layouts, sizes, graphs: their text form, typed by the record.
    if (!out_.string(node ? p.getNodeStringValue(kvr::node(id)) : p.getEdgeStringValue(kvr::edge(id))))
      refuseValue("is not UTF-8");
    return;
  }
}

// The caller says whether a member already stands in the open object. Graphology's "attributes"
// opens empty and passes false; the other dialects have just put an id or the ends and pass true.
// After the first column a comma is always due.
void Writer::values(Side side, unsigned int id, bool comma, const std::string &element) {
  for (const Column &c : columns_) {
    // An element without a value gets no key at all. That keeps it apart from one whose own value
    // happens to equal the default, which is written.
    if (!(side == Side::Nodes ? c.nodes : c.edges) || !has(c, side, id))
      continue;
    if (comma)
      out_.put(',');
    comma = true;
    out_.put(c.quotedKey);
    value(c, side, id, element);
  }
}

// For an edge, ids_ must be set and hasId() true; edgesArray() checks both. Node texts were made
// by collectIds(), edge ids are turned into text only here.
void Writer::writeId(Side side, unsigned int id) {
  if (side == Side::Nodes) {
    out_.put(nodeIdText_[id]);
    return;
  }
  if (ids_->getPropertyTypeName() == kvr::StringProperty::propertyTypename) {
    if (!out_.string(static_cast<const kvr::StringProperty *>(ids_)->getEdgeValue(kvr::edge(id))))
      refuse(edgeName(kvr::edge(id)) + ": its id is not UTF-8, which JSON cannot carry");
  } else {
    out_.put(ids_->getEdgeStringValue(kvr::edge(id)));
  }
}

// Puts one object per node, in the order of nodePosition_, on which d3's edge ends rely. With id 0
// and an integer weight of 2, node-link gives {"id":0,"weight":2}, Graphology
// {"key":0,"attributes":{"weight":2}} and Cytoscape {"data":{"id":0,"weight":2}}.
void Writer::nodesArray() {
  const bool cytoscape = dialect_ == JsonDialect::Cytoscape, graphology = dialect_ == JsonDialect::Graphology;
  out_.put("\"nodes\":[");
  bool first = true;
  for (kvr::node n : nodes_) {
    out_.put(first ? "\n" : ",\n");
    first = false;
    const std::string element = nodeName(n);
    out_.put(cytoscape ? "{\"data\":{\"id\":" : graphology ? "{\"key\":" : "{\"id\":");
    out_.put(nodeIdText_[n.id]);
    // groups_ is set only for Cytoscape documents with subgraphs. The parent is itself a node of
    // the root, so its id text is ready even if it is written later.
    if (groups_ != nullptr && groups_->parent(n).isValid()) {
      out_.put(",\"parent\":");
      out_.put(nodeIdText_[groups_->parent(n).id]);
    }
    if (graphology) {
      out_.put(",\"attributes\":{");
      values(Side::Nodes, n.id, false, element);
      out_.put('}');
    } else {
      values(Side::Nodes, n.id, true, element);
    }
    if (cytoscape) {
      // Closes "data"; the position and the classes stand beside it, not inside.
      out_.put('}');
      if (positions_ != nullptr && (positionsLacking_.empty() || !positionsLacking_[n.id])) {
        const kvr::Coord &c = positions_->getNodeValue(n);
        out_.put(",\"position\":{\"x\":");
        bool finite = out_.number(c.x);
        out_.put(",\"y\":");
        // The call stands before the && so that y is put even when x has already failed; one
        // refusal after the closing brace covers all the coordinates.
        finite = out_.number(c.y) && finite;
        // A flat layout gets only x and y. A z that is not a number also compares unequal to 0, so
        // it reaches the check.
        if (c.z != 0) {
          out_.put(",\"z\":");
          finite = out_.number(c.z) && finite;
        }
        out_.put('}');
        if (!finite)
          refuse(element + ": its position is not finite, which JSON cannot carry");
      }
      classesOf(Side::Nodes, n.id, element);
    }
    out_.put('}');
  }
  out_.put("\n]");
}

// Puts a leading comma, so it must follow another member, here the closed "data" object. An
// element without classes of its own gets no key, while an empty string of its own is written.
void Writer::classesOf(Side side, unsigned int id, const std::string &element) {
  if (classes_ == nullptr || !has(classesColumn_, side, id))
    return;
  out_.put(",\"classes\":");
  if (!out_.string(side == Side::Nodes ? classes_->getNodeValue(kvr::node(id)) : classes_->getEdgeValue(kvr::edge(id))))
    refuse(element + ": its classes are not UTF-8, which JSON cannot carry");
}

// Puts one object per edge. Cytoscape and Graphology lead with the edge's id, node-link and d3 put
// theirs after the ends, and an edge without an id of its own simply has none.
void Writer::edgesArray() {
  const bool cytoscape = dialect_ == JsonDialect::Cytoscape, graphology = dialect_ == JsonDialect::Graphology;
  const bool nodeLink = !cytoscape && !graphology;
  out_.put(nodeLink ? "\"links\":[" : "\"edges\":[");
  bool first = true;
  const bool keyed = ids_ != nullptr;
  for (kvr::edge e : edges_) {
    out_.put(first ? "\n" : ",\n");
    first = false;
    const std::string element = edgeName(e);
    const std::pair<kvr::node, kvr::node> &ends = root_.getEdgeEnds(e);
    out_.put(cytoscape ? "{\"data\":{" : "{");
    const bool id = keyed && hasId(Side::Edges, e.id);
    // The id is the first member here, so the comma follows it; the node-link form below comes
    // after the ends and puts its comma in front.
    if (id && !nodeLink) {
      out_.put(cytoscape ? "\"id\":" : "\"key\":");
      writeId(Side::Edges, e.id);
      out_.put(',');
    }
    // d3 gives the ends by position, as its forceLink does by default.
    out_.put("\"source\":");
    // A position is right only because nodesArray() writes nodes_ in the same order.
    if (dialect_ == JsonDialect::D3)
      out_.integer(nodePosition_[ends.first.id]);
    else
      out_.put(nodeIdText_[ends.first.id]);
    out_.put(",\"target\":");
    if (dialect_ == JsonDialect::D3)
      out_.integer(nodePosition_[ends.second.id]);
    else
      out_.put(nodeIdText_[ends.second.id]);
    if (id && nodeLink) {
      out_.put(",\"key\":");
      writeId(Side::Edges, e.id);
    }
    if (graphology) {
      // An explicit false is written too, since an edge that says false differs from one that says
      // nothing.
      if (undirected_ != nullptr && has(undirectedColumn_, Side::Edges, e.id))
        out_.put(undirected_->getEdgeValue(e) ? ",\"undirected\":true" : ",\"undirected\":false");
      out_.put(",\"attributes\":{");
      values(Side::Edges, e.id, false, element);
      out_.put('}');
    } else {
      values(Side::Edges, e.id, true, element);
    }
    if (cytoscape) {
      out_.put('}');
      classesOf(Side::Edges, e.id, element);
    }
    out_.put('}');
  }
  out_.put("\n]");
}

// visitAttribute() hands over the value in its own type and the branches pick its JSON form at
// compile time. Lists and sets call this again for their items, with `name` growing into a path
// such as a.b[2] for the messages.
void Writer::attributeValue(const kvr::DataType &d, kvr::AttributeKind kind, const std::string &name) {
  using kvr::AttributeKind;
  kvr::visitAttribute(d, kind, [&](auto tag, const auto &v) {
    typedef typename decltype(tag)::Value V;
    if constexpr (std::is_same<V, bool>::value) {
      out_.put(v ? "true" : "false");
    } else if constexpr (std::is_same<V, int>::value || std::is_same<V, unsigned int>::value ||
                         std::is_same<V, long>::value) {
      out_.integer(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_same<V, double>::value || std::is_same<V, float>::value) {
      if (!out_.number(v))
        refuse("the graph attribute \"" + name + "\" is not a finite number, which JSON cannot carry");
    } else if constexpr (std::is_same<V, std::string>::value) {
      if (!out_.string(v))
        refuse("the graph attribute \"" + name + "\" is not UTF-8, which JSON cannot carry");
    } else if constexpr (std::is_same<V, kvr::node>::value) {
      // Elements are named by their place in the document, as host ids are not written. An invalid
      // node, or one past the table, becomes INVALID_ID here, whereas inside a vector it is
      // refused.
      out_.integer(v.isValid() && v.id < nodePosition_.size() ? nodePosition_[v.id] : kvr::INVALID_ID);
    } else if constexpr (std::is_same<V, kvr::edge>::value) {
      out_.integer(v.isValid() && v.id < edgePosition_.size() ? edgePosition_[v.id] : kvr::INVALID_ID);
    } else if constexpr (std::is_same<V, std::vector<kvr::node>>::value ||
                         std::is_same<V, std::vector<kvr::edge>>::value) {
      const std::vector<unsigned int> &positions =
          std::is_same<V, std::vector<kvr::node>>::value ? nodePosition_ : edgePosition_;
      out_.put('[');
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].isValid() || v[i].id >= positions.size())
          refuse("the graph attribute \"" + name + "\" names an element the graph does not hold");
        if (i > 0)
          out_.put(',');
        out_.integer(positions[v[i].id]);
      }
      out_.put(']');
    } else if constexpr (std::is_same<V, kvr::DataSet>::value) {
      // The kinds that read back as themselves inside an object or a list.
      const auto kindOf = [&](const kvr::DataType &d, const std::string &where) {
        // Attributes inside a set or list have no entry in the record, which keeps kinds for
        // top-level names only. So just those that JSON tells by itself are let through.
        const AttributeKind k = kvr::attributeKind(d);
        if (k == AttributeKind::Unknown)
          refuse("the graph attribute \"" + where + "\" is of no kind the host knows");
        if (k != AttributeKind::Bool && k != AttributeKind::Int && k != AttributeKind::Long &&
            k != AttributeKind::Double && k != AttributeKind::String && k != AttributeKind::Set)
          refuse("the graph attribute \"" + where + "\" is of kind " + kvr::attributeKindName(k) +
                 ", which JSON reads back as another kind inside an object");
        return k;
      };
      // A list is held as a DataSet too, so it has to be recognised before the general case writes
      // it as an object.
      if (identity::isList(v)) {
        out_.put('[');
        const std::vector<const kvr::DataType *> items = identity::listItems(v);
        for (std::size_t i = 0; i < items.size(); ++i) {
          const std::string where = name + "[" + std::to_string(i) + "]";
          if (i > 0)
            out_.put(',');
          attributeValue(*items[i], kindOf(*items[i], where), where);
        }
        out_.put(']');
        return;
      }
      out_.put('{');
      bool first = true;
      for (auto it = owned(v.getValues()); it->hasNext();) {
        const std::pair<std::string, kvr::DataType *> entry = it->next();
        const std::string key(identity::userName(entry.first));
        const AttributeKind k = kindOf(*entry.second, name + "." + key);
        if (!first)
          out_.put(',');
        first = false;
        if (!out_.string(key))
          refuse("the graph attribute name \"" + name + "." + key + "\" is not UTF-8");
        out_.put(':');
        attributeValue(*entry.second, k, name + "." + key);
      }
      out_.put('}');
    } else {
      // The condition depends on V, so it fires only if this branch is instantiated: an attribute
      // kind added without a branch above stops the build.
      static_assert(!sizeof(V), "every attribute kind is written");
    }
  });
}

// Runs before any output, so an unknown kind or any user attribute in d3 is refused early. The
// entries keep pointers into the root's attributes, which must not change until the document is
// written.
void Writer::collectAttributes() {
  for (auto it = owned(root_.getAttributes().getValues()); it->hasNext();) {
    const std::pair<std::string, kvr::DataType *> entry = it->next();
    const std::string &name = entry.first;
    if (identity::bookkeeping(name))
      continue; // bookkeeping: ours in the document's structure, other formats' nowhere
    const std::string user(identity::userName(name));
    if (dialect_ == JsonDialect::D3)
      refuse("the graph attribute \"" + user + "\": d3 JSON has no graph attributes (node-link JSON has)");
    const kvr::AttributeKind k = kvr::attributeKind(*entry.second);
    if (k == kvr::AttributeKind::Unknown)
      refuse("the graph attribute \"" + user + "\" is of no kind the host knows");
    // These kinds can be told from the JSON value alone; the others need an entry in the record.
    bool told = k == kvr::AttributeKind::Bool || k == kvr::AttributeKind::Int || k == kvr::AttributeKind::Double ||
                k == kvr::AttributeKind::String || k == kvr::AttributeKind::Set;
    // An integer within int's range reads back as an int, so a long of 5 needs its kind recorded,
    // while 3000000000 shows by its size that it is a long.
    if (k == kvr::AttributeKind::Long) {
      const long v = *static_cast<const long *>(entry.second->value);
      told = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
    }
    if (!told)
      attributeKinds_.emplace_back(name, kvr::attributeKindName(k));
    attributes_.push_back({user, entry.second, k});
  }
}

void Writer::attributesObject(const char *key) {
  out_.put('"');
  out_.put(key);
  out_.put("\":{");
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    const Attribute &a = attributes_[i];
    out_.put(i == 0 ? "" : ",");
    if (!out_.string(a.user))
      refuse("the graph attribute name \"" + a.user + "\" is not UTF-8, which JSON cannot carry");
    out_.put(':');
    attributeValue(*a.data, a.kind, a.user);
  }
  out_.put('}');
}

// Works out the direction a reader would get without the record; no value means none recorded. It
// mirrors the "directed" and "type" members put by write(), so the two must change together. For
// node-link, undirected shows as "directed":false and an empty direction as a missing key, but
// "directed":true says nothing about a recorded one.
std::optional<std::string> Writer::readBackDirection() const {
  // What the reader takes from the dialect's own keys, as written below.
  std::string dir;
  const bool recorded = identity::edgeDefault(root_, dir);
  switch (dialect_) {
  case JsonDialect::Cytoscape: // without "directed" for "": none
    return recorded && dir == "undirected" ? std::optional<std::string>(dir) : std::optional<std::string>();
  case JsonDialect::NodeLink:
    return recorded && (dir == "undirected" || dir.empty()) ? std::optional<std::string>(dir)
                                                              : std::optional<std::string>();
  case JsonDialect::D3:
    return std::string();
  case JsonDialect::Graphology:
    return recorded && dir == "undirected" ? std::optional<std::string>("undirected")
           : recorded && dir.empty()      ? std::optional<std::string>("")
                                          : std::optional<std::string>();
  default:
    return std::optional<std::string>();
  }
}

// Tells whether two edges join the same pair of nodes, stopping at the first repeat.
bool Writer::parallelEdges() const {
  std::unordered_set<std::uint64_t> pairs;
  pairs.reserve(edges_.size());
  const bool undirected = identity::undirected(root_);
  for (kvr::edge e : edges_) {
    // A copy, because the ends may be swapped: in an undirected graph 5-2 and 2-5 must give the
    // same pair.
    std::pair<kvr::node, kvr::node> ends = root_.getEdgeEnds(e);
    if (undirected && ends.second.id < ends.first.id)
      std::swap(ends.first, ends.second);
    // Both 32-bit ids fit in one key without overlap: 2 and 5 give 2 * 4294967296 + 5 =
    // 8589934597.
    if (!pairs.insert((std::uint64_t(ends.first.id) << 32) | ends.second.id).second)
      return true;
  }
  return false;
}

// Puts what the plain document cannot say: host names, types and defaults of the properties,
// attribute kinds, and the graph's direction and id. It starts with a comma and so has to follow
// another member of the top object.
void Writer::recordObject() {
  out_.put(",\n\"");
  out_.put(record::KEY);
  out_.put("\":{\"");
  out_.put(record::PROPERTIES);
  out_.put("\":[");
  bool first = true;
  for (const kvr::PropertyInterface *p : recorded_) {
    out_.put(first ? "" : ",");
    first = false;
    out_.put("{\"");
    out_.put(record::NAME);
    out_.put("\":");
    if (!out_.string(p->getName()))
      refuse("the property name \"" + p->getName() + "\" is not UTF-8, which JSON cannot carry");
    out_.put(",\"");
    out_.put(record::TYPE);
    out_.put("\":");
    out_.string(p->getPropertyTypeName());
    PropertyKind kind;
    // The result needs no check, as collect() has already refused properties of unknown kind.
    kvr::propertyKindOf(*p, kind);
    // Only a carrier for defaultValue(), which reads the property and its kind; the marks stay
    // empty.
    Column c;
    c.property = p;
    c.key = p->getName();
    c.kind = kind;
    // Defaults as values: node 0 of a scratch graph would be heavier; the
    // typed ones are written from the defaults directly.
    for (Side side : {Side::Nodes, Side::Edges}) {
      out_.put(",\"");
      out_.put(side == Side::Nodes ? record::NODE_DEFAULT : record::EDGE_DEFAULT);
      out_.put("\":");
      defaultValue(c, side);
    }
    out_.put('}');
  }
  out_.put(']');
  if (!attributeKinds_.empty()) {
    out_.put(",\"");
    out_.put(record::ATTRIBUTES);
    out_.put("\":{");
    for (std::size_t i = 0; i < attributeKinds_.size(); ++i) {
      out_.put(i == 0 ? "" : ",");
      out_.string(attributeKinds_[i].first);
      out_.put(':');
      out_.string(attributeKinds_[i].second);
    }
    out_.put('}');
  }
  std::string dir;
  const bool recorded = identity::edgeDefault(root_, dir);
  const std::optional<std::string> readBack = readBackDirection();
  // The direction is recorded only where the dialect's own keys would give another one. In
  // node-link, "undirected" reads back as it is and is left out, while a recorded "directed" is
  // written. In d3, which reads back as empty, a graph with no recorded direction gets null.
  if (readBack.has_value() != recorded || (recorded && *readBack != dir)) {
    out_.put(",\"");
    out_.put(record::EDGEDEFAULT);
    out_.put("\":");
    if (!recorded)
      out_.put("null");
    else if (!out_.string(dir))
      refuse("the graph's direction is not UTF-8");
  }
  std::string id;
  if (identity::graphId(root_, id)) {
    out_.put(",\"");
    out_.put(record::ID);
    out_.put("\":");
    if (!out_.string(id))
      refuse("the graph's id is not UTF-8, which JSON cannot carry");
  }
  out_.put('}');
}

// The counterpart of value() for a property's two defaults, in the same JSON form per kind, except
// that its messages name the property and no element.
void Writer::defaultValue(const Column &c, Side side) {
  const kvr::PropertyInterface &p = *c.property;
  const std::string text = side == Side::Nodes ? p.getNodeDefaultStringValue() : p.getEdgeDefaultStringValue();
  switch (c.kind) {
  case PropertyKind::Bool:
  case PropertyKind::Int:
  case PropertyKind::Long:
    // The host's text for these kinds is put bare, without quotes, so the default is a JSON
    // boolean or number like the values themselves.
    out_.put(text);
    return;
  case PropertyKind::Double: {
    const auto &q = static_cast<const kvr::DoubleProperty &>(p);
    if (!out_.number(side == Side::Nodes ? q.getNodeDefaultValue() : q.getEdgeDefaultValue()))
      refuse("the default of \"" + p.getName() + "\" is not a finite number, which JSON cannot carry");
    return;
  }
  case PropertyKind::String: {
    const auto &q = static_cast<const kvr::StringProperty &>(p);
    if (!out_.string(side == Side::Nodes ? q.getNodeDefaultValue() : q.getEdgeDefaultValue()))
      refuse("the default of \"" + p.getName() + "\" is not UTF-8, which JSON cannot carry");
    return;
  }
  case PropertyKind::DoubleVector: {
    const auto &q = static_cast<const kvr::DoubleVectorProperty &>(p);
    const std::vector<double> &v = side == Side::Nodes ? q.getNodeDefaultValue() : q.getEdgeDefaultValue();
    out_.put('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      out_.put(i == 0 ? "" : ",");
      if (!out_.number(v[i]))
        refuse("the default of \"" + p.getName() + "\" holds a number that is not finite");
    }
    out_.put(']');
    return;
  }
  case PropertyKind::StringVector: {
    const auto &q = static_cast<const kvr::StringVectorProperty &>(p);
    const std::vector<std::string> &v = side == Side::Nodes ? q.getNodeDefaultValue() : q.getEdgeDefaultValue();
    out_.put('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      out_.put(i == 0 ? "" : ",");
      if (!out_.string(v[i]))
        refuse("the default of \"" + p.getName() + "\" holds a string that is not UTF-8");
    }
    out_.put(']');
    return;
  }
  default:
    if (!out_.string(text))
      refuse("the default of \"" + p.getName() + "\" is not UTF-8");
    return;
  }
}

// Both collecting steps come before the first byte, and collect() before collectAttributes(), so
// that a fault in the structure is named first. After that each dialect differs only in the
// members around the two arrays.
void Writer::write() {
  collect();
  collectAttributes();
  // An edge with an id of its own makes the document a multigraph even without parallel edges,
  // since networkx reads a link's key only in a multigraph. The pairs are compared only when no
  // edge has an id.
  const bool multi = (ids_ != nullptr && std::any_of(edges_.begin(), edges_.end(),
                                                     [&](kvr::edge e) { return hasId(Side::Edges, e.id); })) ||
                     parallelEdges();
  std::string dir;
  const bool recorded = identity::edgeDefault(root_, dir);
  out_.put('{');
  switch (dialect_) {
  case JsonDialect::Cytoscape:
    // networkx's cytoscape_graph wants data, directed and multigraph.
    if (!(recorded && dir.empty()))
      out_.put(identity::undirected(root_) ? "\"directed\":false," : "\"directed\":true,");
    out_.put(multi ? "\"multigraph\":true," : "\"multigraph\":false,");
    attributesObject("data");
    out_.put(",\n\"elements\":{");
    nodesArray();
    out_.put(",\n");
    edgesArray();
    out_.put('}');
    break;
  case JsonDialect::Graphology:
    attributesObject("attributes");
    out_.put(",\"options\":{\"type\":");
    // Graphology wants a type in every case: no recorded direction gives directed, an empty one
    // mixed. readBackDirection() tells these apart, and the record fills in a recorded "directed".
    out_.put(!recorded ? "\"directed\"" : dir == "undirected" ? "\"undirected\"" : dir.empty() ? "\"mixed\"" : "\"directed\"");
    out_.put(multi ? ",\"multi\":true" : ",\"multi\":false");
    out_.put(",\"allowSelfLoops\":true},\n");
    nodesArray();
    out_.put(",\n");
    edgesArray();
    break;
  default:
    // d3 shares this branch but skips the head, so its document opens straight with "nodes".
    if (dialect_ == JsonDialect::NodeLink) {
      if (!(recorded && dir.empty()))
        out_.put(identity::undirected(root_) ? "\"directed\":false," : "\"directed\":true,");
      out_.put(multi ? "\"multigraph\":true," : "\"multigraph\":false,");
      attributesObject("graph");
      out_.put(",\n");
    }
    nodesArray();
    out_.put(",\n");
    edgesArray();
    break;
  }
  recordObject();
  out_.put("}\n");
  // Last, so that whatever out_ still holds reaches the stream before the writer goes away.
  out_.flush();
}

} // namespace
} // namespace json

// Writes the whole hierarchy that g belongs to, even when g is a subgraph. Throws WriteError for
// content the dialect cannot carry.
void writeJson(std::ostream &out, const kvr::Graph &g, JsonDialect dialect) {
  json::Writer(out, g, dialect).write();
}

} // namespace kvrb
