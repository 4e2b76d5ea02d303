//===- WriterKeys.cpp - the keys a GraphML document declares --------------===//
//
// Keys come from two places. A hierarchy read from GraphML carries, in the
// root attribute "graphml.keys", what each key of the source said: its id,
// attributes, default, the property or attribute its values went to, and
// which elements gave a value equal to the default. Those keys are written
// back as they were, so other readers see the same attributes, types and
// values as in the source. Every property and attribute no such key covers
// gets a key of its own from its host type.
//
//===----------------------------------------------------------------------===//
#include "Names.h"
#include "WriterState.h"
#include "XmlSpace.h"

#include "kvrb/GraphML.h"
#include "kvrb/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace kvrb {
namespace gmlw {
namespace {

using kvr::DataSet;
using kvr::DataType;

// ==== Values =================================================================

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

/// Doubles are the same when their bits are, so -0.0 is no 0.0; every NaN
/// is the same as every other.
bool same(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }
bool same(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) { return same(x, y); });
}
template <typename T> bool same(const T &a, const T &b) { return a == b; }

/// How one value type is spelled. `list` spells vectors the way graph-tool
/// writes its vector types: items apart by ", ".
struct Spell {
  bool xml = false;

  /// Exactly bool: a graph pointer must not pass for one.
  template <typename B, std::enable_if_t<std::is_same<B, bool>::value, int> = 0>
  void operator()(XmlOut &out, B v, const WhatFn &) const {
    out.raw(v ? "true" : "false");
  }
  void operator()(XmlOut &out, int v, const WhatFn &) const { out.integer(v); }
  void operator()(XmlOut &out, std::int64_t v, const WhatFn &) const { out.integer(v); }
  void operator()(XmlOut &out, double v, const WhatFn &) const { out.number(v); }
  void operator()(XmlOut &out, const std::string &v, const WhatFn &what) const {
    if (xml)
      out.content(v, what);
    else
      out.text(v, what);
  }
  void operator()(XmlOut &out, const std::vector<double> &v, const WhatFn &) const {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        out.raw(", ");
      out.number(v[i]);
    }
  }
  /// graph-tool's vector_string: ", " inside an item is written ",\ ".
  void operator()(XmlOut &out, const std::vector<std::string> &v, const WhatFn &what) const {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        out.raw(", ");
      std::string_view item = v[i];
      for (std::size_t at; (at = item.find(", ")) != std::string_view::npos; item.remove_prefix(at + 2)) {
        out.text(item.substr(0, at), what);
        out.raw(",\\ ");
      }
      out.text(item, what);
    }
  }
};

/// Values read straight from a typed property.
template <typename Prop, bool EDGE> class TypedValues final : public ValueWriter {
public:
  TypedValues(const Prop &p, Spell spell) : p_(p), spell_(spell) {}
  bool atDefault(unsigned int id) const override { return same(value(id), fallback()); }
  void write(XmlOut &out, unsigned int id, const WhatFn &what) const override { spell_(out, value(id), what); }
  bool writeDefault(XmlOut &out, const WhatFn &what) const override {
    spell_(out, fallback(), what);
    return true;
  }

private:
  const auto &value(unsigned int id) const {
    if constexpr (EDGE)
      return p_.getEdgeValue(edge(id));
    else
      return p_.getNodeValue(node(id));
  }
  const auto &fallback() const {
    if constexpr (EDGE)
      return p_.getEdgeDefaultValue();
    else
      return p_.getNodeDefaultValue();
  }

  const Prop &p_;
  Spell spell_;
};

/// Values of the host types GraphML has no type for, in their host text
/// form; our reader reads them back through kvrb:type.
template <bool EDGE> class TextValues final : public ValueWriter {
public:
  explicit TextValues(const PropertyInterface &p)
      : p_(p), default_(EDGE ? p.getEdgeDefaultStringValue() : p.getNodeDefaultStringValue()) {}
  bool atDefault(unsigned int id) const override { return text(id) == default_; }
  void write(XmlOut &out, unsigned int id, const WhatFn &what) const override { out.text(text(id), what); }
  bool writeDefault(XmlOut &out, const WhatFn &what) const override {
    out.text(default_, what);
    return !default_.empty();
  }

private:
  std::string text(unsigned int id) const {
    return EDGE ? p_.getEdgeStringValue(edge(id)) : p_.getNodeStringValue(node(id));
  }
  const PropertyInterface &p_;
  std::string default_;
};

/// A graph property's node values: the graph's id, or none. The "no graph"
/// default is our own bookkeeping, never a <default>.
class GraphValues final : public ValueWriter {
public:
  explicit GraphValues(const kvr::GraphProperty &p) : p_(p) {}
  bool atDefault(unsigned int id) const override { return p_.getNodeValue(node(id)) == p_.getNodeDefaultValue(); }
  void write(XmlOut &out, unsigned int id, const WhatFn &) const override {
    out.raw(kvr::GraphType::toString(p_.getNodeValue(node(id))));
  }
  bool writeDefault(XmlOut &out, const WhatFn &) const override {
    if (p_.getNodeDefaultValue() == nullptr)
      return false;
    out.raw(kvr::GraphType::toString(p_.getNodeDefaultValue()));
    return true;
  }

private:
  const kvr::GraphProperty &p_;
};

