//===- GraphMLWriter.cpp - a hierarchy as flat GraphML --------------------===//
//
// Writes the root graph flat: every node and edge once, every property of
// every graph as a node key and an edge key, every attribute of every graph
// as graph data of the one <graph>. What GraphML has no place for goes into
// data that other readers take as plain strings: the subgraph tree and each
// element's subgraphs, and the host type of values GraphML has no type for.
// docs/graphml.md gives the mapping.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GraphML.h"

#include "Names.h"
#include "StreamDevice.h"
#include "XmlText.h"
#include "kvrb/AttributeText.h"
#include "kvrb/ElementIndex.h"

#include "Properties.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvrb {
namespace {

using kvr::DataType;
using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyInterface;

enum class Domain { Node, Edge, Graph };

const char *domainName(Domain d) {
  switch (d) {
  case Domain::Node:
    return "node";
  case Domain::Edge:
    return "edge";
  case Domain::Graph:
    break;
  }
  return "graph";
}

/// GraphML's attr.type for a host type, and our kvrb:type when GraphML has
/// no such type and the value goes out as its text form.
struct TypeMapping {
  std::string attrType;
  std::string kvrbType;
};

TypeMapping propertyMapping(const std::string &typeName) {
  static const std::pair<const char *, const char *> NATIVE[] = {
      {"bool", "boolean"}, {"int", "int"}, {"long", "long"}, {"double", "double"}, {"string", "string"}};
  for (const auto &m : NATIVE)
    if (typeName == m.first)
      return {m.second, std::string()};
  return {"string", typeName};
}

TypeMapping attributeMapping(AttributeKind kind) {
  switch (kind) {
  case AttributeKind::Bool:
    return {"boolean", ""};
  case AttributeKind::Int:
    return {"int", ""};
  case AttributeKind::UnsignedInt:
    return {"long", attributeKindName(kind)};
  case AttributeKind::Long:
    return {"long", ""};
  case AttributeKind::Double:
    return {"double", ""};
  case AttributeKind::Float:
    return {"float", ""};
  case AttributeKind::String:
    return {"string", ""};
  case AttributeKind::Node:
  case AttributeKind::Edge:
  case AttributeKind::NodeVector:
  case AttributeKind::EdgeVector:
    return {"string", attributeKindName(kind)};
  case AttributeKind::Set:
  case AttributeKind::Unknown:
    break;
  }
  // A nested set goes out as its text and comes back as a string.
  return {"string", ""};
}

/// XML Schema spells the special doubles INF, -INF and NaN; the host's text
/// form spells them inf, -inf and nan.
std::string xsdNumber(std::string s) {
  if (s == "inf")
    return "INF";
  if (s == "-inf")
    return "-INF";
  if (s == "nan" || s == "-nan")
    return "NaN";
  return s;
}

struct Key {
  std::string id;
  Domain domain;
  std::string name; // attr.name
  TypeMapping type;
  const Graph *owner = nullptr;              // a subgraph, or null for the root
  const PropertyInterface *property = nullptr; // node and edge keys
  const kvr::GraphProperty *graphProperty = nullptr;
  bool number = false;      // a double property: special values respelled
  std::string defaultText;  // node and edge keys
  std::string graphText;    // graph keys: the value
  bool hasDefault = false;
  bool special = false;     // hierarchy or membership
};

/// For each element position, the ids of the subgraphs holding it (parents
/// before children), in one array.
struct Membership {
  std::vector<unsigned int> offsets; // count + 1 entries
  std::vector<unsigned int> graphIds;
};

class Writer {
public:
  Writer(std::ostream &os, const Graph &g)
      : device_(os), xml_(&device_), root_(*g.getRootGraph()), index_(root_) {
    xml_.setAutoFormatting(true);
    xml_.setAutoFormattingIndent(2);
  }
  void run();

private:
  void collectSubgraphs();
  template <typename Walk> Membership membership(std::size_t count, Walk walk) const;
  void chooseIds();
  void addKeys();
  void addPropertyKeys(const Graph &g, const PropertyInterface &p);
  void addAttributeKeys(const Graph &g);
  std::string keyName(const Graph &g, const std::string &name) const;
  void writeKeys();
  void writeGraphData();
  void writeNodes();
  void writeEdges();
  void writeMembership(const Key *key, const Membership &m, std::size_t pos);
  /// The data of element `x` with id `id`: its values that differ from the defaults.
  template <typename T, typename Value> void writeValues(Domain d, T x, const std::string &id, Value value);
  void writeData(const Key &k, const std::string &text, const std::function<std::string()> &what);
  std::string nodeId(std::size_t pos) const;
  std::string edgeId(std::size_t pos) const;
  std::string edgeSetText(const std::set<edge> &edges) const;
  std::string nodeValue(const Key &k, node n) const;
  std::string edgeValue(const Key &k, edge e) const;
  void checkDevice();

