//===- ReaderKeys.cpp - GraphML keys: types, host names, metadata ---------===//
//
// A key becomes a property (node and edge keys) or names an attribute (graph
// keys). What the host names and types cannot say, such as the key's own
// attr.type, its other attributes or that its values are XML, goes into the
// root's "graphml.keys", so the writer can give the key back as it was.
//
//===----------------------------------------------------------------------===//
#include "ReaderState.h"

#include "Names.h"

#include <algorithm>
#include <map>

namespace kvrb {
namespace gml {

namespace {

unsigned domainsOf(std::string_view forValue) {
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

} // namespace

void Reader::startKey(const XmlElement &e) {
  Key k;
  k.pos = here();
  k.id = required(e, "id");
  for (const XmlAttribute &a : e.attributes) {
    if (a.declaration) {
      appendAttribute(k.extra, a.qname, a.value);
      continue;
    }
    if (a.prefix.empty()) {
      if (a.local == "id")
        continue;
      if (a.local == "for") {
        k.hasFor = true;
        k.forText = std::string(a.value);
        continue;
      }
      if (a.local == "attr.name") {
        k.hasAttrName = true;
        k.attrName = std::string(a.value);
        continue;
      }
      if (a.local == "attr.type") {
        k.hasAttrType = true;
        k.attrType = std::string(a.value);
        continue;
      }
    } else if (a.ns == names::KVRB_NS) {
      k.ours = true;
      continue;
    }
    appendAttribute(k.extra, a.qname, a.value);
    if (!a.prefix.empty() && a.prefix != "xml") {
      bool local = std::any_of(e.attributes.begin(), e.attributes.end(),
                               [&a](const XmlAttribute &d) { return d.declaration && d.prefix == a.prefix; });
      if (!local)
        needNamespace(k, a.prefix);
    }
  }
  k.domains = domainsOf(k.hasFor ? std::string_view(k.forText) : std::string_view("all"));
  if (k.domains == 0)
    fail("the key '" + k.id + "' is for '" + k.forText + "', which GraphML does not know");
  const std::string_view *kvrbType = e.find(names::KVRB_NS, names::KVRB_TYPE);
  if (const std::string_view *graphId = e.find(names::KVRB_NS, names::KVRB_GRAPH)) {
    k.hasOwner = parseInteger(*graphId, k.owner);
    if (!k.hasOwner)
      fail("the key '" + k.id + "' names the subgraph '" + std::string(*graphId) + "'");
  }
  if (kvrbType != nullptr)
    k.kvrbType = std::string(*kvrbType);
  settleKeyTypes(k, k.kvrbType);
  std::vector<Key *> &sameId = keysById_[k.id];
  for (const Key *other : sameId)
    if (other->domains & k.domains)
      fail("the key '" + k.id + "' is declared twice");
  nameKey(k);
  k.index = keys_.size();
  keys_.push_back(std::move(k));
  sameId.push_back(&keys_.back());
  keyHits_.clear();
  openKey_ = &keys_.back();
  open_.emplace_back(Frame::Key);
}

void Reader::endKey() {
  Key &k = *openKey_;
  openKey_ = nullptr;
  if ((k.domains & (NODE | EDGE)) && k.special == Special::None && !k.hasOwner)
    propertyOf(k, k.pos);
}

void Reader::settleKeyTypes(Key &k, const std::string &kvrbType) {
  std::string attrType = k.hasAttrType ? k.attrType : "string";
  const kvr::GraphMLSpelling *m = kvr::findGraphMLSpelling(attrType);
  if (m == nullptr)
    fail("the key '" + k.id + "' has the attr.type '" + attrType +
         "', which is not supported (boolean, int, long, float, double, string, and graph-tool's short, "
         "vector_* and python_object are)");
  k.type = m->property;
  k.propertyType = kvr::propertyType(k.type).name;
  k.attribute = m->attribute;
  k.graphText = m->attributeText;
  if (kvrbType.empty())
    return;
  if (kvrbType == names::HIERARCHY_TYPE && k.domains == GRAPH) {
    k.special = Special::Hierarchy;
    return;
  }
  if (kvrbType == names::MEMBERSHIP_TYPE && (k.domains == NODE || k.domains == EDGE)) {
    k.special = Special::Membership;
    return;
  }
  const kvr::PropertyTypeInfo *host = kvr::findPropertyType(kvrbType);
  if ((k.domains & (NODE | EDGE)) && host != nullptr) {
    k.type = host->kind;
    k.propertyType = host->name;
    k.hostText = true;
    return;
  }
  AttributeKind kind = attributeKindFromName(kvrbType);
  if (k.domains == GRAPH && kind != AttributeKind::Unknown && kind != AttributeKind::Set) {
    k.attribute = kind;
    k.graphText = false;
    return;
  }
  fail("the key '" + k.id + "' has the kvrb:type '" + kvrbType + "', which does not fit its domain");
}

/// The host name of a key's data. A name of our own mapping, from a key that
/// is not ours, goes under "user:"; a name already given to a key of other
/// elements or another type gets the key's domain after an '@', so two keys
/// never share a property they would fight over.
void Reader::nameKey(Key &k) {
  if (k.special != Special::None)
    return;
  std::string base = k.hasAttrName ? k.attrName : k.id;
  if (k.ours && k.hasOwner) {
    // Our writer names a subgraph's data "name@ID".
    std::string suffix = "@" + std::to_string(k.owner);
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
      base.erase(base.size() - suffix.size());
  }
  if (!k.ours)
    base = identity::hostName(base);
  unsigned mine = k.domains & (NODE | EDGE);
  std::string scope = k.hasOwner ? std::to_string(k.owner) + "/" : std::string();
  if (mine == 0) {
    std::string name = base;
    for (unsigned n = 2; !takenAttributes_.insert(scope + name).second; ++n)
      name = base + "@graph" + (n > 2 ? std::to_string(n - 1) : std::string());
    k.name = name;
    return;
  }
  std::string name = base;
  for (unsigned n = 1;; ++n) {
    // A key for graphs too names an attribute as well: one a graph key
    // took is not to be shared either.
    const bool attributeFree = (k.domains & GRAPH) == 0 || takenAttributes_.count(scope + name) == 0;
    auto it = takenNames_.find(scope + name);
    if (attributeFree && it == takenNames_.end()) {
      takenNames_.emplace(scope + name, Taken{mine, k.propertyType});
      break;
    }
    if (attributeFree && (it->second.domains & mine) == 0 && it->second.type == k.propertyType) {
      it->second.domains |= mine; // a node key and an edge key of one property
      break;
    }
    const char *domain = mine == NODE ? "@node" : mine == EDGE ? "@edge" : "@all";
    name = base + domain + (n > 1 ? std::to_string(n) : std::string());
  }
  if (k.domains & GRAPH)
    takenAttributes_.insert(scope + name);
  k.name = name;
}

/// The key `id` declared for `domain`; null when no key has the id (yet).
Key *Reader::findKey(const std::string &id, unsigned domain) const {
  for (const KeyHit &hit : keyHits_)
    if (hit.domain == domain && hit.id == id)
      return hit.key;
  auto it = keysById_.find(id);
  if (it == keysById_.end())
    return nullptr;
  Key *found = nullptr;
  for (Key *k : it->second)
    if (k->domains & domain) {
      found = k;
      break;
    }
  if (found == nullptr && (found = keyOfTheSameName(it->second, domain)) == nullptr)
    fail("the key '" + id + "' is not for this element");
  if (keyHits_.size() == KEY_HITS)
    keyHits_.erase(keyHits_.begin());
  keyHits_.push_back({id, domain, found});
  return found;
}

Key *Reader::keyOfTheSameName(const std::vector<Key *> &ofId, unsigned domain) const {
  if ((domain & (NODE | EDGE)) == 0)
    return nullptr;
  Key *found = nullptr; // the first declared of those that fit
  for (const Key *other : ofId) {
    if (!other->hasAttrName || other->special != Special::None || (other->domains & (NODE | EDGE)) == 0)
      continue;
    for (const auto &byId : keysById_)
      for (Key *k : byId.second)
        if ((k->domains & domain) && k->hasAttrName && k->attrName == other->attrName &&
            k->special == Special::None && k->type == other->type && k->hostText == other->hostText &&
            k->hasOwner == other->hasOwner && k->owner == other->owner &&
            (found == nullptr || k->index < found->index))
          found = k;
  }
  return found;
}

/// The property of a node or edge key, made on first need: a key of a
/// subgraph waits until the subgraph tree has been read.
PropertyInterface *Reader::propertyOf(Key &k, XmlPos at) {
  if (k.property != nullptr)
    return k.property;
  Graph *g = k.hasOwner ? root_->getDescendantGraph(k.owner) : root_.get();
  if (g == nullptr)
    failAt(at, "the key '" + k.id + "' belongs to the subgraph " + std::to_string(k.owner) +
                   ", which the document does not declare");
  PropertyInterface *p = g->getLocalProperty(k.name);
  if (p == nullptr)
    p = g->addLocalProperty(k.name, k.propertyType);
  else if (p->getPropertyTypeName() != k.propertyType)
    failAt(at, "the key '" + k.id + "' gives '" + k.name + "' the type " + k.propertyType +
                   ", but it has the type " + p->getPropertyTypeName());
  if (k.hasDefault) {
    std::string def;
    unsigned mine = k.domains & (NODE | EDGE);
    if (!hostText(k, k.defaultText, def) || ((mine & NODE) && !p->setAllNodeStringValue(def)) ||
        ((mine & EDGE) && !p->setAllEdgeStringValue(def)))
      failAt(at, "the default '" + k.defaultText + "' of the key '" + k.id + "' is not a " + k.propertyType +
                     " value");
  }
  k.property = p;
  return p;
}

void Reader::needNamespace(Key &k, std::string_view prefix) {
  const std::string *uri = xml_.lookup(prefix);
  if (uri != nullptr)
    k.needs.emplace(std::string(prefix), *uri);
}

/// From now on the key's values are XML content: what it stored as plain
/// text so far becomes character data.
void Reader::markXml(Key &k, XmlPos at) {
  if (k.xml)
    return;
  if (k.type != kvr::PropertyKind::String || k.hostText)
    failAt(at, "the data of the key '" + k.id + "' holds XML elements, but its attr.type is '" + k.attrType +
                   "'; only string keys may");
  k.xml = true;
  if (k.hasDefault) {
    std::string escaped;
    appendEscaped(escaped, k.defaultText, false);
    k.defaultText = escaped;
  }
  auto *p = static_cast<kvr::StringProperty *>(k.property);
  if (p == nullptr)
    return;
  auto escape = [](const std::string &s) {
    std::string out;
    appendEscaped(out, s, false);
    return out;
  };
  // Takes the iterator over.
  auto rewrite = [&escape](auto *raw, auto get, auto set, auto setAll, const std::string &def) {
    std::unique_ptr<std::remove_pointer_t<decltype(raw)>> it(raw);
    std::vector<std::pair<decltype(it->next()), std::string>> values;
    while (it->hasNext()) {
      auto x = it->next();
      values.emplace_back(x, escape(get(x)));
    }
    setAll(escape(def));
    for (const auto &[x, v] : values)
      set(x, v);
  };
  unsigned mine = k.domains & (NODE | EDGE);
  if (mine & NODE)
    rewrite(p->getNonDefaultValuatedNodes(), [p](node n) { return p->getNodeValue(n); },
            [p](node n, const std::string &v) { p->setNodeValue(n, v); },
            [p](const std::string &v) { p->setAllNodeValue(v); }, p->getNodeDefaultValue());
  if (mine & EDGE)
    rewrite(p->getNonDefaultValuatedEdges(), [p](edge e) { return p->getEdgeValue(e); },
            [p](edge e, const std::string &v) { p->setEdgeValue(e, v); },
            [p](const std::string &v) { p->setAllEdgeValue(v); }, p->getEdgeDefaultValue());
}

/// GraphML's graph key defaults stand for the value of every graph that
/// gives none. Each such value is an attribute the host holds for its graph,
/// charged at what it holds before any is made: keys times graphs grow much
/// faster than the document (4,000 keys and 4,000 nested graphs in 497 KB
/// would make 16 million, 3.4 GB).
void Reader::applyGraphDefaults() {
  auto defaulting = [](const Key &k) {
    return (k.domains & GRAPH) && k.hasDefault && k.special == Special::None && !k.hasOwner;
  };
  std::uint64_t graphs = 0;
  for (Memberships::Index gi = 0; gi < members_.count(); ++gi)
    graphs += members_.isElement(gi) ? 1 : 0;
  std::unordered_map<const Key *, std::uint64_t> given;
  for (const auto &[g, k] : graphData_)
    ++given[k];
  std::uint64_t made = 0;
  for (const Key &k : keys_)
    if (defaulting(k))
      made += graphs - std::min(graphs, given[&k]);
  budget_.read(xml_.offset());
  if (!budget_.take(made * kvr::MADE_ATTRIBUTE_ELEMENTS))
    fail(budget_.refusal("the " + std::to_string(made) + " graph attributes that graph key defaults give",
                         made * kvr::MADE_ATTRIBUTE_ELEMENTS));
  for (Memberships::Index gi = 0; gi < members_.count(); ++gi) {
    if (!members_.isElement(gi))
      continue;
    Graph *g = members_.graph(gi);
    for (Key &k : keys_)
      if (defaulting(k) && graphData_.count({g, &k}) == 0) {
        setAttribute(g, {&k, k.id, k.defaultText, k.xml, 0, k.pos});
        k.defaultedGraphs += (k.defaultedGraphs.empty() ? "" : " ") + std::to_string(g->getId());
      }
  }
}

namespace {

/// The strongly connected components of the graph of `n` vertices and the
/// edges `pairs`, as a component number per vertex (Tarjan's, without
/// recursion: 100,000 keys may form one chain).
std::vector<std::size_t> cyclesOf(std::size_t n, const std::set<std::pair<std::size_t, std::size_t>> &pairs) {
  constexpr std::size_t NONE = ~std::size_t(0);
  std::vector<std::size_t> start(n + 1, 0), to;
  to.reserve(pairs.size());
  for (const auto &p : pairs)
    ++start[p.first + 1];
  for (std::size_t v = 0; v < n; ++v)
    start[v + 1] += start[v];
  for (const auto &p : pairs) // sorted by first: each vertex's edges in a row
    to.push_back(p.second);
  std::vector<std::size_t> index(n, NONE), low(n, 0), component(n, NONE), stack;
  std::vector<std::pair<std::size_t, std::size_t>> walk; // vertex, its next edge
  std::size_t counter = 0, components = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != NONE)
      continue;
    walk.emplace_back(root, start[root]);
    index[root] = low[root] = counter++;
    stack.push_back(root);
    while (!walk.empty()) {
      const std::size_t v = walk.back().first;
      if (walk.back().second < start[v + 1]) {
        const std::size_t w = to[walk.back().second++];
        if (index[w] == NONE) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          walk.emplace_back(w, start[w]);
        } else if (component[w] == NONE) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      walk.pop_back();
      if (!walk.empty())
        low[walk.back().first] = std::min(low[walk.back().first], low[v]);
      if (low[v] == index[v]) {
        std::size_t w = NONE;
        do {
          w = stack.back();
          stack.pop_back();
          component[w] = components;
        } while (w != v);
        ++components;
      }
    }
  }
  return component;
}

/// The name of the entry of `k` among `entries`: a key id used again for
/// other elements gets its domain after it.
std::string metadataName(const kvr::DataSet &entries, const Key &k) {
  std::string name = k.id;
  while (entries.exists(name))
    name += "@" + (k.hasFor ? k.forText : std::string("all"));
  return name;
}

} // namespace

/// One entry per key of the document, so the writer gives each key back
/// with its id and attributes as they were.
void Reader::writeKeyMetadata() {
  // The order of the keys with data: each element's data one after the
  // other say which key comes first; ties go by declaration. Where elements
  // disagree (keys in a cycle), the pairs against declaration order are
  // left out: the order is then one that the data written in it say again,
  // so a document written from it and read gives the same order.
  const std::vector<std::size_t> cycle = cyclesOf(keys_.size(), dataPairs_);
  std::vector<std::vector<std::size_t>> after(keys_.size());
  std::vector<std::size_t> before(keys_.size(), 0);
  for (const auto &[a, b] : dataPairs_) {
    if (cycle[a] == cycle[b] && a > b)
      continue;
    after[a].push_back(b);
    ++before[b];
  }
  std::set<std::size_t> ready, left;
  for (const Key &k : keys_)
    if (k.firstData != NO_DATA && k.special == Special::None)
      (before[k.index] == 0 ? ready : left).insert(k.index);
  std::unordered_map<std::size_t, int> dataOrder;
  while (!ready.empty() || !left.empty()) {
    if (ready.empty()) { // behind keys of no order (the subgraph tree): the first declared
      ready.insert(*left.begin());
      left.erase(left.begin());
    }
    std::size_t i = *ready.begin();
    ready.erase(ready.begin());
    dataOrder.emplace(i, static_cast<int>(dataOrder.size()));
    for (std::size_t j : after[i])
      if (--before[j] == 0 && left.erase(j) != 0)
        ready.insert(j);
  }
  kvr::DataSet all;
  // An element has a value where it has data: a property's elements at the
  // default have one only where their data said so, and a side no key is
  // for has none.
  struct Sides {
    const std::vector<node> *nodes = nullptr;
    const std::vector<edge> *edges = nullptr;
  };
  std::map<std::string, Sides> present;
  for (const Key &k : keys_) {
    unsigned mine = k.domains & (NODE | EDGE);
    kvr::DataSet entry;
    entry.set(names::field::ID, k.id);
    if (k.hasFor)
      entry.set(names::field::FOR, k.forText);
    if (k.hasAttrName)
      entry.set(names::field::ATTR_NAME, k.attrName);
    if (k.hasAttrType)
      entry.set(names::field::ATTR_TYPE, k.attrType);
    if (!k.kvrbType.empty())
      entry.set(names::field::KVRB_TYPE, k.kvrbType);
    if (k.hasOwner)
      entry.set(names::field::KVRB_GRAPH, k.owner);
    // The hierarchy keys say where they stood; their data is the writer's.
    if (k.special != Special::None) {
      all.set(metadataName(all, k), entry);
      continue;
    }
    if (mine != 0)
      entry.set(names::field::PROPERTY, k.name);
    if (k.domains & GRAPH)
      entry.set(names::field::ATTRIBUTE, k.name);
    entry.set(names::field::XML, k.xml);
    if (!k.extra.empty())
      entry.set(names::field::EXTRA, k.extra);
    if (!k.needs.empty()) {
      std::string decls;
      for (const auto &[prefix, uri] : k.needs) {
        appendAttribute(decls, prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix, uri);
      }
      entry.set(names::field::XMLNS, decls);
    }
    if (k.hasDefault)
      entry.set(names::field::DEFAULT, k.defaultText);
    if (!k.defaultedGraphs.empty())
      entry.set(names::field::DEFAULTED_GRAPHS, k.defaultedGraphs);
    auto order = dataOrder.find(k.index);
    if (order != dataOrder.end())
      entry.set(names::field::DATA_ORDER, order->second);
    if (k.beforeGraph)
      entry.set(names::field::BEFORE_GRAPH, true);
    if (k.afterGraph)
      entry.set(names::field::AFTER_GRAPH, true);
    if (mine & NODE)
      present[k.name].nodes = &k.explicitNodes;
    if (mine & EDGE)
      present[k.name].edges = &k.explicitEdges;
    all.set(metadataName(all, k), entry);
  }
  // Written for every document, even without keys: it tells the writer
  // the hierarchy came from GraphML.
  root_->setAttribute(names::KEYS_ATTRIBUTE, all);
  identity::PresenceRecord record;
  // Every node has an id; an edge only where it gave one.
  if (ids_ != nullptr)
    record.set(identity::ID, identity::Side::Edges, {identity::Presence::Form::DefaultsListed, {}});
  for (const auto &[name, sides] : present) {
    identity::Presence p;
    p.form = identity::Presence::Form::DefaultsListed;
    for (node n : sides.nodes != nullptr ? *sides.nodes : std::vector<node>())
      p.listed.push_back(n.id);
    record.set(name, identity::Side::Nodes, p);
    p.listed.clear();
    for (edge e : sides.edges != nullptr ? *sides.edges : std::vector<edge>())
      p.listed.push_back(e.id);
    record.set(name, identity::Side::Edges, p);
  }
  record.store(*root_);
}

} // namespace gml
} // namespace kvrb