/// A graph property's edge values, sets of edges: their positions in the
/// root, so they read back whatever ids the reading host gives the edges.
class EdgeSetValues final : public ValueWriter {
public:
  EdgeSetValues(const kvr::GraphProperty &p, const ElementIndex &index) : p_(p), index_(index) {}
  bool atDefault(unsigned int id) const override { return p_.getEdgeValue(edge(id)) == p_.getEdgeDefaultValue(); }
  void write(XmlOut &out, unsigned int id, const WhatFn &) const override { spell(out, p_.getEdgeValue(edge(id))); }
  bool writeDefault(XmlOut &out, const WhatFn &) const override {
    if (p_.getEdgeDefaultValue().empty())
      return false;
    spell(out, p_.getEdgeDefaultValue());
    return true;
  }

private:
  void spell(XmlOut &out, const std::set<edge> &edges) const {
    std::vector<unsigned int> pos;
    for (edge e : edges)
      if (index_.edgeIndex(e) != NO_POSITION)
        pos.push_back(index_.edgeIndex(e));
    std::sort(pos.begin(), pos.end());
    out.raw("(");
    for (std::size_t i = 0; i < pos.size(); ++i) {
      if (i > 0)
        out.raw(" ");
      out.integer(pos[i]);
    }
    out.raw(")");
  }
  const kvr::GraphProperty &p_;
  const ElementIndex &index_;
};

/// Whether Spell spells values of type V.
template <typename V>
constexpr bool spelled = std::is_invocable<const Spell &, XmlOut &, const V &, const WhatFn &>::value;

/// The values of `p` read straight from its class, where Spell spells
/// them; null for the other types.
template <bool EDGE> std::unique_ptr<ValueWriter> typedValues(const PropertyInterface &p, Spell spell) {
  kvr::PropertyKind kind;
  if (!kvr::propertyKindOf(p, kind))
    return nullptr;
  return kvr::visitProperty(p, kind, [spell](auto tag, const auto &typed) -> std::unique_ptr<ValueWriter> {
    typedef typename decltype(tag)::Property Prop;
    typedef std::conditional_t<EDGE, typename Prop::EdgeValue, typename Prop::NodeValue> V;
    if constexpr (spelled<V>)
      return std::make_unique<TypedValues<Prop, EDGE>>(typed, spell);
    else
      return nullptr;
  });
}

/// Values as GraphML's own types spell them, or in the host text form
/// where the registry says the key needs kvrb:type.
std::unique_ptr<ValueWriter> hostValues(const PropertyInterface &p, bool edgeSide, const ElementIndex &index) {
  kvr::PropertyKind kind = kvr::PropertyKind::String;
  const bool host = kvr::propertyKindOf(p, kind);
  if (host && kind == kvr::PropertyKind::Graph) {
    const auto &gp = static_cast<const kvr::GraphProperty &>(p);
    if (edgeSide)
      return std::make_unique<EdgeSetValues>(gp, index);
    return std::make_unique<GraphValues>(gp);
  }
  if (host && !kvr::propertyType(kind).needsKvrbType)
    return edgeSide ? typedValues<true>(p, Spell{}) : typedValues<false>(p, Spell{});
  if (edgeSide)
    return std::make_unique<TextValues<true>>(p);
  return std::make_unique<TextValues<false>>(p);
}

// ==== Types ==================================================================

/// The host property type GraphML's attr.type `t` reads into; empty for
/// one no reader takes.
std::string propertyTypeFor(const std::string &t) {
  const kvr::GraphMLSpelling *s = kvr::findGraphMLSpelling(t);
  return s != nullptr ? kvr::propertyType(s->property).name : std::string();
}

/// Whether a graph attribute of kind `k` can go out under attr.type `t`:
/// the type reads back as the kind, or as its family (any integer, any
/// floating point number); a string attribute goes out under any type, as
/// graph data of a vector type is kept as its text.
bool attributeFits(AttributeKind k, const std::string &t) {
  const kvr::GraphMLSpelling *s = kvr::findGraphMLSpelling(t);
  if (s == nullptr)
    return false;
  auto family = [](AttributeKind a) {
    switch (a) {
    case AttributeKind::Int:
    case AttributeKind::UnsignedInt:
    case AttributeKind::Long:
      return AttributeKind::Long;
    case AttributeKind::Float:
      return AttributeKind::Double;
    default:
      return a;
    }
  };
  if (k == AttributeKind::String)
    return true;
  return !s->attributeText && family(s->attribute) == family(k);
}

std::string graphMLAttributeType(AttributeKind kind, std::string &kvrbType) {
  if (kind == AttributeKind::Unknown)
    return "string";
  const kvr::AttributeKindInfo &info = kvr::attributeKindInfo(kind);
  if (info.needsKvrbType)
    kvrbType = info.name;
  return info.graphMLType;
}

std::string graphMLPropertyType(const std::string &hostType, std::string &kvrbType) {
  const kvr::PropertyTypeInfo *t = kvr::findPropertyType(hostType);
  if (t == nullptr || t->needsKvrbType)
    kvrbType = hostType;
  return t != nullptr ? t->graphMLType : "string";
}

// ==== Names ==================================================================

using identity::reservedName;

/// A user's name that was kept under "user:" because it is one of ours.
std::string userName(const std::string &name) { return std::string(identity::userName(name)); }

