//===- Identity.cpp - what a source knows that the host graph does not ----===//
#include "kvrb/Identity.h"

#include "DataSet.h"

#include "Elements.h"
#include "Properties.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace kvrb {
namespace identity {
namespace {

// Names earlier versions wrote, still read; the GraphML reader's record of
// its keys keeps the others (formats/graphml/Names.h).
constexpr const char *GRAPHML_ID = "graphml.id";
// This name is both a property that may hold the ids (idProperty) and a reserved name, though it
// carries none of the dotted prefixes; hence reservedName compares it whole.
constexpr const char *PYTHON_KEY = "kvrb_key";
constexpr const char *GRAPHML_EDGEDEFAULT = "graphml.edgedefault";
constexpr const char *PYTHON_ABSENT = "kvrb_absent";
constexpr const char *GRAPHML_KEYS = "graphml.keys";

// substr clamps to the length of `s`, so a name shorter than the prefix compares unequal and does
// not throw.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

/// The entry `key` of `ds` when it holds a T; null otherwise. Borrowed from `ds`.
template <typename T> const T *field(const kvr::DataSet &ds, const std::string &key) {
  const kvr::DataType *d = ds.getData(key);
  // `value` carries no type of its own, so the stored type name has to equal T's exactly before
  // the cast below may read it. An entry of another type counts as absent.
  if (d == nullptr || d->getTypeName() != typeid(T).name())
    return nullptr;
  return static_cast<const T *>(d->value);
}

const char *sideWord(Side side) { return side == Side::Nodes ? "nodes" : "edges"; }

// Invalid handles are dropped and the rest sorted without duplicates: ids 5, 2, 5 become 2, 5.
// lacking() hands such a list on as it is and relies on this order.
template <typename H> std::vector<unsigned int> idsOf(const std::vector<H> &handles) {
  std::vector<unsigned int> ids;
  for (H h : handles)
    if (h.isValid())
      ids.push_back(h.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

template <typename H> std::vector<H> handlesOf(const std::vector<unsigned int> &ids) {
  std::vector<H> v;
  v.reserve(ids.size());
  for (unsigned int id : ids)
    v.push_back(H(id));
  return v;
}

/// The ids listed under `key` in `ds`, nodes or edges by `side`.
bool listed(const kvr::DataSet &ds, const std::string &key, Side side, std::vector<unsigned int> &ids) {
  // The entry must hold the handle type of the side asked for. On false `ids` is left as it was,
  // so a caller may try another key with the same vector.
  if (side == Side::Nodes) {
    if (const auto *v = field<std::vector<kvr::node>>(ds, key)) {
      ids = idsOf(*v);
      return true;
    }
  } else if (const auto *v = field<std::vector<kvr::edge>>(ds, key)) {
    ids = idsOf(*v);
    return true;
  }
  return false;
}

/// Python's record before this convention: no_nodes, absent_nodes.
bool fromPythonRecord(const kvr::DataSet &attributes, const std::string &name, Side side, Presence &p) {
  // The record lies two sets deep: the attributes hold one set for all properties, which holds one
  // set per property name.
  const auto *all = field<kvr::DataSet>(attributes, PYTHON_ABSENT);
  const auto *record = all != nullptr ? field<kvr::DataSet>(*all, name) : nullptr;
  if (record == nullptr)
    return false;
  const std::string word = sideWord(side);
  bool none = false;
  // A true "no_" flag leaves `listed` empty, so lacking() then reports each element of this side
  // whose value is the default.
  if (record->get("no_" + word, none) && none) {
    p.form = Presence::Form::DefaultsListed;
    return true;
  }
  if (listed(*record, "absent_" + word, side, p.listed)) {
    p.form = Presence::Form::AllBut;
    return true;
  }
  return false;
}

/// GraphML's record before this convention: a key's elements whose data
/// equals the default, in graphml.keys; an element without data had none.
bool fromGraphMLKeys(const kvr::DataSet &attributes, const std::string &name, Side side, Presence &p) {
  const auto *keys = field<kvr::DataSet>(attributes, GRAPHML_KEYS);
  if (keys == nullptr)
    return false;
  // Remembers that a key names the property even when its domain is the other side. A property
  // with a node key alone thus tells that no edge had data, while one without a key tells nothing.
  bool named = false;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(keys->getValues());
  while (it->hasNext()) {
    const kvr::DataType *d = it->next().second;
    if (d->getTypeName() != typeid(kvr::DataSet).name())
      continue;
    const auto &entry = *static_cast<const kvr::DataSet *>(d->value);
    // The domain starts as "all", so an entry that states no "for" counts for both sides.
    std::string property, domain = "all";
    if (!entry.get("property", property) || property != name)
      continue;
    named = true;
    entry.get("for", domain);
    if (domain == "all" || domain == (side == Side::Nodes ? "node" : "edge")) {
      p.form = Presence::Form::DefaultsListed;
      // The result may be ignored: without a list `listed` stays empty, and the elements at the
      // default all count as lacking a value.
      listed(entry, side == Side::Nodes ? "explicit nodes" : "explicit edges", side, p.listed);
      return true;
    }
  }
  if (named)
    p.form = Presence::Form::DefaultsListed; // no key for this side: no element had data
  return named;
}

} // namespace

// Strips the user prefix as often as it occurs before testing, so an escaped reserved name is
// itself reserved. Without this, a user's name that already looks escaped would lose its prefix on
// the way back through userName().
bool reservedName(std::string_view name) {
  while (startsWith(name, USER_PREFIX))
    name.remove_prefix(std::strlen(USER_PREFIX));
  for (const char *ours : {"kvrb.", "graphml.", "gml.", "gexf.", "pajek."})
    if (startsWith(name, ours))
      return true;
  return name == PYTHON_KEY || name == PYTHON_ABSENT;
}

// The inverse of userName(). A reserved name gains one prefix, even if it has some: "gml.x" is
// stored with one prefix, and that stored form, given as a user's name, with two.
std::string hostName(std::string_view name) {
  return reservedName(name) ? USER_PREFIX + std::string(name) : std::string(name);
}

// Takes off one prefix, and just when a reserved name follows it. A prefix before an ordinary name
// was the user's own, since hostName() would not have added it, and it stays.
std::string_view userName(std::string_view name) {
  const std::size_t n = std::strlen(USER_PREFIX);
  if (startsWith(name, USER_PREFIX) && reservedName(name.substr(n)))
    name.remove_prefix(n);
  return name;
}

// Looks at the root's local properties, whichever graph is given. The first name present wins, so
// the current name hides the two older ones.
const kvr::PropertyInterface *idProperty(const kvr::Graph &g) {
  const kvr::Graph &root = *g.getRootGraph();
  for (const char *name : {ID, GRAPHML_ID, PYTHON_KEY})
    if (const kvr::PropertyInterface *p = root.getLocalProperty(name))
      return p;
  return nullptr;
}

// A reserved name that userName() leaves unchanged has no prefix, so it is not a user's escaped
// name.
bool bookkeeping(std::string_view name) {
  return conventionAttribute(name) || (reservedName(name) && userName(name) == name);
}

bool textIds(const kvr::PropertyInterface &p) {
  const std::string type = p.getPropertyTypeName();
  return type == kvr::StringProperty::propertyTypename || type == kvr::IntegerProperty::propertyTypename ||
         type == kvr::LongProperty::propertyTypename;
}

// Compares addresses, not names: a property of the same name local to a subgraph is not the one
// idProperty() finds in the root.
bool isIdProperty(const kvr::PropertyInterface &p) { return idProperty(*p.getGraph()) == &p; }

bool conventionAttribute(std::string_view name) {
  for (const char *n : {ID, EDGEDEFAULT, PRESENCE, GRAPHML_ID, GRAPHML_EDGEDEFAULT, PYTHON_ABSENT})
    if (name == n)
      return true;
  return false;
}

// The older name is asked for when the current one yields no string.
bool graphId(const kvr::Graph &g, std::string &id) {
  return g.getAttribute(ID, id) || g.getAttribute(GRAPHML_ID, id);
}

bool edgeDefault(const kvr::Graph &g, std::string &value) {
  return g.getAttribute(EDGEDEFAULT, value) || g.getAttribute(GRAPHML_EDGEDEFAULT, value);
}

// A graph that records no default counts as directed; any recorded value other than "directed"
// makes it undirected.
bool undirected(const kvr::Graph &g) {
  std::string value;
  return edgeDefault(g, value) && value != "directed";
}

// Records are kept on the root, so a subgraph gives the same answer as its root for a given name.
Presence presence(const kvr::Graph &g, const std::string &name, Side side) {
  const kvr::DataSet &attributes = g.getRootGraph()->getAttributes();
  Presence p;
  if (const auto *all = field<kvr::DataSet>(attributes, PRESENCE)) {
    const auto *record = field<kvr::DataSet>(*all, name);
    const std::string word = sideWord(side);
    if (record != nullptr && listed(*record, "absent " + word, side, p.listed))
      p.form = Presence::Form::AllBut;
    else if (record != nullptr && listed(*record, "present " + word, side, p.listed))
      p.form = Presence::Form::DefaultsListed;
    // Once the current record exists it decides for all properties: one it does not mention keeps
    // the default-built Presence, and the older records are not consulted, as they may be out of
    // date.
    return p;
  }
  // The GraphML keys are tried when Python's record says nothing about this side.
  if (!fromPythonRecord(attributes, name, side, p))
    fromGraphMLKeys(attributes, name, side, p);
  return p;
}

// Every is the form without exceptions, so it needs no entry; a later presence() finds none for
// this side.
void PresenceRecord::set(const std::string &name, Side side, const Presence &p) {
  if (p.form == Presence::Form::Every)
    return;
  // The property's set is fetched, extended and stored back whole, so setting the edges keeps what
  // was set for the nodes.
  kvr::DataSet record;
  all_.get(name, record);
  const std::string key = (p.form == Presence::Form::AllBut ? "absent " : "present ") + std::string(sideWord(side));
  if (side == Side::Nodes)
    record.set(key, handlesOf<kvr::node>(p.listed));
  else
    record.set(key, handlesOf<kvr::edge>(p.listed));
  all_.set(name, record);
}

// An empty record removes the attribute, or one left from before would go on describing properties
// that have since changed.
void PresenceRecord::store(kvr::Graph &g) const {
  kvr::DataSet &attributes = g.getRootGraph()->getAttributes();
  if (all_.empty())
    attributes.remove(PRESENCE);
  else
    attributes.set(PRESENCE, all_);
}

// Gives the ids in ascending order. With nodes 0 to 4, a value other than the default on 1, and 3
// listed as holding the default explicitly, the result is 0, 2, 4.
std::vector<unsigned int> lacking(const kvr::PropertyInterface &p, Side side) {
  const kvr::Graph &root = *p.getGraph()->getRootGraph();
  const Presence presence = identity::presence(root, p.getName(), side);
  if (presence.form == Presence::Form::Every)
    return {};
  if (presence.form == Presence::Form::AllBut)
    return presence.listed;
  // Elements at the default, less those listed.
  std::vector<bool> has;
  // `has` grows to the highest id marked; an id beyond its end therefore counts as unmarked in
  // `consider`.
  auto mark = [&has](unsigned int id) {
    if (id >= has.size())
      has.resize(id + 1);
    has[id] = true;
  };
  for (unsigned int id : presence.listed)
    mark(id);
  std::vector<unsigned int> out;
  auto consider = [&has, &out](unsigned int id) {
    if (id >= has.size() || !has[id])
      out.push_back(id);
  };
  // The elements with values must all be marked before the walk over the root starts, since
  // `consider` decides on the spot.
  auto sweep = [&](auto handle) {
    typedef kvr::Elements<decltype(handle)> E;
    std::unique_ptr<kvr::Iterator<decltype(handle)>> it(E::nonDefault(p));
    while (it->hasNext())
      mark(it->next().id);
    it.reset(E::iterate(root));
    while (it->hasNext())
      consider(it->next().id);
  };
  if (side == Side::Nodes)
    sweep(kvr::node());
  else
    sweep(kvr::edge());
  // The root walks its elements in the order they came, mostly ascending.
  if (!std::is_sorted(out.begin(), out.end()))
    std::sort(out.begin(), out.end());
  return out;
}

// The mark goes in first, and the items follow under "0", "1" and so on, named by nextItem().
// isList() checks this very order.
kvr::DataSet newList() {
  kvr::DataSet ds;
  ds.set(LIST, true);
  return ds;
}

// The mark takes one entry, so a new list of size 1 names its first item "0". Store the item
// before asking again, or the same name comes back.
std::string nextItem(const kvr::DataSet &ds) {
  assert(ds.size() > 0 && "a set in the list form");
  return std::to_string(ds.size() - 1);
}

// Relies on the set giving its entries in the order they were added. A gap, a foreign key or a
// mark that is not first makes it an ordinary set; the mark alone is an empty list.
bool isList(const kvr::DataSet &ds) {
  bool mark = false;
  if (!ds.get(LIST, mark) || !mark)
    return false;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  if (!it->hasNext() || it->next().first != LIST)
    return false;
  for (std::size_t i = 0; it->hasNext(); ++i)
    if (it->next().first != std::to_string(i))
      return false;
  return true;
}

// The items stay the property of `ds`; the pointers are borrowed from it.
std::vector<const kvr::DataType *> listItems(const kvr::DataSet &ds) {
  assert(isList(ds) && "a set in the list form");
  std::vector<const kvr::DataType *> items;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  it->next(); // LIST
  while (it->hasNext())
    items.push_back(it->next().second);
  return items;
}

} // namespace identity
} // namespace kvrb
