//===- GraphMLReader.cpp - a GraphML document as a host hierarchy ---------===//
//
// One pass over the document's tokens with a stack of open elements, so a
// nesting of any depth costs heap, not call stack. Nodes are made as they
// are declared, so the document's order becomes the root's order. An edge is
// made at its end tag when both its ends are known; once one edge waits for
// a node declared later, every later edge waits behind it, so edges too keep
// the document's order. Anything the mapping cannot carry is refused with
// the line and column where it stands.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GraphML.h"

#include "Names.h"
#include "StreamDevice.h"
#include "XmlText.h"
#include "kvrb/AttributeText.h"

#include "Properties.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvrb {

GraphMLError::GraphMLError(std::int64_t line, std::int64_t column, const std::string &message)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                         message),
      line_(line), column_(column) {}

GraphMLError::GraphMLError(const std::string &message) : std::runtime_error(message) {}

namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyInterface;

/// Reports the progress callback every this many nodes and edges.
constexpr std::uint64_t PROGRESS_STEP = 65536;

// Where the token reader had got to when the value was taken. Data, edges and keys keep one, so a
// check that runs much later can still point into the document.
struct Pos {
  qint64 line, column;
};

// Key domains as bits: "all" is all three.
enum : unsigned { NODE = 1, EDGE = 2, GRAPH = 4, OTHER = 8 };

// Keys whose data shapes the graphs instead of giving a value: Hierarchy carries the subgraph
// tree, Membership lists the subgraphs that hold a node or an edge. Neither gets a property.
enum class Special { None, Hierarchy, Membership };

// One <key> declaration. readKey fills it and stores it in keys_; from then on only the property
// pointer changes, when propertyOf makes or finds the property.
struct Key {
  std::string id;
  unsigned domains = 0;
  std::string name;
  std::string propertyType; // for node and edge data
  AttributeKind attribute = AttributeKind::String; // for graph data
  bool hasOwner = false;
  unsigned int owner = 0; // a subgraph id, with hasOwner
  // Kept apart from the text, since an empty <default/> is a default too and must not be taken for
  // a missing one.
  bool hasDefault = false;
  std::string defaultText;
  Special special = Special::None;
  PropertyInterface *property = nullptr; // made when first needed
  Pos pos{0, 0};
};

/// One <data> waiting for its element.
struct DataItem {
  // Points into keys_, so a copied item stays usable for as long as the reader lives.
  Key *key;
  std::string text;
  Pos pos;
};

// An edge from its start tag until makeEdge. The ends are kept as ids because the nodes may not
// exist yet.
struct PendingEdge {
  // The graph whose element holds the <edge>. makeEdge may still put the edge into another graph.
  Graph *declared;
  std::string id, source, target;
  std::vector<DataItem> data;
  Pos pos;
};

// The elements that stay open on the stack. <key>, <data>, <desc> and foreign elements are read
// through to their end tag by their handlers and never get a frame.
enum class Frame { GraphML, Graph, Node, Edge };

struct Open {
  explicit Open(Frame f, Graph *g = nullptr, node held = node()) : frame(f), graph(g), n(held) {}
  Frame frame;
  Graph *graph; // Graph: the graph; Node: the graph holding the node
  node n;       // Node
  // Node: set once a nested graph has started, so that a second one is refused.
  bool holdsGraph = false;
  std::unordered_set<const Key *> seen; // Graph: keys given data
};

bool numericType(const std::string &propertyType) {
  return propertyType == kvr::IntegerProperty::propertyTypename ||
         propertyType == kvr::LongProperty::propertyTypename ||
         propertyType == kvr::DoubleProperty::propertyTypename;
}

/// XML Schema numbers may carry spaces around them and a leading '+'.
std::string numberText(const std::string &s) {
  std::string t = trimmedText(s);
  // std::from_chars takes no leading '+', so "+7" becomes "7". "+-7" keeps its plus and is refused
  // later, where stripping it would have read it as -7.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-')
    t.erase(0, 1);
  return t;
}