/// Root properties the mapping keeps its own information in; written as
/// document structure (ids, ports, direction, extra attributes), never as
/// data.
bool structuralProperty(const PropertyInterface &p, bool nested) {
  const std::string &n = p.getName();
  const std::string t = p.getPropertyTypeName();
  if (n == names::PORTS_PROPERTY)
    return t == kvr::StringVectorProperty::propertyTypename;
  if (n == names::SOURCEPORT_PROPERTY || n == names::TARGETPORT_PROPERTY || n == names::DIRECTED_PROPERTY ||
      n == names::EXTRA_NAME)
    return t == kvr::StringProperty::propertyTypename;
  if (n == names::SUBGRAPH_PROPERTY)
    return nested && t == kvr::GraphProperty::propertyTypename;
  return false;
}

template <typename T> bool getField(const DataSet &ds, const char *name, T &out) { return ds.get(name, out); }

std::string fieldOr(const DataSet &ds, const char *name) {
  std::string s;
  ds.get(name, s);
  return s;
}

/// Domains a key's `for` names, as bits of 1 << Domain.
unsigned domainsOf(const std::string &forText, bool hasFor) {
  if (!hasFor || forText == "all")
    return 1u << NODE | 1u << EDGE | 1u << GRAPH;
  if (forText == "node")
    return 1u << NODE;
  if (forText == "edge")
    return 1u << EDGE;
  if (forText == "graph")
    return 1u << GRAPH;
  if (forText == "graphml")
    return 1u << DOCUMENT;
  return 0; // ports, hyperedges, endpoints: declared, no values kept
}

// ==== The plan ===============================================================

/// Ranks of data without a source order start here, in key order: after
/// every ranked one (a document has fewer keys than this).
constexpr std::size_t UNRANKED = std::size_t(1) << 32;

class Planner {
public:
  explicit Planner(const PlanInput &in) : in_(in), root_(*in.root) {}
  KeyPlan run();

private:
  void readDerived();
  void fromMetadata(const std::string &id, const DataSet &m);
  void genericProperties(const Graph &g);
  void genericAttributes();
  void hierarchyKeys();
  /// The flat form's key of the subgraph tree (`type` hierarchy) or of
  /// the memberships (subgraphs, of `d`), with id `id`; nothing when the
  /// document is nested or has no subgraphs, or when the key is there.
  void hierarchyKey(const std::string &type, Domain d, std::string id);
  std::string freshId();
  Key &addKey(std::string id, Domain d, std::string attributes);
  void addElementSlot(Key &k, Domain d, const PropertyInterface &p, std::unique_ptr<ValueWriter> values,
                      const std::string &name);
  void freshDefaults();
  static std::string renderDefault(const ValueWriter &values, const std::string &what, bool &any);
  /// Whether the source's <default> text reads as the default `current` renders.
  bool sourceDefaultHolds(const PropertyInterface &p, bool edgeSide, Spell spell, const std::string &text,
                          const std::string &current);
  bool freshDefault(const PropertyInterface &p, bool edgeSide) const;
  bool hasContent(const PropertyInterface &p, bool edgeSide) const;
  /// The elements of `s` whose value the source had though it is the
  /// default, and those that had none.
  void markPresent(ElementSlot &s, const PropertyInterface &p, Domain d) const;
  std::string localNamespaces(const std::string &xmlns) const;
  static std::string rendered(std::initializer_list<std::pair<const char *, std::string>> attrs);

  const PlanInput &in_;
  const Graph &root_;
  KeyPlan plan_;
  std::unordered_set<std::string> usedIds_;
  std::size_t nextId_ = 0;
  std::unordered_set<std::string> derived_;
  std::set<std::pair<const PropertyInterface *, Domain>> covered_;
  /// The attributes metadata keys write, by owning graph (null: the root's
  /// when flat, every graph's when nested) and name: the slot whose fit
  /// decides.
  std::map<std::pair<const Graph *, std::string>, GraphSlot> coveredAttributes_;
  /// Whether a metadata key writes the attribute `name` of `g`, of kind `kind`.
  bool attributeCovered(const Graph *g, const std::string &name, AttributeKind kind) const;
  /// The graph of the hierarchy with id `id`; null for none.
  const Graph *graphById(unsigned int id);
  std::unordered_map<unsigned int, const Graph *> graphsById_; // made on first need
  std::map<std::string, std::string> freshNode_, freshEdge_; // default text of a new property, by type
  std::unique_ptr<Graph> scratch_; // lends its graph to properties made to compare defaults
  // Index of the key each slot names, resolved to pointers once keys stop growing.
  std::vector<std::size_t> nodeSlotKey_, edgeSlotKey_, graphSlotKey_, documentSlotKey_;
};

std::string Planner::rendered(std::initializer_list<std::pair<const char *, std::string>> attrs) {
  std::string s;
  for (const auto &a : attrs) {
    s += ' ';
    s += a.first;
    s += "=\"";
    appendEscaped(s, a.second, Escape::Attribute, [&a] { return "the key attribute " + std::string(a.first) + " '" + a.second + "'"; });
    s += '"';
  }
  return s;
}

std::string Planner::freshId() {
  std::string id;
  do
    id = "d" + std::to_string(nextId_++);
  while (usedIds_.count(id) != 0);
  usedIds_.insert(id);
  return id;
}

Key &Planner::addKey(std::string id, Domain d, std::string attributes) {
  Key k;
  k.id = std::move(id);
  appendEscaped(k.idText, k.id, Escape::Attribute, [&k] { return "the key id '" + k.id + "'"; });
  k.domain = d;
  k.attributes = std::move(attributes);
  plan_.keys.push_back(std::move(k));
  return plan_.keys.back();
}