  OutputStreamDevice device_;
  QXmlStreamWriter xml_;
  const Graph &root_;
  ElementIndex index_;
  std::vector<const Graph *> subgraphs_; // depth first, parents first
  Membership nodeMembership_, edgeMembership_;
  // Where element ids come from: the root's "graphml.id" when usable, else
  // generated; edges without any id in it get none, GraphML needing none.
  const PropertyInterface *nodeIds_ = nullptr, *edgeIds_ = nullptr;
  const PropertyInterface *idsProperty_ = nullptr;
  bool edgesWithoutIds_ = false;
  std::string edgeDefault_ = "directed";
  bool edgeDefaultFromAttribute_ = false;
  std::vector<Key> keys_;
  const Key *hierarchyKey_ = nullptr, *nodeMemberKey_ = nullptr, *edgeMemberKey_ = nullptr;
};

void Writer::collectSubgraphs() {
  // An explicit stack: a hierarchy of any depth must not exhaust ours.
  std::vector<const Graph *> stack{&root_};
  while (!stack.empty()) {
    const Graph *g = stack.back();
    stack.pop_back();
    if (g != &root_)
      subgraphs_.push_back(g);
    std::vector<const Graph *> children;
    std::unique_ptr<kvr::Iterator<Graph *>> it(g->getChildGraphs());
    while (it->hasNext())
      children.push_back(it->next());
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

template <typename Walk>
Membership Writer::membership(std::size_t count, Walk walk) const {
  Membership m;
  m.offsets.assign(count + 1, 0);
  for (const Graph *g : subgraphs_)
    walk(*g, [&m](unsigned int pos) { ++m.offsets[pos + 1]; });
  for (std::size_t i = 1; i <= count; ++i)
    m.offsets[i] += m.offsets[i - 1];
  m.graphIds.resize(m.offsets[count]);
  std::vector<unsigned int> fill(m.offsets.begin(), m.offsets.end() - 1);
  for (const Graph *g : subgraphs_)
    walk(*g, [&m, &fill, g](unsigned int pos) { m.graphIds[fill[pos]++] = g->getId(); });
  return m;
}

/// The root's "graphml.id" values serve as element ids when every element
/// of the kind has one, all differ and XML can carry them.
template <typename T, typename Text>
bool usableIds(const std::vector<T> &elements, Text text) {
  std::unordered_set<std::string> seen;
  seen.reserve(elements.size());
  for (T x : elements) {
    std::string id = text(x);
    if (id.empty() || !seen.insert(id).second)
      return false;
    try {
      toXmlText(id, [] { return std::string(); });
    } catch (const GraphMLError &) {
      return false;
    }
  }
  return true;
}

void Writer::chooseIds() {
  PropertyInterface *ids = root_.getLocalProperty(names::ID_PROPERTY);
  if (ids != nullptr && ids->getPropertyTypeName() == kvr::StringProperty::propertyTypename) {
    idsProperty_ = ids;
    if (usableIds(index_.nodes(), [ids](node n) { return ids->getNodeStringValue(n); }))
      nodeIds_ = ids;
    if (usableIds(index_.edges(), [ids](edge e) { return ids->getEdgeStringValue(e); }))
      edgeIds_ = ids;
  }
  edgesWithoutIds_ = edgeIds_ == nullptr && (ids == nullptr || (ids->numberOfNonDefaultValuatedEdges() == 0 &&
                                                                 ids->getEdgeDefaultStringValue().empty()));
  std::string dir;
  // Written always: readers differ on what a missing edgedefault means.
  if (root_.getAttribute(names::EDGEDEFAULT_ATTRIBUTE, dir) && (dir == "directed" || dir == "undirected")) {
    edgeDefault_ = dir;
    edgeDefaultFromAttribute_ = true;
  }
}

std::string Writer::keyName(const Graph &g, const std::string &name) const {
  return &g == &root_ ? name : name + "@" + std::to_string(g.getId());
}

void Writer::addPropertyKeys(const Graph &g, const PropertyInterface &p) {
  auto *graphProperty = dynamic_cast<const kvr::GraphProperty *>(&p);
  bool number = p.getPropertyTypeName() == kvr::DoubleProperty::propertyTypename;
  for (Domain d : {Domain::Node, Domain::Edge}) {
    if (&p == (d == Domain::Node ? nodeIds_ : edgeIds_) || (&p == idsProperty_ && d == Domain::Edge && edgesWithoutIds_))
      continue; // carried by the element ids
    Key k;
    k.domain = d;
    k.name = keyName(g, p.getName());
    k.type = propertyMapping(p.getPropertyTypeName());
    k.owner = &g == &root_ ? nullptr : &g;
    k.property = &p;
    k.graphProperty = graphProperty;
    k.number = number;
    if (d == Domain::Node)
      k.defaultText = number ? xsdNumber(p.getNodeDefaultStringValue()) : p.getNodeDefaultStringValue();
    else if (graphProperty != nullptr)
      k.defaultText = edgeSetText(graphProperty->getEdgeDefaultValue());
    else
      k.defaultText = number ? xsdNumber(p.getEdgeDefaultStringValue()) : p.getEdgeDefaultStringValue();
    // Only strings have an empty text, and an empty string is what a key
    // without a default gives; some readers take <default/> for a missing
    // value instead.
    k.hasDefault = !k.defaultText.empty();
    keys_.push_back(std::move(k));
  }
}

void Writer::addAttributeKeys(const Graph &g) {
  std::unique_ptr<kvr::Iterator<std::pair<std::string, DataType *>>> it(g.getAttributes().getValues());
  while (it->hasNext()) {
    std::pair<std::string, DataType *> entry = it->next();
    if (&g == &root_ && edgeDefaultFromAttribute_ && entry.first == names::EDGEDEFAULT_ATTRIBUTE)
      continue; // carried by edgedefault
    AttributeKind kind = attributeKind(*entry.second);
    Key k;
    k.domain = Domain::Graph;
    k.name = keyName(g, entry.first);
    k.type = attributeMapping(kind);
    k.owner = &g == &root_ ? nullptr : &g;
    k.graphText = attributeText(*entry.second, index_);
    if (kind == AttributeKind::Double || kind == AttributeKind::Float)
      k.graphText = xsdNumber(k.graphText);
    keys_.push_back(std::move(k));
  }
}

void Writer::addKeys() {
  // Pointers into keys_ are taken after it stops growing.
  bool tree = !subgraphs_.empty();
  if (tree) {
    for (Domain d : {Domain::Graph, Domain::Node, Domain::Edge}) {
      Key k;
      k.domain = d;
      k.name = d == Domain::Graph ? names::HIERARCHY_KEY : names::MEMBERSHIP_KEY;
      k.type = {"string", d == Domain::Graph ? "hierarchy" : "subgraphs"};
      k.special = true;
      keys_.push_back(std::move(k));
    }
  }
  std::vector<const Graph *> graphs{&root_};
  graphs.insert(graphs.end(), subgraphs_.begin(), subgraphs_.end());
  for (const Graph *g : graphs) {
    std::unique_ptr<kvr::Iterator<PropertyInterface *>> it(g->getLocalPropertyIterator());
    while (it->hasNext())
      addPropertyKeys(*g, *it->next());
  }
  for (const Graph *g : graphs)
    addAttributeKeys(*g);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    keys_[i].id = "d" + std::to_string(i);
  if (tree) {
    hierarchyKey_ = &keys_[0];
    nodeMemberKey_ = &keys_[1];
    edgeMemberKey_ = &keys_[2];
  }
}

void Writer::writeKeys() {
  for (const Key &k : keys_) {
    xml_.writeStartElement("key");
    xml_.writeAttribute("id", QString::fromStdString(k.id));
    xml_.writeAttribute("for", domainName(k.domain));
    xml_.writeAttribute("attr.name", toXmlText(k.name, [&k] { return "the name '" + k.name + "'"; }));
    xml_.writeAttribute("attr.type", QString::fromStdString(k.type.attrType));
    if (!k.type.kvrbType.empty())
      xml_.writeAttribute(names::KVRB_NS, names::KVRB_TYPE, QString::fromStdString(k.type.kvrbType));
    if (k.owner != nullptr)
      xml_.writeAttribute(names::KVRB_NS, names::KVRB_GRAPH, QString::number(k.owner->getId()));
    if (k.hasDefault) {
      xml_.writeStartElement("default");
      writeXmlText(xml_, toXmlText(k.defaultText, [&k] { return "the default of '" + k.name + "'"; }));
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }
}

void Writer::writeData(const Key &k, const std::string &text, const std::function<std::string()> &what) {
  xml_.writeStartElement("data");
  xml_.writeAttribute("key", QString::fromStdString(k.id));
  writeXmlText(xml_, toXmlText(text, what));
  xml_.writeEndElement();
}

void Writer::writeGraphData() {
  if (hierarchyKey_ != nullptr) {
    std::string tree;
    for (const Graph *g : subgraphs_) {
      if (!tree.empty())
        tree += ' ';
      tree += std::to_string(g->getId()) + ":" + std::to_string(g->getParentGraph()->getId());
    }
    writeData(*hierarchyKey_, tree, [] { return std::string(); });
  }
  for (const Key &k : keys_)
    if (k.domain == Domain::Graph && !k.special)
      writeData(k, k.graphText, [&k] { return "the attribute '" + k.name + "'"; });
}

std::string Writer::nodeId(std::size_t pos) const {
  node n = index_.nodes()[pos];
  return nodeIds_ != nullptr ? nodeIds_->getNodeStringValue(n) : "n" + std::to_string(pos);
}

std::string Writer::edgeId(std::size_t pos) const {
  edge e = index_.edges()[pos];
  return edgeIds_ != nullptr ? edgeIds_->getEdgeStringValue(e) : "e" + std::to_string(pos);
}

/// An edge set names edges by their positions, so it reads back whatever
/// ids the reading host gives them; edges the root no longer holds are gone.
std::string Writer::edgeSetText(const std::set<edge> &edges) const {
  std::vector<unsigned int> pos;
  for (edge e : edges)
    if (index_.edgeIndex(e) != kvr::INVALID_ID)
      pos.push_back(index_.edgeIndex(e));
  std::sort(pos.begin(), pos.end());
  std::string s = "(";
  for (unsigned int p : pos)
    s += (s.size() > 1 ? " " : "") + std::to_string(p);
  return s + ")";
}

std::string Writer::nodeValue(const Key &k, node n) const {
  std::string s = k.property->getNodeStringValue(n);
  return k.number ? xsdNumber(s) : s;
}

std::string Writer::edgeValue(const Key &k, edge e) const {
  if (k.graphProperty != nullptr)
    return edgeSetText(k.graphProperty->getEdgeValue(e));
  std::string s = k.property->getEdgeStringValue(e);
  return k.number ? xsdNumber(s) : s;
}

void Writer::writeMembership(const Key *key, const Membership &m, std::size_t pos) {
  if (key == nullptr || m.offsets[pos] == m.offsets[pos + 1])
    return;
  std::string ids;
  for (unsigned int i = m.offsets[pos]; i < m.offsets[pos + 1]; ++i)
    ids += (ids.empty() ? "" : " ") + std::to_string(m.graphIds[i]);
  writeData(*key, ids, [] { return std::string(); });
}

void Writer::checkDevice() {
  if (xml_.hasError())
    throw GraphMLError("the document could not be written");
}

template <typename T, typename Value>
void Writer::writeValues(Domain d, T x, const std::string &id, Value value) {
  const char *kind = domainName(d);
  for (const Key &k : keys_) {
    if (k.domain != d || k.special || (k.owner != nullptr && !k.owner->isElement(x)))
      continue;
    // A reader takes the element id for the ids property's value, so that
    // property's data is needed wherever the two differ.
    std::string v = value(k, x);
    if (v != (k.property == idsProperty_ ? id : k.defaultText))
      writeData(k, v, [&k, &id, kind] { return "the value of '" + k.name + "' on " + kind + " '" + id + "'"; });
  }
}

void Writer::writeNodes() {
  const std::vector<node> &nodes = index_.nodes();
  for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
    node n = nodes[pos];
    std::string id = nodeId(pos);
    xml_.writeStartElement("node");
    xml_.writeAttribute("id", toXmlText(id, [&id] { return "the node id '" + id + "'"; }));
    writeMembership(nodeMemberKey_, nodeMembership_, pos);
    writeValues(Domain::Node, n, id, [this](const Key &k, node x) { return nodeValue(k, x); });
    xml_.writeEndElement();
    checkDevice();
  }
}

void Writer::writeEdges() {
  const std::vector<edge> &edges = index_.edges();
  for (std::size_t pos = 0; pos < edges.size(); ++pos) {
    edge e = edges[pos];
    std::string id = edgeId(pos);
    const std::pair<node, node> &ends = root_.getEdgeEnds(e);
    xml_.writeStartElement("edge");
    if (!edgesWithoutIds_)
      xml_.writeAttribute("id", toXmlText(id, [&id] { return "the edge id '" + id + "'"; }));
    xml_.writeAttribute("source", QString::fromStdString(nodeId(index_.nodeIndex(ends.first))));
    xml_.writeAttribute("target", QString::fromStdString(nodeId(index_.nodeIndex(ends.second))));
    writeMembership(edgeMemberKey_, edgeMembership_, pos);
    writeValues(Domain::Edge, e, id, [this](const Key &k, edge x) { return edgeValue(k, x); });
    xml_.writeEndElement();
    checkDevice();
  }
}

void Writer::run() {
  collectSubgraphs();
  const ElementIndex &index = index_;
  nodeMembership_ = membership(index.nodes().size(), [&index](const Graph &g, auto add) {
    std::unique_ptr<kvr::Iterator<node>> it(g.getNodeIterator());
    while (it->hasNext())
      add(index.nodeIndex(it->next()));
  });
  edgeMembership_ = membership(index.edges().size(), [&index](const Graph &g, auto add) {
    std::unique_ptr<kvr::Iterator<edge>> it(g.getEdgeIterator());
    while (it->hasNext())
      add(index.edgeIndex(it->next()));
  });
  chooseIds();
  addKeys();

  xml_.writeStartDocument();
  xml_.writeStartElement("graphml");
  xml_.writeDefaultNamespace(names::GRAPHML_NS);
  xml_.writeNamespace(names::XSI_NS, "xsi");
  bool ours = std::any_of(keys_.begin(), keys_.end(),
                          [](const Key &k) { return !k.type.kvrbType.empty() || k.owner != nullptr; });
  if (ours)
    xml_.writeNamespace(names::KVRB_NS, names::KVRB_PREFIX);
  xml_.writeAttribute(names::XSI_NS, "schemaLocation", names::GRAPHML_SCHEMA);
  writeKeys();
  xml_.writeStartElement("graph");
  xml_.writeAttribute("id", "G");
  xml_.writeAttribute("edgedefault", QString::fromStdString(edgeDefault_));
  writeGraphData();
  writeNodes();
  writeEdges();
  xml_.writeEndElement();
  xml_.writeEndElement();
  xml_.writeEndDocument();
  checkDevice();
}

} // namespace

void writeGraphML(std::ostream &os, const kvr::Graph &g) { Writer(os, g).run(); }

} // namespace kvrb