/// xsd:boolean is lower case, but some writers (networkx among them) write
/// True and False.
std::string booleanText(const std::string &s) {
  std::string t = trimmedText(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes beyond ASCII can have where char is signed.
  for (char &c : t)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

/// The text a host type parses: numbers and booleans without their spaces.
std::string valueText(const std::string &propertyType, const std::string &s) {
  if (numericType(propertyType))
    return numberText(s);
  if (propertyType == kvr::BooleanProperty::propertyTypename)
    return booleanText(s);
  // Other types get their text untouched, so the spaces around a string value survive.
  return s;
}

// True only when the whole text is one number that fits T. "12a" stops at the 'a' and fails, an
// empty text fails, and "-1" fails for an unsigned T. Use v only after true: a partly read text
// may already have changed it.
template <typename T> bool parseNumber(const std::string &s, T &v) {
  std::string t = numberText(s);
  const char *end = t.data() + t.size();
  std::from_chars_result r = std::from_chars(t.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !t.empty();
}

/// Positions apart by spaces, with or without parentheses around them.
bool parsePositions(const std::string &s, std::vector<unsigned int> &out) {
  // "(0 3 5)" and "0 3 5" both give 0, 3, 5. An empty text and "()" are valid and give no
  // positions, so a caller that needs one must check the count.
  std::string t = trimmedText(s);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
    t = t.substr(1, t.size() - 2);
  std::size_t at = 0;
  while ((at = t.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    std::size_t end = t.find_first_of(" \t\r\n", at);
    unsigned int v = 0;
    // For the last number `end` is npos. substr then runs to the end of the text, and the next
    // search from npos finds nothing, which ends the loop.
    if (!parseNumber(t.substr(at, end - at), v))
      return false;
    out.push_back(v);
    at = end;
  }
  return true;
}

// GraphML's float and double share one property type. The empty result stands for an unknown name,
// which settleKeyTypes refuses.
std::string propertyTypeOf(const QString &attrType) {
  if (attrType == "boolean")
    return kvr::BooleanProperty::propertyTypename;
  if (attrType == "int")
    return kvr::IntegerProperty::propertyTypename;
  if (attrType == "long")
    return kvr::LongProperty::propertyTypename;
  if (attrType == "float" || attrType == "double")
    return kvr::DoubleProperty::propertyTypename;
  if (attrType == "string")
    return kvr::StringProperty::propertyTypename;
  return std::string();
}

// The counterpart of propertyTypeOf for graph data, where float and double stay distinct kinds.
AttributeKind attributeKindOf(const QString &attrType) {
  static const std::pair<const char *, AttributeKind> KINDS[] = {
      {"boolean", AttributeKind::Bool},  {"int", AttributeKind::Int},     {"long", AttributeKind::Long},
      {"float", AttributeKind::Float},   {"double", AttributeKind::Double}, {"string", AttributeKind::String}};
  for (const auto &k : KINDS)
    if (attrType == k.first)
      return k.second;
  return AttributeKind::Unknown;
}

// A key for ports, hyperedges or endpoints is a legal declaration and gets OTHER. readData never
// asks for that bit, so data using such a key is refused. Zero means the word is unknown.
unsigned domainsOf(const QString &forValue) {
  if (forValue == "node")
    return NODE;
  if (forValue == "edge")
    return EDGE;
  if (forValue == "graph" || forValue == "graphml")
    return GRAPH;
  if (forValue == "all")
    return NODE | EDGE | GRAPH;
  if (forValue == "port" || forValue == "hyperedge" || forValue == "endpoint")
    return OTHER;
  return 0;
}

// Reads one document. run() pulls tokens; startElement pushes a frame on open_ or consumes the
// element whole, and endElement pops the frame and settles what it collected. Node data gathers in
// nodeData_, edges with their data in pending_, and checks that need every node and edge wait in
// atEnd_ for finish(). The graph belongs to root_ until run() hands it out, so a reader serves one
// document only.
class Reader {
public:
  Reader(std::istream &in, const GraphMLReadOptions &options)
      : device_(in), xml_(&device_), options_(options), root_(kvr::newGraph()) {}
  std::unique_ptr<Graph> run();

private:
  Pos here() const { return {xml_.lineNumber(), xml_.columnNumber()}; }
  // Takes a stored position for problems found after the reader has moved on; fail() is the form
  // for the current token.
  [[noreturn]] void failAt(Pos p, const std::string &message) const {
    throw GraphMLError(p.line, p.column, message);
  }
  [[noreturn]] void fail(const std::string &message) const { failAt(here(), message); }
  void checkXml() const;
  std::string attribute(const char *name) const;
  std::string requiredAttribute(const char *name) const;
  std::string elementText();

  void startElement();
  void endElement();
  bool ours() const;
  void skipElement();
  void refuse(const QStringView name) const;

  void readKey();
  void readKeyChildren(Key &k);
  void settleKeyTypes(Key &k, const std::string &kvrbType) const;
  PropertyInterface *propertyOf(Key &k, Pos at);
  void readData(Open &top);

  void startGraph(Open &top);
  void endGraph(Open &closed);
  void startNode(Open &top);
  void settleNodeData(Open &nodeFrame);
  void startEdge(Open &top);
  void endEdge();
  void flushEdges();
  bool ready(const PendingEdge &p) const;
  void makeEdge(PendingEdge &p);
  Graph *commonGraph(Graph *a, Graph *b) const;
  unsigned depthOf(Graph *g) const;
  void counted();

  void applyNodeData(node n, std::vector<DataItem> &items);
  void applyEdgeData(edge e, std::vector<DataItem> &items);
  void setMembership(const DataItem &d, const std::function<void(Graph *)> &add);
  void setValue(const DataItem &d, const std::function<bool(PropertyInterface *, const std::string &)> &set);
  void setAttribute(Graph *g, const DataItem &d);
  void readHierarchy(const DataItem &d);
  void finish();

  // Declared before xml_, which is given its address on construction and must be destroyed before
  // it.
  InputStreamDevice device_;
  QXmlStreamReader xml_;
  const GraphMLReadOptions &options_;
  std::unique_ptr<Graph> root_;
  // Pushing may move the frames, so a handler that was passed the top by reference must not use it
  // after its own push. startGraph and startNode therefore push only once they are done with it.
  std::vector<Open> open_;
  std::unordered_map<std::string, Key> keys_; // node-based: Key pointers stay valid
  std::vector<Key *> keyOrder_;               // declaration order
  // The node and the innermost graph it was declared in; commonGraph starts from that graph to
  // place an edge.
  struct NodeEntry {
    node n;
    Graph *graph;
  };
  std::unordered_map<std::string, NodeEntry> nodes_;
  std::unordered_set<std::string> edgeIds_;
  std::vector<node> nodeOrder_; // by position
  std::vector<edge> edgeOrder_;
  // Oldest edge first. While an <edge> is open, the last entry is that edge.
  std::deque<PendingEdge> pending_;
  // One buffer is enough for nested nodes, because startGraph applies the outer node's items
  // before an inner node can open.
  std::vector<DataItem> nodeData_; // of the open node
  // The NODE and EDGE bits already claimed by a key, for each property.
  std::unordered_map<const PropertyInterface *, unsigned> keyedDomains_;
  // Levels below the root. The root has no entry and reads as 0.
  std::unordered_map<const Graph *, unsigned> depth_;
  std::vector<std::function<void()>> atEnd_; // references to elements, checked at the end
  kvr::StringProperty *ids_ = nullptr;
  kvr::GraphProperty *holders_ = nullptr;
  // Taken from the top-level graph alone and compared with every edge that has a "directed"
  // attribute.
  std::string edgeDefault_ = "directed";
  bool sawRoot_ = false;
  std::uint64_t elements_ = 0;
};

// ==== Tokens ================================================================

void Reader::checkXml() const {
  if (xml_.hasError()) {
    // Asked first, since a failed stream reaches the parser as an early end and would be reported
    // as bad XML at a misleading position.
    if (device_.streamError())
      throw GraphMLError("the input could not be read");
    fail(xml_.errorString().toStdString());
  }
}

// A missing attribute reads as an empty text; where the difference matters, use requiredAttribute
// or hasAttribute. requiredAttribute tests for presence only, so an empty value passes it.
std::string Reader::attribute(const char *name) const {
  return xml_.attributes().value(name).toString().toStdString();
}

std::string Reader::requiredAttribute(const char *name) const {
  if (!xml_.attributes().hasAttribute(name))
    fail("<" + xml_.name().toString().toStdString() + "> lacks the attribute '" + name + "'");
  return attribute(name);
}

std::string Reader::elementText() {
  // Reads through the end tag, so run() never sees an end token for this element. A child element
  // makes the parser raise an error, which checkXml turns into a refusal.
  QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  checkXml();
  return t.toStdString();
}

/// An element of GraphML's namespace, or of none.
bool Reader::ours() const {
  QStringView ns = xml_.namespaceUri();
  return ns.isEmpty() || ns == QLatin1String(names::GRAPHML_NS);
}

void Reader::skipElement() {
  // Consumes everything up to the matching end tag, which is why skipped elements need no frame.
  xml_.skipCurrentElement();
  checkXml();
}

void Reader::refuse(const QStringView name) const {
  if (name == QLatin1String("hyperedge"))
    fail("hyperedges are not supported");
  if (name == QLatin1String("port"))
    fail("ports are not supported");
  if (name == QLatin1String("locator"))
    fail("graphs in other documents (<locator>) are not supported");
  fail("<" + name.toString().toStdString() + "> is not expected here");
}

void Reader::startElement() {
  QStringView name = xml_.name();
  if (open_.empty()) {
    if (name != QLatin1String("graphml") || !ours())
      fail("the document is not GraphML: its root element is <" + name.toString().toStdString() + ">");
    open_.emplace_back(Frame::GraphML);
    // Made first, so it keeps its place among the properties when a flat
    // document written from this hierarchy is read again.
    ids_ = root_->getLocalProperty<kvr::StringProperty>(names::ID_PROPERTY);
    return;
  }
  // Comes before the tests on names, so that a <node> or <data> of another vocabulary is skipped
  // and not taken for GraphML's.
  if (!ours())
    return skipElement(); // another vocabulary's extension
  if (name == QLatin1String("desc"))
    return skipElement();
  // Handled before the switch because data may stand in every kind of frame; readData picks the
  // domain from the frame.
  if (name == QLatin1String("data"))
    return readData(open_.back());
  // Each frame lists the children it takes. A name that leaves the switch by break ends in
  // refuse(), which always throws.
  switch (open_.back().frame) {
  case Frame::GraphML:
    if (name == QLatin1String("key"))
      return readKey();
    if (name == QLatin1String("graph"))
      return startGraph(open_.back());
    break;
  case Frame::Graph:
    if (name == QLatin1String("node"))
      return startNode(open_.back());
    if (name == QLatin1String("edge"))
      return startEdge(open_.back());
    break;
  case Frame::Node:
    if (name == QLatin1String("graph"))
      return startGraph(open_.back());
    break;
  case Frame::Edge:
    if (name == QLatin1String("graph"))
      fail("a graph nested in an edge is not supported");
    break;
  }
  refuse(name);
}

void Reader::endElement() {
  // End tokens arrive only for elements that have a frame, so the stack cannot be empty here. The
  // frame is moved out before the pop because endGraph and settleNodeData still need its contents.
  Open closed = std::move(open_.back());
  open_.pop_back();
  switch (closed.frame) {
  case Frame::Graph:
    return endGraph(closed);
  case Frame::Node:
    return settleNodeData(closed);
  case Frame::Edge:
    return endEdge();
  case Frame::GraphML:
    break;
  }
}

// ==== Keys ==================================================================

void Reader::readKey() {
  Key k;
  k.pos = here();
  k.id = requiredAttribute("id");
  if (keys_.count(k.id) != 0)
    fail("the key '" + k.id + "' is declared twice");
  QXmlStreamAttributes attrs = xml_.attributes();
  // A key without "for" serves every element.
  QString forValue = attrs.hasAttribute("for") ? attrs.value("for").toString() : QString("all");
  k.domains = domainsOf(forValue);
  if (k.domains == 0)
    fail("the key '" + k.id + "' is for '" + forValue.toStdString() + "', which GraphML does not know");
  // The name falls back to the id, so a property or attribute always has one from the declaration.
  k.name = attrs.hasAttribute("attr.name") ? attribute("attr.name") : k.id;
  std::string kvrbType = attrs.value(names::KVRB_NS, names::KVRB_TYPE).toString().toStdString();
  QString graphId = attrs.value(names::KVRB_NS, names::KVRB_GRAPH).toString();
  if (!graphId.isEmpty()) {
    k.hasOwner = parseNumber(graphId.toStdString(), k.owner);
    if (!k.hasOwner)
      fail("the key '" + k.id + "' names the subgraph '" + graphId.toStdString() + "'");
    // The owner's id may be appended to the name: "weight@3" with owner 3 becomes "weight". A name
    // that is nothing but "@3" stays, since it would otherwise end up empty.
    std::string suffix = "@" + std::to_string(k.owner);
    if (k.name.size() > suffix.size() && k.name.compare(k.name.size() - suffix.size(), suffix.size(), suffix) == 0)
      k.name.erase(k.name.size() - suffix.size());
  }
  // Must run before readKeyChildren, because it reads the attributes of the <key> tag and the
  // parser drops them when it moves on to a child.
  settleKeyTypes(k, kvrbType);
  readKeyChildren(k);
  // A copy, because k and the id inside it are moved from in the next statement.
  std::string id = k.id;
  Key &stored = keys_.emplace(id, std::move(k)).first->second;
  keyOrder_.push_back(&stored);
  // Properties of the root are made at once, in the order of their keys. One that belongs to a
  // subgraph has to wait, since the tree that declares the subgraph is data and comes after its
  // own key.
  if ((stored.domains & (NODE | EDGE)) && stored.special == Special::None && !stored.hasOwner)
    propertyOf(stored, stored.pos);
}

void Reader::settleKeyTypes(Key &k, const std::string &kvrbType) const {
  QString attrType = xml_.attributes().hasAttribute("attr.type") ? xml_.attributes().value("attr.type").toString()
                                                                 : QString("string");
  k.propertyType = propertyTypeOf(attrType);
  k.attribute = attributeKindOf(attrType);
  // attr.type must be a GraphML type even when kvrb:type goes on to replace it.
  if (k.propertyType.empty())
    fail("the key '" + k.id + "' has the attr.type '" + attrType.toStdString() +
         "', which GraphML does not know");
  if (kvrbType.empty())
    return;
  // The comparison is with GRAPH alone: a key for "all" also has the node and edge bits and cannot
  // carry the tree. Membership likewise needs exactly one of NODE and EDGE.
  if (kvrbType == "hierarchy" && k.domains == GRAPH) {
    k.special = Special::Hierarchy;
    return;
  }
  if (kvrbType == "subgraphs" && (k.domains == NODE || k.domains == EDGE)) {
    k.special = Special::Membership;
    return;
  }
  const std::vector<std::string> &types = kvr::propertyTypeNames();
  // Replaces the type of the node and edge values only. A key for "all" keeps the kind from
  // attr.type for its graph data.
  if ((k.domains & (NODE | EDGE)) && std::find(types.begin(), types.end(), kvrbType) != types.end()) {
    k.propertyType = kvrbType;
    return;
  }
  // Set is kept out because setAttribute would store its text as a plain string.
  if (k.domains == GRAPH && attributeKindFromName(kvrbType) != AttributeKind::Unknown &&
      attributeKindFromName(kvrbType) != AttributeKind::Set) {
    k.attribute = attributeKindFromName(kvrbType);
    return;
  }
  fail("the key '" + k.id + "' has the kvrb:type '" + kvrbType + "', which does not fit its domain");
}

void Reader::readKeyChildren(Key &k) {
  // Returns false once </key> is consumed, so no end token reaches run(), and also on a parse
  // error, hence the checkXml after the loop. If there are several defaults, the last one counts.
  while (xml_.readNextStartElement()) {
    if (ours() && xml_.name() == QLatin1String("default")) {
      k.hasDefault = true;
      k.defaultText = elementText();
    } else if (!ours() || xml_.name() == QLatin1String("desc")) {
      skipElement();
    } else {
      refuse(xml_.name());
    }
  }
  checkXml();
}

/// The property of a node or edge key, made on first need: a key of a
/// subgraph waits until the subgraph tree has been read.
PropertyInterface *Reader::propertyOf(Key &k, Pos at) {
  if (k.property != nullptr)
    return k.property;
  // A null graph here means that no subgraph with the owner's id has been made so far.
  Graph *g = k.hasOwner ? root_->getDescendantGraph(k.owner) : root_.get();
  if (g == nullptr)
    failAt(at, "the key '" + k.id + "' belongs to the subgraph " + std::to_string(k.owner) +
                   ", which the document does not declare");
  // A property that already exists is shared when the types agree, so one key can serve its nodes
  // and another its edges.
  PropertyInterface *p = g->getLocalProperty(k.name);
  if (p == nullptr)
    p = g->addLocalProperty(k.name, k.propertyType);
  else if (p->getPropertyTypeName() != k.propertyType)
    failAt(at, "the key '" + k.id + "' gives '" + k.name + "' the type " + k.propertyType +
                   ", but it has the type " + p->getPropertyTypeName());
  // A node key sets the bits to 1 and an edge key for the same property makes them 3. A second
  // node key then finds its bit taken and is refused, as its default would overwrite the first
  // one's.
  unsigned &keyed = keyedDomains_[p];
  unsigned mine = k.domains & (NODE | EDGE);
  if (keyed & mine)
    failAt(at, "two keys name the property '" + k.name + "' for the same elements");
  keyed |= mine;
  std::string def = valueText(k.propertyType, k.defaultText);
  // Setting all values would wipe single ones. That cannot hit values given through this key,
  // because setValue gets the property from here and so runs after the default is in place. Only
  // the kinds of element the key is for are touched.
  if (k.hasDefault && (((mine & NODE) && !p->setAllNodeStringValue(def)) ||
                       ((mine & EDGE) && !p->setAllEdgeStringValue(def))))
    failAt(at, "the default '" + k.defaultText + "' of the key '" + k.id + "' is not a " +
                   k.propertyType + " value");
  k.property = p;
  return p;
}

// ==== Data ==================================================================

void Reader::readData(Open &top) {
  // Taken before elementText() moves the reader past the data, so errors point to the tag.
  Pos at = here();
  std::string keyId = requiredAttribute("key");
  auto it = keys_.find(keyId);
  if (it == keys_.end())
    fail("the key '" + keyId + "' is not declared");
  Key &k = it->second;
  // Data directly in <graphml> counts as graph data, like that of a <graph>.
  unsigned domain = top.frame == Frame::Node ? NODE : top.frame == Frame::Edge ? EDGE : GRAPH;
  if ((k.domains & domain) == 0)
    fail("the key '" + keyId + "' is not for this element");
  DataItem d{&k, elementText(), at};
  // Node and edge data are only collected here: the edge may not exist yet, and membership has to
  // be applied before values whatever their order in the document. Graph data is dealt with below
  // at once.
  switch (top.frame) {
  case Frame::Node:
    nodeData_.push_back(std::move(d));
    return;
  case Frame::Edge:
    // The last waiting edge is the open one: startEdge appended it, and no edge is removed from
    // pending_ while an <edge> is open.
    pending_.back().data.push_back(std::move(d));
    return;
  case Frame::GraphML:
  case Frame::Graph:
    break;
  }
  // Tells endGraph that this graph gave a value of its own, so the key's default must not replace
  // it.
  top.seen.insert(&k);
  if (k.special == Special::Hierarchy)
    return readHierarchy(d);
  // The <graphml> frame has no graph, so its data goes to the root. A key with an owner overrides
  // both and goes to that subgraph.
  Graph *g = top.graph != nullptr ? top.graph : root_.get();
  if (k.hasOwner && (g = root_->getDescendantGraph(k.owner)) == nullptr)
    failAt(at, "the key '" + keyId + "' belongs to the subgraph " + std::to_string(k.owner) +
                   ", which the document does not declare");
  setAttribute(g, d);
}

void Reader::readHierarchy(const DataItem &d) {
  // Subgraphs are made from left to right, so a parent must come before its children. With
  // subgraph 1 at depth 1, "2:1 3:2" puts 2 at depth 2 and 3 at depth 3, while "3:2 2:1" is
  // refused at its first pair because 2 does not exist yet.
  std::string t = trimmedText(d.text);
  std::size_t at = 0;
  while ((at = t.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    std::size_t end = t.find_first_of(" \t\r\n", at);
    std::string pair = t.substr(at, end - at);
    std::size_t colon = pair.find(':');
    unsigned int id = 0, parentId = 0;
    if (colon == std::string::npos || !parseNumber(pair.substr(0, colon), id) ||
        !parseNumber(pair.substr(colon + 1), parentId))
      failAt(d.pos, "'" + pair + "' in the subgraph tree is not id:parent");
    Graph *parent = root_->getDescendantGraph(parentId);
    if (parent == nullptr)
      failAt(d.pos, "the subgraph " + std::to_string(id) + " has the parent " + std::to_string(parentId) +
                        ", which comes nowhere before it");
    try {
      // The depth is recorded with the subgraph because commonGraph relies on it when it places
      // edges.
      depth_[parent->addSubGraph(id)] = depthOf(parent) + 1;
    } catch (const std::invalid_argument &) {
      failAt(d.pos, "the subgraph id " + std::to_string(id) + " is used twice");
    }
    at = end;
  }
}

void Reader::setAttribute(Graph *g, const DataItem &d) {
  const Key &k = *d.key;
  // Never returns, since failAt throws, so the code after a call runs with a valid value only.
  auto bad = [&] { failAt(d.pos, "'" + d.text + "' is not a " + attributeKindName(k.attribute) + " value"); };
  kvr::DataSet &attrs = g->getAttributes();
  switch (k.attribute) {
  case AttributeKind::Bool: {
    bool v = false;
    if (!kvr::BooleanType::fromString(v, booleanText(d.text)))
      bad();
    return attrs.set(k.name, v);
  }
#define KVRB_NUMBER(KIND, TYPE)                                                                              \
  case AttributeKind::KIND: {                                                                                \
    TYPE v{};                                                                                                \
    if (!parseNumber(d.text, v))                                                                             \
      bad();                                                                                                 \
    return attrs.set(k.name, v);                                                                             \
  }
    // Each expansion parses straight into the stored type, so a number out of that type's range is
    // refused and not cut down to fit.
    KVRB_NUMBER(Int, int)
    KVRB_NUMBER(UnsignedInt, unsigned int)
    KVRB_NUMBER(Long, long)
    KVRB_NUMBER(Double, double)
    KVRB_NUMBER(Float, float)
#undef KVRB_NUMBER
  case AttributeKind::String:
  case AttributeKind::Set:
  // settleKeyTypes lets no key through with the kind Set or Unknown, so what arrives here is
  // strings, stored with their spaces.
  case AttributeKind::Unknown:
    return attrs.set(k.name, d.text);
  case AttributeKind::Node:
  case AttributeKind::Edge:
  case AttributeKind::NodeVector:
  case AttributeKind::EdgeVector:
    break;
  }
  // Nodes and edges are named by position, and may come later.
  std::vector<unsigned int> positions;
  bool single = k.attribute == AttributeKind::Node || k.attribute == AttributeKind::Edge;
  if (!parsePositions(d.text, positions) || (single && positions.size() != 1))
    bad();
  // Runs from finish(), long after the caller's item is gone, so it holds its own copies. The text
  // is already parsed at this point; only the positions are left to check against the final
  // counts.
  atEnd_.push_back([this, g, d, positions, single] {
    bool nodes = d.key->attribute == AttributeKind::Node || d.key->attribute == AttributeKind::NodeVector;
    std::size_t count = nodes ? nodeOrder_.size() : edgeOrder_.size();
    // A single reference may be INVALID_ID, which stands for no element and becomes a default
    // node() or edge() below. In a list the same number is refused like any other position past
    // the end.
    for (unsigned int p : positions)
      if (p >= count && !(single && p == kvr::INVALID_ID))
        failAt(d.pos, "the attribute '" + d.key->name + "' names the " + (nodes ? "node" : "edge") + " " +
                          std::to_string(p) + ", but the document has " + std::to_string(count));
    auto nodeAt = [this](unsigned int p) { return p < nodeOrder_.size() ? nodeOrder_[p] : node(); };
    auto edgeAt = [this](unsigned int p) { return p < edgeOrder_.size() ? edgeOrder_[p] : edge(); };
    kvr::DataSet &a = g->getAttributes();
    if (single && nodes)
      return a.set(d.key->name, nodeAt(positions[0]));
    if (single)
      return a.set(d.key->name, edgeAt(positions[0]));
    if (nodes) {
      std::vector<node> v;
      for (unsigned int p : positions)
        v.push_back(nodeAt(p));
      return a.set(d.key->name, v);
    }
    std::vector<edge> v;
    for (unsigned int p : positions)
      v.push_back(edgeAt(p));
    a.set(d.key->name, v);
  });
}

void Reader::setMembership(const DataItem &d, const std::function<void(Graph *)> &add) {
  std::vector<unsigned int> ids;
  if (!parsePositions(d.text, ids))
    failAt(d.pos, "'" + d.text + "' is not a list of subgraph ids");
  for (unsigned int id : ids) {
    Graph *g = root_->getDescendantGraph(id);
    // The root is refused as well: every element is in it already, and it is not a declared
    // subgraph.
    if (g == nullptr || g == root_.get())
      failAt(d.pos, "the document declares no subgraph " + std::to_string(id));
    add(g);
  }
}

void Reader::setValue(const DataItem &d, const std::function<bool(PropertyInterface *, const std::string &)> &set) {
  // Outside the try block on purpose or not, this call may make the property and fail with its own
  // message about the key.
  PropertyInterface *p = propertyOf(*d.key, d.pos);
  const std::string &type = d.key->propertyType;
  bool ok = false;
  try {
    // The host throws std::invalid_argument when the element is not in the property's graph and
    // returns false when the text does not parse. The two become different messages.
    ok = set(p, valueText(type, d.text));
  } catch (const std::invalid_argument &) {
    failAt(d.pos, "the key '" + d.key->id + "' belongs to a subgraph that does not hold this element");
  }
  if (!ok)
    failAt(d.pos, "'" + d.text + "' is not a " + type + " value");
}

/// Membership first, so the values of subgraph properties find their
/// element in their graph.
void Reader::applyNodeData(node n, std::vector<DataItem> &items) {
  for (const DataItem &d : items)
    if (d.key->special == Special::Membership)
      setMembership(d, [n](Graph *g) { g->addNode(n); });
  for (const DataItem &d : items)
    if (d.key->special == Special::None)
      setValue(d, [n](PropertyInterface *p, const std::string &s) { return p->setNodeStringValue(n, s); });
  // The buffer is nodeData_. Emptying it lets a node with a nested graph be settled twice, once
  // when that graph starts and once at its own end tag, without applying an item again.
  items.clear();
}

void Reader::applyEdgeData(edge e, std::vector<DataItem> &items) {
  for (const DataItem &d : items)
    if (d.key->special == Special::Membership)
      setMembership(d, [e](Graph *g) { g->addEdge(e); });
  for (const DataItem &d : items) {
    if (d.key->special != Special::None)
      continue;
    // Values of this type are sets of edges and need their positions translated, so they take the
    // longer way below.
    if (d.key->propertyType != kvr::GraphProperty::propertyTypename) {
      setValue(d, [e](PropertyInterface *p, const std::string &s) { return p->setEdgeStringValue(e, s); });
      continue;
    }
    // An edge set names edges by position; they may come later.
    std::vector<unsigned int> positions;
    if (!parsePositions(d.text, positions))
      failAt(d.pos, "'" + d.text + "' is not a set of edge positions");
    // Positions become host ids once all edges exist. If the edges at positions 0, 1 and 2 have
    // the ids 4, 5 and 9, the text "(0 2)" is set as "(4 9)". The item is copied because the
    // caller's list is cleared right after.
    atEnd_.push_back([this, d, e, positions] {
      std::string ids = "(";
      for (unsigned int p : positions) {
        if (p >= edgeOrder_.size())
          failAt(d.pos, "the edge set names the edge " + std::to_string(p) + ", but the document has " +
                            std::to_string(edgeOrder_.size()));
        ids += (ids.size() > 1 ? " " : "") + std::to_string(edgeOrder_[p].id);
      }
      setValue({d.key, ids + ")", d.pos},
               [e](PropertyInterface *p, const std::string &s) { return p->setEdgeStringValue(e, s); });
    });
  }
  items.clear();
}

// ==== Graphs, nodes and edges ===============================================

void Reader::counted() {
  // The first report comes at 65536 elements and the next at 131072; a smaller document reports
  // nothing. Edges count at their end tag, even when they still have to wait for a node.
  if (++elements_ % PROGRESS_STEP == 0 && options_.progress)
    options_.progress(elements_);
}

void Reader::startGraph(Open &top) {
  Graph *g = nullptr;
  if (top.frame == Frame::GraphML) {
    if (sawRoot_)
      fail("the document holds more than one top-level graph");
    sawRoot_ = true;
    // The top-level graph is the root made with the reader, so keys read before it could already
    // put their properties there.
    g = root_.get();
    if (xml_.attributes().hasAttribute("edgedefault")) {
      edgeDefault_ = attribute("edgedefault");
      if (edgeDefault_ != "directed" && edgeDefault_ != "undirected")
        fail("edgedefault is '" + edgeDefault_ + "', not directed or undirected");
      // Host edges are directed; only the other kind needs saying.
      if (edgeDefault_ == "undirected")
        root_->setAttribute(names::EDGEDEFAULT_ATTRIBUTE, edgeDefault_);
    }
  } else {
    if (top.holdsGraph)
      fail("a node holds more than one graph");
    top.holdsGraph = true;
    // Applies what the outer node has collected and empties nodeData_ before the inner nodes start
    // to fill it.
    settleNodeData(top);
    g = top.graph->addSubGraph();
    depth_[g] = depthOf(top.graph) + 1;
    try {
      // Made with the first nested graph, so a flat document does not get this property. If the
      // host refuses, its message is passed on as a GraphMLError with the position.
      if (holders_ == nullptr)
        holders_ = root_->getLocalProperty<kvr::GraphProperty>(names::SUBGRAPH_PROPERTY);
    } catch (const std::invalid_argument &e) {
      fail(e.what());
    }
    // Links the node to the subgraph made from the graph nested in it.
    holders_->setNodeValue(top.n, g);
  }
  open_.emplace_back(Frame::Graph, g);
}

/// GraphML's graph key defaults stand for the value of every graph that
/// gives none.
void Reader::endGraph(Open &closed) {
  // Runs for nested graphs as well as for the top-level one. Keys with an owner are left out,
  // since their data belongs to one subgraph and not to the graph that is closing. A default that
  // does not parse is reported at its key.
  for (Key *k : keyOrder_)
    if ((k->domains & GRAPH) && k->hasDefault && k->special == Special::None && !k->hasOwner &&
        closed.seen.count(k) == 0)
      setAttribute(closed.graph, {k, k->defaultText, k->pos});
}

void Reader::startNode(Open &top) {
  std::string id = requiredAttribute("id");
  Graph *g = top.graph;
  // The id is claimed with an invalid node first, so a duplicate is found before the host graph
  // gets another node. The real node is filled in just below.
  if (!nodes_.emplace(id, NodeEntry{node(), g}).second)
    fail("the node id '" + id + "' is declared twice");
  node n = g->addNode();
  nodes_[id].n = n;
  nodeOrder_.push_back(n);
  ids_->setNodeValue(n, id);
  counted();
  open_.emplace_back(Frame::Node, g, n);
  // This node may be the one the oldest waiting edge needs, and making that edge can release
  // others behind it.
  flushEdges();
}

void Reader::settleNodeData(Open &nodeFrame) { applyNodeData(nodeFrame.n, nodeData_); }

void Reader::startEdge(Open &top) {
  PendingEdge p;
  p.pos = here();
  p.declared = top.graph;
  p.source = requiredAttribute("source");
  p.target = requiredAttribute("target");
  QXmlStreamAttributes attrs = xml_.attributes();
  if (attrs.hasAttribute("sourceport") || attrs.hasAttribute("targetport"))
    fail("ports are not supported");
  // The attribute may repeat the document's default but not contradict it: directed="false" is
  // refused where edges are directed and accepted where they are undirected.
  if (attrs.hasAttribute("directed")) {
    bool directed = false;
    if (!kvr::BooleanType::fromString(directed, booleanText(attribute("directed"))))
      fail("directed is '" + attribute("directed") + "', not true or false");
    if (directed != (edgeDefault_ == "directed"))
      fail("an edge that is not " + edgeDefault_ + " in a graph whose edges are: mixed graphs are not supported");
  }
  p.id = attribute("id");
  // An edge without an id, or with an empty one, is allowed any number of times; only real ids
  // must be unique.
  if (!p.id.empty() && !edgeIds_.insert(p.id).second)
    fail("the edge id '" + p.id + "' is declared twice");
  // Queued even when both ends are known, so that readData finds it at the back and earlier edges
  // keep their place. flushEdges makes it after its end tag.
  pending_.push_back(std::move(p));
  open_.emplace_back(Frame::Edge);
}

void Reader::endEdge() {
  counted();
  flushEdges();
}

bool Reader::ready(const PendingEdge &p) const {
  auto s = nodes_.find(p.source), t = nodes_.find(p.target);
  // Both ids must be declared and their nodes really made, since startNode enters an id before it
  // has the node.
  return s != nodes_.end() && t != nodes_.end() && s->second.n.isValid() && t->second.n.isValid();
}

/// Makes the waiting edges in order, up to the first whose ends are not all
/// declared yet. Called only outside <edge>, so every waiting edge is whole.
void Reader::flushEdges() {
  while (!pending_.empty() && ready(pending_.front())) {
    makeEdge(pending_.front());
    pending_.pop_front();
  }
}

unsigned Reader::depthOf(Graph *g) const {
  auto it = depth_.find(g);
  return it == depth_.end() ? 0 : it->second;
}

Graph *Reader::commonGraph(Graph *a, Graph *b) const {
  // Lifts the deeper graph until both are level, then climbs with both until they meet. From
  // depths 3 and 1 the first graph rises two levels before the joint climb. Both lie in the root's
  // tree, so they meet there at the latest.
  unsigned da = depthOf(a), db = depthOf(b);
  for (; da > db; --da)
    a = a->getParentGraph();
  for (; db > da; --db)
    b = b->getParentGraph();
  while (a != b) {
    a = a->getParentGraph();
    b = b->getParentGraph();
  }
  return a;
}

/// The edge stays in the graph declaring it when that graph holds both its
/// ends, else it goes to the innermost graph that does.
void Reader::makeEdge(PendingEdge &p) {
  const NodeEntry &s = nodes_.at(p.source), &t = nodes_.at(p.target);
  Graph *g = commonGraph(s.graph, t.graph);
  // The common graph of the two is p.declared exactly when it is g itself or an ancestor of g. An
  // edge declared in the root between two nodes of subgraph A stays in the root. One declared in A
  // between a node of A and one of its sibling B goes to their parent.
  if (commonGraph(p.declared, g) == p.declared)
    g = p.declared;
  edge e = g->addEdge(s.n, t.n);
  // The index in this list is the position by which edge sets and graph attributes name the edge.
  edgeOrder_.push_back(e);
  if (!p.id.empty())
    ids_->setEdgeValue(e, p.id);
  applyEdgeData(e, p.data);
}

// ==== The document ==========================================================

void Reader::finish() {
  // The front edge is the one that holds up the rest. If its source is known, the missing node
  // must be its target.
  if (!pending_.empty()) {
    const PendingEdge &p = pending_.front();
    failAt(p.pos, "the edge names the node '" + (nodes_.count(p.source) ? p.target : p.source) +
                      "', which the document does not declare");
  }
  // Makes the properties of subgraph keys that no data has used, so they exist with their
  // defaults, and an owner that was never declared is refused even then.
  for (Key *k : keyOrder_)
    if ((k->domains & (NODE | EDGE)) && k->special == Special::None)
      propertyOf(*k, k->pos);
  // Comes last because these checks need the complete node and edge lists.
  for (const std::function<void()> &check : atEnd_)
    check();
}

std::unique_ptr<Graph> Reader::run() {
  while (!xml_.atEnd()) {
    switch (xml_.readNext()) {
    case QXmlStreamReader::StartElement:
      startElement();
      break;
    case QXmlStreamReader::EndElement:
      endElement();
      break;
    case QXmlStreamReader::Characters:
      // The text of <data> and <default> is consumed by elementText, so what arrives here stands
      // between elements, where only white space is allowed.
      if (!xml_.isWhitespace() && !open_.empty())
        fail("text is not expected here");
      break;
    default:
      break;
    }
  }
  // A parse error also ends the loop. It has to be reported before finish(), or a truncated
  // document would be blamed for an undeclared node.
  checkXml();
  finish();
  return std::move(root_);
}

} // namespace

// Throws GraphMLError when the document is refused; the graph built so far is then freed with the
// reader. The options are held by reference for the length of the call.
std::unique_ptr<kvr::Graph> readGraphML(std::istream &in, const GraphMLReadOptions &options) {
  return Reader(in, options).run();
}

} // namespace kvrb