void Planner::addElementSlot(Key &k, Domain d, const PropertyInterface &p, std::unique_ptr<ValueWriter> values,
                             const std::string &name) {
  ElementSlot s;
  s.rank = UNRANKED + static_cast<std::size_t>(&k - plan_.keys.data());
  s.name = name;
  s.values = std::move(values);
  s.property = &p;
  s.owner = p.getGraph() == &root_ ? nullptr : p.getGraph();
  (d == NODE ? plan_.nodeSlots : plan_.edgeSlots).push_back(std::move(s));
  (d == NODE ? nodeSlotKey_ : edgeSlotKey_).push_back(static_cast<std::size_t>(&k - plan_.keys.data()));
  covered_.insert({&p, d});
}

std::string Planner::renderDefault(const ValueWriter &values, const std::string &what, bool &any) {
  std::ostringstream os;
  {
    XmlOut o(os);
    any = values.writeDefault(o, [&what] { return what; });
    o.flush();
  }
  return os.str();
}

bool Planner::sourceDefaultHolds(const PropertyInterface &p, bool edgeSide, Spell spell, const std::string &text,
                                 const std::string &current) {
  std::unique_ptr<PropertyInterface> q =
      kvr::makeProperty(p.getPropertyTypeName(), scratch_.get(), "source default");
  std::string t(trimmed(text));
  if (q == nullptr || !(edgeSide ? q->setAllEdgeStringValue(t) : q->setAllNodeStringValue(t)))
    return false;
  std::unique_ptr<ValueWriter> values = edgeSide ? typedValues<true>(*q, spell) : typedValues<false>(*q, spell);
  bool any = false;
  return values != nullptr && renderDefault(*values, std::string(), any) == current;
}

void Planner::freshDefaults() {
  // A property is always defined on a graph; this one only lends it.
  scratch_ = kvr::newGraph();
  for (const std::string &t : kvr::propertyTypeNames()) {
    std::unique_ptr<PropertyInterface> p = kvr::makeProperty(t, scratch_.get(), "fresh");
    freshNode_[t] = p->getNodeDefaultStringValue();
    freshEdge_[t] = p->getEdgeDefaultStringValue();
  }
}

/// The default is the one a new property of the type has (by its bits, for
/// doubles: a default of -0.0 is worth a <default>).
bool Planner::freshDefault(const PropertyInterface &p, bool edgeSide) const {
  const std::string t = p.getPropertyTypeName();
  kvr::PropertyKind kind;
  if (kvr::propertyKindOf(p, t, kind) && kind == kvr::PropertyKind::Double) {
    const auto &d = static_cast<const kvr::DoubleProperty &>(p);
    double v = edgeSide ? d.getEdgeDefaultValue() : d.getNodeDefaultValue();
    return bitsOf(v) == bitsOf(0.0);
  }
  auto it = (edgeSide ? freshEdge_ : freshNode_).find(t);
  return it != (edgeSide ? freshEdge_ : freshNode_).end() &&
         it->second == (edgeSide ? p.getEdgeDefaultStringValue() : p.getNodeDefaultStringValue());
}

/// Whether a key for this side says anything: a value or a default of its own.
bool Planner::hasContent(const PropertyInterface &p, bool edgeSide) const {
  unsigned int n = edgeSide ? p.numberOfNonDefaultValuatedEdges() : p.numberOfNonDefaultValuatedNodes();
  if (n != 0 || !freshDefault(p, edgeSide))
    return true;
  // Values at the default that the source had all the same.
  const identity::Presence present =
      identity::presence(root_, p.getName(), edgeSide ? identity::Side::Edges : identity::Side::Nodes);
  const unsigned int all = edgeSide ? root_.edgeCount() : root_.nodeCount();
  return present.form == identity::Presence::Form::AllBut ? present.listed.size() < all : !present.listed.empty();
}

void Planner::markPresent(ElementSlot &s, const PropertyInterface &p, Domain d) const {
  const identity::Presence present =
      identity::presence(root_, p.getName(), d == EDGE ? identity::Side::Edges : identity::Side::Nodes);
  const bool allBut = present.form == identity::Presence::Form::AllBut;
  if (allBut)
    s.alwaysWrite = true;
  for (unsigned int id : present.listed) {
    (allBut ? s.absentIds : s.explicitIds).set(id);
    (allBut ? s.anyAbsent : s.anyExplicit) = true;
  }
}

std::string Planner::localNamespaces(const std::string &xmlns) const {
  std::string s;
  for (const std::string &entry : namespaceEntries(xmlns)) {
    if (std::find(in_.rootNamespaces.begin(), in_.rootNamespaces.end(), entry) != in_.rootNamespaces.end())
      continue;
    std::size_t eq = entry.find('=');
    std::string prefix = entry.substr(0, eq);
    s += prefix.empty() ? std::string(" xmlns=\"") : " xmlns:" + prefix + "=\"";
    appendEscaped(s, entry.substr(eq + 1), Escape::Attribute, [&entry] { return "the namespace " + entry; });
    s += '"';
  }
  return s;
}

void Planner::readDerived() {
  std::string list;
  if (!root_.getAttribute(names::DERIVED_ATTRIBUTE, list))
    return;
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos)
      end = list.size();
    if (end > at)
      derived_.insert(list.substr(at, end - at));
    at = end + 1;
  }
}

void Planner::fromMetadata(const std::string &entryName, const DataSet &m) {
  // A key id the source used for two domains has two entries, "d0" and
  // "d0@edge", both with the id "d0".
  std::string id = entryName;
  getField(m, names::field::ID, id);
  std::string forText, attrName, attrType;
  bool hasFor = getField(m, names::field::FOR, forText);
  bool hasName = getField(m, names::field::ATTR_NAME, attrName);
  bool hasType = getField(m, names::field::ATTR_TYPE, attrType);
  bool xml = false;
  getField(m, names::field::XML, xml);
  // Our writer's own keys: the host type or attribute kind, and the
  // subgraph owning the property or attribute.
  std::string kvrbType;
  const bool hasKvrbType = getField(m, names::field::KVRB_TYPE, kvrbType);
  unsigned int ownerId = 0;
  const bool hasOwner = getField(m, names::field::KVRB_GRAPH, ownerId);
  unsigned domains = domainsOf(forText, hasFor);
  if (hasKvrbType && (kvrbType == names::HIERARCHY_TYPE || kvrbType == names::MEMBERSHIP_TYPE)) {
    usedIds_.insert(id);
    if (domains == 1u << GRAPH || domains == 1u << NODE || domains == 1u << EDGE)
      hierarchyKey(kvrbType, domains == 1u << GRAPH ? GRAPH : domains == 1u << NODE ? NODE : EDGE, id);
    return;
  }
  const Graph *owner = hasOwner ? graphById(ownerId) : &root_;
  std::string attributes;
  if (hasFor)
    attributes += rendered({{"for", forText}});
  if (hasName)
    attributes += rendered({{"attr.name", attrName}});
  if (hasType)
    attributes += rendered({{"attr.type", attrType}});
  if (hasKvrbType)
    attributes += rendered({{"kvrb:type", kvrbType}});
  if (hasOwner)
    attributes += rendered({{"kvrb:graph", std::to_string(ownerId)}});
  plan_.usesKvrbNamespace |= hasKvrbType || hasOwner;
  std::string extra = fieldOr(m, names::field::EXTRA);
  if (!extra.empty()) {
    if (extra.front() != ' ')
      attributes += ' ';
    auto named = [&id, &extra] { return "the attributes '" + extra + "' of the key '" + id + "'"; };
    if (!isAttributeText(extra))
      throw GraphMLError(named() + " are not attributes of a start tag");
    appendEscaped(attributes, extra, Escape::None, named);
  }
  usedIds_.insert(id);
  Domain first = domains & (1u << NODE) ? NODE : domains & (1u << EDGE) ? EDGE : domains & (1u << GRAPH) ? GRAPH : DOCUMENT;
  Key &k = addKey(id, first, attributes);
  std::size_t keyIndex = plan_.keys.size() - 1;
  // The source's order of data, else after every key that has one.
  int order = 0;
  const std::size_t rank = getField(m, names::field::DATA_ORDER, order) && order >= 0 ? std::size_t(order) : UNRANKED + keyIndex;
  k.localNs = localNamespaces(fieldOr(m, names::field::XMLNS));
  // kvrb:type names the host type of node and edge data; its values are
  // in the host's own forms, as for a key of the generic mapping.
  const kvr::PropertyTypeInfo *host =
      hasKvrbType && (domains & (1u << NODE | 1u << EDGE)) ? kvr::findPropertyType(kvrbType) : nullptr;
  const std::string hostType = host != nullptr ? host->name : propertyTypeFor(hasType ? attrType : "string");
  const std::string what = "the key '" + id + "'";

  // Node and edge values.
  std::string propertyName;
  PropertyInterface *p = nullptr;
  if (getField(m, names::field::PROPERTY, propertyName) && owner != nullptr)
    p = owner->getLocalProperty(propertyName);
  bool fits = p != nullptr && (owner != &root_ || derived_.count(propertyName) == 0) &&
              (p->getPropertyTypeName() == hostType || (xml && p->getPropertyTypeName() == "string"));
  std::string defaultText;
  bool hasDefault = getField(m, names::field::DEFAULT, defaultText);
  bool defaultWritten = false;
  for (Domain d : {NODE, EDGE}) {
    if (!fits || (domains & (1u << d)) == 0)
      continue;
    Spell spell;
    spell.xml = xml;
    std::unique_ptr<ValueWriter> values = host != nullptr ? hostValues(*p, d == EDGE, *in_.index)
                                          : d == EDGE     ? typedValues<true>(*p, spell)
                                                          : typedValues<false>(*p, spell);
    if (values == nullptr)
      continue;
    if (!defaultWritten && (hasDefault || !freshDefault(*p, d == EDGE))) {
      bool any = false;
      k.defaultMarkup = renderDefault(*values, "the default of " + what, any);
      // The source's own text where it still says the same (yEd's 1.0 for 1).
      if (hasDefault && !xml && sourceDefaultHolds(*p, d == EDGE, spell, defaultText, k.defaultMarkup)) {
        k.defaultMarkup.clear();
        appendEscaped(k.defaultMarkup, defaultText, Escape::Text, [&what] { return "the default of " + what; });
      }
      k.hasDefault = true;
      defaultWritten = true;
    }
    addElementSlot(plan_.keys[keyIndex], d, *p, std::move(values), attrName.empty() ? propertyName : attrName);
    ElementSlot &s = (d == NODE ? plan_.nodeSlots : plan_.edgeSlots).back();
    s.rank = rank;
    markPresent(s, *p, d);
  }
  Key &key = plan_.keys[keyIndex];

  // Graph and document values.
  std::string attribute;
  if (getField(m, names::field::ATTRIBUTE, attribute) && (domains & (1u << GRAPH | 1u << DOCUMENT)) &&
      owner != nullptr) {
    GraphSlot s;
    s.attribute = attribute;
    s.xml = xml;
    s.attrType = hasType ? attrType : "string";
    // kvrb:type of a graph key names the attribute kind, which must be met
    // exactly.
    const AttributeKind kvrbKind = hasKvrbType && domains == 1u << GRAPH ? attributeKindFromName(kvrbType)
                                                                        : AttributeKind::Unknown;
    if (kvrbKind != AttributeKind::Unknown) {
      s.kind = kvrbKind;
      s.attrType.clear();
    }
    bool afterGraph = false;
    getField(m, names::field::BEFORE_GRAPH, s.beforeGraph);
    getField(m, names::field::AFTER_GRAPH, afterGraph);
    // Data beside <graph> is the document's, whatever `for` says (a key for
    // all used there).
    const bool document = (domains & (1u << DOCUMENT)) || s.beforeGraph || afterGraph;
    s.only = hasOwner ? owner : document || !in_.nested ? &root_ : nullptr;
    // Ids apart by spaces; anything else in the field (a file is not to be
    // trusted) is passed over.
    const std::string defaulted = fieldOr(m, names::field::DEFAULTED_GRAPHS);
    for (const char *at = defaulted.data(), *end = at + defaulted.size(); at < end;) {
      unsigned int id = 0;
      std::from_chars_result r = std::from_chars(at, end, id);
      if (r.ec == std::errc())
        s.defaulted.push_back(id);
      at = r.ptr == at ? at + 1 : r.ptr;
    }
    s.defaultText = defaultText;
    s.rank = rank;
    coveredAttributes_[{hasOwner ? owner : nullptr, attribute}] = s;
    if (document) {
      plan_.documentSlots.push_back(std::move(s));
      documentSlotKey_.push_back(keyIndex);
    } else {
      plan_.graphSlots.push_back(std::move(s));
      graphSlotKey_.push_back(keyIndex);
    }
  }
  if (!key.hasDefault && hasDefault) {
    // A default of a key whose values went to a graph, or to nothing kept.
    key.hasDefault = true;
    auto named = [&what] { return "the default of " + what; };
    if (xml && !isXmlContent(defaultText))
      throw GraphMLError(named() + " is not well-formed XML content");
    appendEscaped(key.defaultMarkup, defaultText, xml ? Escape::None : Escape::Text, named);
  }
}

void Planner::genericProperties(const Graph &g) {
  std::unique_ptr<kvr::Iterator<PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext()) {
    const PropertyInterface &p = *it->next();
    if (&g == &root_ && (derived_.count(p.getName()) != 0 || structuralProperty(p, in_.nested)))
      continue;
    bool ids = &g == &root_ && identity::isIdProperty(p) && identity::textIds(p);
    std::vector<Domain> sides;
    for (Domain d : {NODE, EDGE}) {
      if (covered_.count({&p, d}) != 0)
        continue;
      // Edge ids are always written as ids; node ids too when usable.
      if (ids && (d == EDGE || in_.idsAreNodeIds))
        continue;
      if (hasContent(p, d == EDGE))
        sides.push_back(d);
    }
    // A property with nothing to say still gets its node key, so it is not lost.
    if (sides.empty() && covered_.count({&p, NODE}) == 0 && covered_.count({&p, EDGE}) == 0 && !ids)
      sides.push_back(NODE);
    for (Domain d : sides) {
      std::string kvrbType;
      std::string attrType = graphMLPropertyType(p.getPropertyTypeName(), kvrbType);
      std::string name = userName(p.getName());
      // One of our own names: kvrb:type tells our reader it is ours, not a
      // user's key of that name.
      if (reservedName(name) && name == p.getName() && kvrbType.empty())
        kvrbType = p.getPropertyTypeName();
      std::string attrs = rendered({{"for", d == NODE ? "node" : "edge"}, {"attr.name", &g == &root_ ? name : name + "@" + std::to_string(g.getId())}, {"attr.type", attrType}});
      if (!kvrbType.empty())
        attrs += rendered({{"kvrb:type", kvrbType}});
      if (&g != &root_)
        attrs += rendered({{"kvrb:graph", std::to_string(g.getId())}});
      plan_.usesKvrbNamespace |= !kvrbType.empty() || &g != &root_;
      Key &k = addKey(freshId(), d, attrs);
      std::unique_ptr<ValueWriter> values = hostValues(p, d == EDGE, *in_.index);
      bool any = false;
      k.defaultMarkup = renderDefault(*values, "the default of '" + p.getName() + "'", any);
      // Only strings have an empty text, and an empty string is what a key
      // without a default gives; some readers take <default/> for a missing
      // value instead. Where the source recorded which elements had a value,
      // each of them has its data, and a default a new property has anyway
      // would only give a value to those that had none (igraph applies it).
      const bool recorded = &g == &root_ && !ids &&
                            identity::presence(root_, p.getName(), d == EDGE ? identity::Side::Edges
                                                                             : identity::Side::Nodes)
                                    .form != identity::Presence::Form::Every;
      k.hasDefault = any && !k.defaultMarkup.empty() && !(recorded && freshDefault(p, d == EDGE));
      addElementSlot(k, d, p, std::move(values), p.getName());
      // Where node ids are made up, the reader takes them for the ids
      // property's values: every node's own value goes out as data.
      if (ids && d == NODE)
        plan_.nodeSlots.back().alwaysWrite = true;
      else if (&g == &root_)
        markPresent((d == NODE ? plan_.nodeSlots : plan_.edgeSlots).back(), p, d);
    }
  }
}

void Planner::genericAttributes() {
  std::vector<const Graph *> graphs{&root_};
  graphs.insert(graphs.end(), in_.subgraphs->begin(), in_.subgraphs->end());
  // Nested, graphs keep their own data: one key per name and kind serves all.
  std::map<std::pair<std::string, AttributeKind>, std::size_t> shared;
  for (const Graph *g : graphs) {
    std::unique_ptr<kvr::Iterator<std::pair<std::string, DataType *>>> it(g->getAttributes().getValues());
    while (it->hasNext()) {
      std::pair<std::string, DataType *> entry = it->next();
      const std::string &name = entry.first;
      bool isRoot = g == &root_;
      if (isRoot ? reservedRootAttribute(name) : (in_.nested && reservedSubgraphAttribute(name)))
        continue;
      AttributeKind kind = attributeKind(*entry.second);
      if (attributeCovered(g, name, kind))
        continue;
      if (in_.nested) {
        auto found = shared.find({name, kind});
        if (found != shared.end())
          continue;
      }
      std::string kvrbType;
      std::string attrType = graphMLAttributeType(kind, kvrbType);
      bool flatSub = !isRoot && !in_.nested;
      std::string attrs = rendered({{"for", "graph"}, {"attr.name", flatSub ? name + "@" + std::to_string(g->getId()) : userName(name)}, {"attr.type", attrType}});
      if (!kvrbType.empty())
        attrs += rendered({{"kvrb:type", kvrbType}});
      if (flatSub)
        attrs += rendered({{"kvrb:graph", std::to_string(g->getId())}});
      plan_.usesKvrbNamespace |= !kvrbType.empty() || flatSub;
      addKey(freshId(), GRAPH, attrs);
      GraphSlot s;
      s.rank = UNRANKED + plan_.keys.size() - 1;
      s.attribute = name;
      s.kind = kind;
      s.only = in_.nested ? nullptr : g;
      plan_.graphSlots.push_back(std::move(s));
      graphSlotKey_.push_back(plan_.keys.size() - 1);
      if (in_.nested)
        shared[{name, kind}] = plan_.keys.size() - 1;
    }
  }
}

void Planner::hierarchyKey(const std::string &type, Domain d, std::string id) {
  const bool tree = type == names::HIERARCHY_TYPE;
  std::string &key = tree ? plan_.hierarchyKey : d == NODE ? plan_.nodeMemberKey : plan_.edgeMemberKey;
  if (in_.nested || in_.subgraphs->empty() || !key.empty())
    return;
  plan_.usesKvrbNamespace = true;
  key = id;
  addKey(std::move(id), d,
         rendered({{"for", d == GRAPH ? "graph" : d == NODE ? "node" : "edge"},
                   {"attr.name", tree ? names::HIERARCHY_KEY : names::MEMBERSHIP_KEY},
                   {"attr.type", "string"},
                   {"kvrb:type", type}}));
}

void Planner::hierarchyKeys() {
  if (in_.nested || in_.subgraphs->empty())
    return;
  // Fresh ids only for the keys the source did not have.
  if (plan_.hierarchyKey.empty())
    hierarchyKey(names::HIERARCHY_TYPE, GRAPH, freshId());
  if (plan_.nodeMemberKey.empty())
    hierarchyKey(names::MEMBERSHIP_TYPE, NODE, freshId());
  if (plan_.edgeMemberKey.empty())
    hierarchyKey(names::MEMBERSHIP_TYPE, EDGE, freshId());
}

const Graph *Planner::graphById(unsigned int id) {
  if (graphsById_.empty()) {
    graphsById_.emplace(root_.getId(), &root_);
    for (const Graph *g : *in_.subgraphs)
      graphsById_.emplace(g->getId(), g);
  }
  auto it = graphsById_.find(id);
  return it != graphsById_.end() ? it->second : nullptr;
}

bool Planner::attributeCovered(const Graph *g, const std::string &name, AttributeKind kind) const {
  auto fits = [&](const Graph *owner) {
    auto it = coveredAttributes_.find({owner, name});
    return it != coveredAttributes_.end() && slotFits(it->second, kind);
  };
  return ((g == &root_ || in_.nested) && fits(nullptr)) || fits(g);
}

KeyPlan Planner::run() {
  freshDefaults();
  readDerived();
  // Keys are added to a vector that may move: slots find their key by
  // index until the end, and a reference to a key is used only until the
  // next key is added.
  std::vector<const Graph *> graphs{&root_};
  graphs.insert(graphs.end(), in_.subgraphs->begin(), in_.subgraphs->end());
  const DataType *meta = root_.getAttributes().getData(names::KEYS_ATTRIBUTE);
  const DataSet *keys = nullptr;
  if (meta != nullptr && attributeKind(*meta) == AttributeKind::Set)
    keys = static_cast<const DataSet *>(meta->value);

  if (keys != nullptr) {
    std::unique_ptr<kvr::Iterator<std::pair<std::string, DataType *>>> it(keys->getValues());
    while (it->hasNext()) {
      std::pair<std::string, DataType *> entry = it->next();
      if (attributeKind(*entry.second) == AttributeKind::Set)
        fromMetadata(entry.first, *static_cast<const DataSet *>(entry.second->value));
    }
  }
  hierarchyKeys();
  for (const Graph *g : graphs)
    genericProperties(*g);
  genericAttributes();

  auto resolve = [this](auto &slots, const std::vector<std::size_t> &keyOf) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      slots[i].keyId = &plan_.keys[keyOf[i]].idText;
      slots[i].localNs = &plan_.keys[keyOf[i]].localNs;
    }
  };
  resolve(plan_.nodeSlots, nodeSlotKey_);
  resolve(plan_.edgeSlots, edgeSlotKey_);
  resolve(plan_.graphSlots, graphSlotKey_);
  resolve(plan_.documentSlots, documentSlotKey_);
  auto byRank = [](const auto &a, const auto &b) { return a.rank < b.rank; };
  std::stable_sort(plan_.nodeSlots.begin(), plan_.nodeSlots.end(), byRank);
  std::stable_sort(plan_.edgeSlots.begin(), plan_.edgeSlots.end(), byRank);
  std::stable_sort(plan_.graphSlots.begin(), plan_.graphSlots.end(), byRank);
  std::stable_sort(plan_.documentSlots.begin(), plan_.documentSlots.end(), byRank);
  return std::move(plan_);
}

} // namespace

bool reservedRootAttribute(const std::string &name) {
  static const char *const NAMES[] = {names::KEYS_ATTRIBUTE, names::XMLNS_ATTRIBUTE, names::SCHEMA_ATTRIBUTE,
                                      names::DERIVED_ATTRIBUTE, names::EXTRA_NAME};
  return identity::conventionAttribute(name) ||
         std::any_of(std::begin(NAMES), std::end(NAMES), [&name](const char *n) { return name == n; });
}

bool reservedSubgraphAttribute(const std::string &name) {
  return name == names::EXTRA_NAME || (name != identity::PRESENCE && identity::conventionAttribute(name));
}

namespace {

/// An attribute value as it stood in a start tag, its references replaced
/// by their characters; a reference it does not know stays as written
/// (and is escaped again on the way out).
std::string unescaped(const std::string &v) {
  static const std::pair<const char *, const char *> NAMED[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  for (std::size_t i = 0; i < v.size();) {
    bool done = false;
    if (v[i] == '&') {
      for (const auto &n : NAMED)
        if (v.compare(i, std::strlen(n.first), n.first) == 0) {
          out += n.second;
          i += std::strlen(n.first);
          done = true;
          break;
        }
      std::size_t semi = v.find(';', i);
      if (!done && i + 2 < v.size() && v[i + 1] == '#' && semi != std::string::npos) {
        bool hex = v[i + 2] == 'x';
        unsigned int cp = 0;
        const char *from = v.data() + i + (hex ? 3 : 2), *to = v.data() + semi;
        std::from_chars_result r = std::from_chars(from, to, cp, hex ? 16 : 10);
        if (r.ec == std::errc() && r.ptr == to && from != to && cp > 0 && cp <= 0x10FFFF) {
          appendUtf8(out, cp);
          i = semi + 1;
          done = true;
        }
      }
    }
    if (!done)
      out += v[i++];
  }
  return out;
}

} // namespace

std::vector<std::string> namespaceEntries(const std::string &declarations) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = declarations.find("xmlns", at)) != std::string::npos) {
    std::size_t eq = declarations.find('=', at);
    if (eq == std::string::npos)
      break;
    std::string name = declarations.substr(at, eq - at);
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    std::size_t q = declarations.find_first_of("\"'", eq);
    if (q == std::string::npos)
      break;
    std::size_t qe = declarations.find(declarations[q], q + 1);
    if (qe == std::string::npos)
      break;
    std::string prefix = name.size() > 6 && name[5] == ':' ? name.substr(6) : std::string();
    // A prefix goes into a start tag as it is: only a name XML takes.
    bool plain = name == "xmlns" || isPrefix(prefix);
    if (plain)
      out.push_back(prefix + "=" + unescaped(declarations.substr(q + 1, qe - q - 1)));
    at = qe + 1;
  }
  return out;
}

void writeAttributeValue(XmlOut &out, const DataType &d, const ElementIndex &index, const WhatFn &what) {
  switch (attributeKind(d)) {
  case AttributeKind::Double:
    out.number(*static_cast<const double *>(d.value));
    return;
  case AttributeKind::Float: {
    float f = *static_cast<const float *>(d.value);
    if (std::isnan(f) || std::isinf(f)) {
      out.number(f);
      return;
    }
    break;
  }
  default:
    break;
  }
  out.text(attributeText(d, index), what);
}

bool slotFits(const GraphSlot &s, AttributeKind k) {
  return s.attrType.empty() ? k == s.kind : attributeFits(k, s.attrType);
}

bool sameAsText(const DataType &d, const std::string &t, const ElementIndex &index) {
  AttributeKind k = attributeKind(d);
  if (k == AttributeKind::Double || k == AttributeKind::Float) {
    const char *text = t.c_str();
    char *end = nullptr;
    double v = std::strtod(text, &end);
    double mine = k == AttributeKind::Double ? *static_cast<const double *>(d.value)
                                             : static_cast<double>(*static_cast<const float *>(d.value));
    return end != text && same(v, mine);
  }
  std::string mine = attributeText(d, index);
  std::string_view inner = trimmed(t);
  return mine == t || (!inner.empty() && mine == inner);
}

KeyPlan planKeys(const PlanInput &in) { return Planner(in).run(); }

} // namespace gmlw
} // namespace kvrb
