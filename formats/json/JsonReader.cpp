//===- JsonReader.cpp - a JSON graph document into a host hierarchy -------===//
//
// The general walks: simdjson parses the whole document into its tape; two
// walks over it then build the graph: the first finds every element, its
// ends and the one type each attribute's values share, and charges the
// budget; the second makes the graph and gives the values. A fault found by
// simdjson or by a walk is placed afterwards by JsonPlaces, so the walks
// keep no positions. Node-link and d3 are read first by the forward walk
// (JsonOnDemand.cpp), which gives up to these what it does not know.
//
//===----------------------------------------------------------------------===//
#include "JsonReading.h"

#include "JsonNames.h"

#include "Properties.h"
#include "Elements.h"
#include "HugePages.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ParentForest.h"
#include "kvrb/TextInput.h"
#include "kvrb/ViewProperties.h"
#include "FastPaths.h"

#include <simdjson.h>

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvrb {
namespace json {

// Builds a host graph from a JSON document. readJson reads the text and lets the forward walk try
// where it may, else runs read(), which fixes the dialect and our record, scans nodes and then
// edges, charges the budget, and only then makes the graph and gives its values. Both walks go
// through each() and parts(), so they number elements alike; what the first learns in columns_,
// byId_ and the counts, the second relies on. path_ follows the place being read, so that a
// refusal can name it.
static_assert(TextDocument::PADDING >= simdjson::SIMDJSON_PADDING, "simdjson parses the text in place");

// Words for messages. The three number kinds share one word because merge() joins them, so a
// refusal never sets one of them against another.
const char *kindWords(Kind k) {
  switch (k) {
  case Kind::None:
    return "no values";
  case Kind::Bool:
    return "booleans";
  case Kind::Int:
  case Kind::Long:
  case Kind::Double:
    return "numbers";
  case Kind::String:
    return "strings";
  case Kind::EmptyVector:
  case Kind::DoubleVector:
  case Kind::StringVector:
    return "arrays";
  }
  return "values";
}

// Widens `a` until it also covers `b`; false, with `a` unchanged, when no one property type holds
// both. None gives way to anything, and an empty array to either kind of array.
bool merge(Kind &a, Kind b) {
  if (a == b || b == Kind::None)
    return true;
  if (a == Kind::None || (a == Kind::EmptyVector && (b == Kind::DoubleVector || b == Kind::StringVector))) {
    a = b;
    return true;
  }
  if (b == Kind::EmptyVector && (a == Kind::DoubleVector || a == Kind::StringVector))
    return true;
  if (numeric(a) && numeric(b)) {
    // Equal kinds have returned above, so without a Double this is an Int beside a Long. The
    // values 1, 3000000000 and 2.5 take a column from Int to Long to Double.
    a = a == Kind::Double || b == Kind::Double ? Kind::Double : Kind::Long;
    return true;
  }
  return false;
}

// Two kinds fall back on a choice: an attribute whose arrays are all empty becomes a vector of
// doubles, and None becomes a string.
PropertyKind propertyKind(Kind k) {
  switch (k) {
  case Kind::Bool:
    return PropertyKind::Bool;
  case Kind::Int:
    return PropertyKind::Int;
  case Kind::Long:
    return PropertyKind::Long;
  case Kind::Double:
    return PropertyKind::Double;
  case Kind::String:
  case Kind::None:
    return PropertyKind::String;
  case Kind::EmptyVector:
  case Kind::DoubleVector:
    return PropertyKind::DoubleVector;
  case Kind::StringVector:
    return PropertyKind::StringVector;
  }
  return PropertyKind::String;
}

// ==== shape =================================================================

bool Reader::arrayAt(dom::object o, std::string_view key, bool required, dom::array &a) {
  dom::element e;
  // A missing optional array returns false and leaves `a` alone, while a key that is there with
  // something other than an array is refused whether required or not.
  if (!found(o[key].get(e))) {
    if (required)
      fail("no \"" + std::string(key) + "\" here");
    return false;
  }
  if (!found(e.get(a)))
    failAt(Step::of(key), "an array is expected here");
  return true;
}

// Settles the dialect when it was not told, then sets where nodes and edges stand (nodes_, edges_)
// and the keys leading there (nodesAt_, edgesAt_), which each() needs for both walks.
void Reader::findDialect() {
  bool links = false, edges = false, graphKeys = false, graphologyKeys = false, elements = false, nodes = false;
  for (dom::key_value_pair kv : top_) {
    links |= kv.key == "links";
    edges |= kv.key == "edges";
    nodes |= kv.key == "nodes";
    elements |= kv.key == "elements";
    graphKeys |= kv.key == "directed" || kv.key == "multigraph" || kv.key == "graph";
    graphologyKeys |= kv.key == "options" || kv.key == "attributes";
  }
  // The order of the tests decides documents with mixed signs: `elements` wins over everything,
  // then graphology's keys over networkx's. A document with both `attributes` and `directed` is
  // therefore read as graphology.
  if (dialect_ == JsonDialect::Auto) {
    if (elements)
      dialect_ = JsonDialect::Cytoscape;
    else if (!nodes)
      fail("neither \"nodes\" nor \"elements\": not a node-link, d3, Cytoscape.js or graphology graph");
    else if (graphologyKeys)
      dialect_ = JsonDialect::Graphology;
    else if (graphKeys)
      dialect_ = JsonDialect::NodeLink;
    else {
      // Without networkx's keys: d3's nodes, or graphology's named by "key".
      dialect_ = JsonDialect::D3;
      dom::array all;
      arrayAt(top_, "nodes", true, all);
      // The first node having an `id` or a `key` decides, with `id` looked at first; nodes with
      // neither are passed over. `[{"x":1},{"key":"a"}]` is graphology, and a list where none has
      // either stays d3.
      for (dom::element n : all) {
        dom::object o;
        dom::element ignored;
        if (!found(n.get(o)))
          break;
        if (found(o["id"].get(ignored)))
          break;
        if (found(o["key"].get(ignored))) {
          dialect_ = JsonDialect::Graphology;
          break;
        }
      }
    }
  }
  if (dialect_ == JsonDialect::Cytoscape) {
    dom::element e;
    if (!found(top_["elements"].get(e)))
      fail("no \"elements\": not Cytoscape.js JSON");
    dom::object o;
    if (found(e.get(nodes_))) {
      // Nodes and edges share this one list, so edges_ is left unset and both sides get the same
      // path; splitList later sorts out which position belongs to which side.
      oneList_ = hasNodes_ = true;
      nodesAt_ = edgesAt_ = {"elements"};
    } else if (found(e.get(o))) {
      Down d(path_, Step::of("elements"));
      hasNodes_ = arrayAt(o, "nodes", false, nodes_);
      hasEdges_ = arrayAt(o, "edges", false, edges_);
      nodesAt_ = {"elements", "nodes"};
      edgesAt_ = {"elements", "edges"};
    } else {
      failAt(Step::of("elements"), "Cytoscape.js elements are a list, or an object of \"nodes\" and \"edges\"");
    }
    return;
  }
  if (links && edges && dialect_ != JsonDialect::Graphology)
    fail("both \"links\" and \"edges\": which of them holds the edges is not clear, so neither is taken");
  // Outside graphology `links` is the fallback name, so a document with neither key simply has no
  // edges.
  const char *edgesKey = dialect_ == JsonDialect::Graphology || edges ? "edges" : "links";
  hasNodes_ = arrayAt(top_, "nodes", dialect_ != JsonDialect::Graphology, nodes_);
  hasEdges_ = arrayAt(top_, edgesKey, false, edges_);
  nodesAt_ = {"nodes"};
  edgesAt_ = {edgesKey};
  if (dialect_ == JsonDialect::NodeLink) {
    dom::element m;
    bool multigraph = true; // networkx's node_link_graph takes a missing flag so
    if (found(top_["multigraph"].get(m)) && !found(m.get(multigraph)))
      failAt(Step::of("multigraph"), "true or false is expected here");
    // When set, an edge's `key` is its id; otherwise structural() lets it through as an ordinary
    // attribute.
    keyed_ = multigraph;
  }
}

// Keys that parts() takes out for itself must not become properties as well. Graphology keeps
// attributes in an object of their own, so nothing there is held back; in node-link and d3 an `id`
// on an edge is an ordinary attribute.
bool Reader::structural(std::string_view key, Side side) const {
  switch (dialect_) {
  case JsonDialect::Cytoscape:
    return key == "id" || key == "parent" || (side == Side::Edges && (key == "source" || key == "target"));
  case JsonDialect::Graphology:
    return false;
  default:
    return side == Side::Nodes ? key == "id" : key == "source" || key == "target" || (keyed_ && key == "key");
  }
}

// Sorts one element's members by role, whatever the dialect. Both walks call it, so what was
// counted in the first is what is given in the second. Values are only picked out here; their
// types are checked by those who use them.
void Reader::parts(dom::element el, Side side, Parts &p) {
  dom::object o;
  if (!found(el.get(o)))
    fail(std::string("a ") + (side == Side::Nodes ? "node" : "edge") + " is an object");
  const bool edge = side == Side::Edges;
  if (dialect_ == JsonDialect::Cytoscape) {
    dom::element data;
    if (found(o["data"].get(data))) {
      if (!found(data.get(p.attributes)))
        failAt(Step::of("data"), "an element's data is an object");
      p.hasAttributes = true;
      p.attributesKey = "data";
      p.hasId = found(p.attributes["id"].get(p.id));
      // A null parent is the same as none, so the node stays at the top.
      p.hasParent = !edge && found(p.attributes["parent"].get(p.parent)) && !p.parent.is_null();
      p.hasSource = edge && found(p.attributes["source"].get(p.source));
      p.hasTarget = edge && found(p.attributes["target"].get(p.target));
    }
    p.hasPosition = !edge && found(o["position"].get(p.position));
    p.hasClasses = found(o["classes"].get(p.classes));
  } else if (dialect_ == JsonDialect::Graphology) {
    p.hasId = found(o["key"].get(p.id));
    p.hasSource = edge && found(o["source"].get(p.source));
    p.hasTarget = edge && found(o["target"].get(p.target));
    p.hasUndirected = edge && found(o["undirected"].get(p.undirected));
    dom::element attrs;
    if (found(o["attributes"].get(attrs))) {
      if (!found(attrs.get(p.attributes)))
        failAt(Step::of("attributes"), "an element's attributes are an object");
      p.hasAttributes = true;
      p.attributesKey = "attributes";
    }
  } else {
    // The attributes are the element itself here, so attributesKey is left unset and no extra step
    // enters the path; structural() then filters out the id and the ends.
    p.attributes = o;
    p.hasAttributes = true;
    p.hasId = found(o[edge ? "key" : "id"].get(p.id)) && (!edge || keyed_);
    p.hasSource = edge && found(o["source"].get(p.source));
    p.hasTarget = edge && found(o["target"].get(p.target));
  }
}

// Calls `each` for every element of a side with its index among that side, which is also its node
// or edge number in the graph. The position pushed on the path is that in the document's list. For
// a mixed list of node, edge, node, the second node has index 1 and position 2.
template <typename Each> void Reader::each(Side side, Each each) {
  const std::vector<const char *> &at = side == Side::Nodes ? nodesAt_ : edgesAt_;
  for (const char *key : at)
    path_.push_back(Step::of(key));
  unsigned int index = 0;
  if (oneList_) {
    for (unsigned int position : side == Side::Nodes ? listNodes_ : listEdges_) {
      Down d(path_, Step::at(position));
      each(nodes_.at(position).value_unsafe(), index++);
    }
  } else if (side == Side::Nodes ? hasNodes_ : hasEdges_) {
    std::size_t position = 0;
    for (dom::element el : side == Side::Nodes ? nodes_ : edges_) {
      Down d(path_, Step::at(position++));
      each(el, index++);
    }
  }
  // Only the keys pushed above remain to be taken off, as each Down has undone its own step.
  path_.resize(path_.size() - at.size());
}

// Has to run before the first walk: a property declared here has its type fixed, so its values are
// not used to infer one, and its column comes ahead of those the document's keys add.
void Reader::readRecord() {
  dom::element r;
  if (!found(top_[record::KEY].get(r)))
    return;
  Down d(path_, Step::of(record::KEY));
  if (!found(r.get(record_)))
    fail("our record is an object");
  hasRecord_ = true;
  dom::element e;
  if (found(record_[record::PROPERTIES].get(e))) {
    Down p(path_, Step::of(record::PROPERTIES));
    dom::array list;
    if (!found(e.get(list)))
      fail("an array is expected here");
    std::size_t i = 0;
    for (dom::element entry : list) {
      Down at(path_, Step::at(i++));
      dom::object o;
      std::string_view name, type;
      if (!found(entry.get(o)) || !found(o[record::NAME].get(name)) || !found(o[record::TYPE].get(type)))
        fail("a property is named by \"name\" and typed by \"type\"");
      const kvr::PropertyTypeInfo *info = kvr::findPropertyType(type);
      if (info == nullptr)
        failAt(Step::of(record::TYPE), "no host type is named so");
      const std::string host(name);
      if (columnOf_.count(host) != 0)
        failAt(Step::of(record::NAME), "this property is named twice");
      columnOf_.emplace(host, columns_.size());
      columns_.emplace_back();
      Column &c = columns_.back();
      c.name = host;
      // Columns are found by host name but matched against document keys through `key`, so both
      // forms are kept.
      c.key = std::string(identity::userName(host));
      c.declared = true;
      c.type = info->kind;
    }
  }
  if (found(record_[record::ATTRIBUTES].get(e))) {
    Down a(path_, Step::of(record::ATTRIBUTES));
    dom::object o;
    if (!found(e.get(o)))
      fail("an object is expected here");
    for (dom::key_value_pair kv : o) {
      std::string_view kind;
      // A value that is no string and a name that is not known both come out as Unknown, and are
      // refused together.
      const kvr::AttributeKind k =
          found(kv.value.get(kind)) ? kvr::attributeKindFromName(kind) : kvr::AttributeKind::Unknown;
      if (k == kvr::AttributeKind::Unknown)
        failAt(Step::of(kv.key), "no attribute kind is named so");
      attributeKinds_.emplace_back(std::string(kv.key), k);
    }
  }
}

// ==== the first walk ========================================================

void Reader::splitList() {
  Down d(path_, Step::of("elements"));
  // Counts all elements, nodes and edges together, since the lists filled here hold positions in
  // the shared array.
  std::size_t position = 0;
  for (dom::element el : nodes_) {
    Down at(path_, Step::at(position));
    dom::object o, data;
    dom::element e;
    std::string_view group;
    if (!found(el.get(o)))
      fail("an element is an object");
    bool edge;
    // An explicit group decides by itself. Without one, a source or a target alone makes an
    // element an edge, so one lacking its other end is reported by scanEdges as an edge without
    // it, not taken for a node.
    if (found(o["group"].get(e))) {
      if (!found(e.get(group)) || (group != "nodes" && group != "edges"))
        failAt(Step::of("group"), "an element's group is \"nodes\" or \"edges\"");
      edge = group == "edges";
    } else {
      edge = found(o["data"].get(e)) && found(e.get(data)) &&
             (found(data["source"].get(e)) || found(data["target"].get(e)));
    }
    (edge ? listEdges_ : listNodes_).push_back(static_cast<unsigned int>(position++));
  }
}

// Integers are recognised by the parsed type, so an id written `1.0` is a double to simdjson and
// is refused.
void Reader::scanNodeId(dom::element id, unsigned int index) {
  Down d(path_, Step::of(dialect_ == JsonDialect::Graphology ? "key" : "id"));
  std::int64_t number = 0;
  std::string_view name;
  Kind k;
  if (found(id.get(name)))
    k = Kind::String;
  else if (id.type() == dom::element_type::INT64 && found(id.get(number)))
    k = fitsInt(number) ? Kind::Int : Kind::Long;
  else
    fail("a node's id is a string or an integer within 64 bits");
  noteNodeId(k, number, name, index);
}

// Keeps the rules for node ids: every node has one or none does, all are strings or all are
// integers, and no two are equal. `index` is the node's number in the graph to come.
void Reader::noteNodeId(Kind k, std::int64_t number, std::string_view name, unsigned int index) {
  // Nodes before this one went by without ids; scanNodes refuses the opposite order, a node
  // without an id after ones with.
  if (index > 0 && idKind_ == Kind::None)
    fail("an id, where the nodes before have none");
  if (idKind_ != Kind::None && (idKind_ == Kind::String) != (k == Kind::String))
    fail(std::string(k == Kind::String ? "a string id, where the ids before are integers"
                                       : "an integer id, where the ids before are strings") +
         ": one host property holds them");
  merge(idKind_, k);
  char digits[24];
  if (k != Kind::String) {
    // Stays true only while node k has the id k: ids 0, 1, 2 keep it, 0, 2 lose it at the second
    // node. endAt can then skip the lookup, and makeProperties may leave out the id property.
    idsArePositions_ = idsArePositions_ && number == static_cast<std::int64_t>(index);
    // Integer ids are filed under their decimal text, so byId_ serves ends, parents and both kinds
    // of id with one form of key.
    name = std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
  }
  // The insertion answers with the node that holds the name; another node than this one means the
  // id was taken before.
  if (byId_.insert(name, kvr::node(index)).id != index)
    fail("this node id is given twice");
}

// Edge ids are optional and are not checked for being unique; only the kind that can hold them all
// is gathered.
void Reader::scanEdgeId(dom::element id) {
  Down d(path_, Step::of(dialect_ == JsonDialect::Cytoscape ? "id" : "key"));
  Kind k = Kind::String;
  if (id.type() == dom::element_type::INT64)
    k = fitsInt(id.get_int64().value_unsafe()) ? Kind::Int : Kind::Long;
  else if (!id.is_string())
    fail("an edge's id is a string or an integer within 64 bits");
  noteEdgeId(k);
}

void Reader::noteEdgeId(Kind k) {
  if (!merge(keyKind_, k))
    keyKind_ = Kind::String; // integer keys beside string ones are kept as text
}

// Finds the node an integer names, or an invalid node. With five nodes numbered by position, 4 is
// the last and both 5 and -1 name none.
kvr::node Reader::endAt(std::int64_t number) const {
  const bool integerIds = idKind_ == Kind::Int || idKind_ == Kind::Long;
  if (endsByIndex_ || (integerIds && idsArePositions_))
    return number >= 0 && static_cast<std::uint64_t>(number) < nodeCount_ ? kvr::node(static_cast<unsigned int>(number))
                                                                           : kvr::node();
  if (integerIds || dialect_ == JsonDialect::Cytoscape) {
    // Cytoscape.js takes a number for the id of its decimal text, as
    // networkx's cytoscape_data gives ends beside string ids.
    char digits[24];
    return byId_.find(
        std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits)));
  }
  return kvr::node();
}

// A string names nothing where the ids are integers: "3" is not the node 3.
kvr::node Reader::endNamed(std::string_view name) const {
  return idKind_ == Kind::String ? byId_.find(name) : kvr::node();
}

// Resolves an end at once, so every node must have been scanned. An end that names nothing is
// refused here, which leaves ends_ with valid nodes alone.
kvr::node Reader::end(dom::element e, const char *which) {
  Down d(path_, Step::of(which));
  std::int64_t number;
  std::string_view name;
  kvr::node n;
  if (e.type() == dom::element_type::INT64 && found(e.get(number)))
    n = endAt(number);
  else if (found(e.get(name)))
    n = endNamed(name);
  else
    fail("an edge's end is a node's id: a string or an integer");
  if (n.isValid())
    return n;
  fail(endsByIndex_ && e.type() == dom::element_type::INT64
           ? "names no node: an end given by position is below " + std::to_string(nodeCount_)
           : std::string("names no node"));
}

// The kind a value calls for in a column whose type is still open. Kinds the host has no property
// for are refused here, in the first walk, before a graph is made.
Kind Reader::classify(dom::element v) {
  switch (v.type()) {
  case dom::element_type::NULL_VALUE:
    return Kind::None;
  case dom::element_type::BOOL:
    return Kind::Bool;
  case dom::element_type::INT64:
    return fitsInt(v.get_int64().value_unsafe()) ? Kind::Int : Kind::Long;
  case dom::element_type::UINT64:
    fail("an integer beyond what the host holds (64 bits with a sign)");
  case dom::element_type::DOUBLE:
    return Kind::Double;
  case dom::element_type::STRING:
    return Kind::String;
  case dom::element_type::ARRAY: {
    // An array with no items keeps this kind, which a later array of numbers or of strings
    // settles.
    Kind items = Kind::EmptyVector;
    std::size_t i = 0;
    const dom::array list = v.get_array().value_unsafe();
    for (dom::element item : list) {
      const dom::element_type t = item.type();
      // Integers and fractions may mix, so `[1, 2.5]` is a vector of doubles; `[1, "a"]` is
      // refused at item 1. A null, a boolean or a nested array gives None and is refused wherever
      // it stands.
      const Kind k = t == dom::element_type::INT64 || t == dom::element_type::DOUBLE ? Kind::DoubleVector
                     : t == dom::element_type::STRING                               ? Kind::StringVector
                                                                                    : Kind::None;
      if (k == Kind::None || (items != Kind::EmptyVector && items != k))
        failAt(Step::at(i), "an array is a value the host holds when it holds numbers alone or strings alone");
      items = k;
      ++i;
    }
    return items;
  }
  case dom::element_type::OBJECT:
    fail("an object is not a value the host holds for a node or an edge");
  }
  return Kind::None;
}

// The column of a document key, made when new. keyIndex_ counts the keys of the current element
// and must be 0 when an element begins.
Column &Reader::column(std::string_view key, Side side) {
  // The keys of an element mostly come in the order of the one before.
  std::vector<std::size_t> &last = lastColumns_[sideIndex(side)];
  if (keyIndex_ < last.size()) {
    Column &c = columns_[last[keyIndex_]];
    // The remembered column is only a guess and is checked by name. After keys a, b, c, an element
    // with a, c hits on a, misses on c, goes through the map, and leaves c as the guess for the
    // second key.
    if (std::string_view(c.key) == key) {
      ++keyIndex_;
      return c;
    }
  }
  std::string name = identity::hostName(key);
  auto it = columnOf_.find(name);
  std::size_t at;
  if (it != columnOf_.end()) {
    at = it->second;
  } else {
    at = columns_.size();
    columnOf_.emplace(name, at);
    columns_.emplace_back();
    columns_.back().name = std::move(name);
    columns_.back().key = std::string(key);
  }
  if (keyIndex_ < last.size())
    last[keyIndex_] = at;
  else
    last.push_back(at);
  ++keyIndex_;
  return columns_[at];
}

// A column for values that come from outside the attributes: positions, classes and the undirected
// flag. One that exists under that name already, say from our record, is used with the type it
// has.
Column &Reader::special(const char *name, PropertyKind type) {
  auto it = columnOf_.find(name);
  if (it != columnOf_.end())
    return columns_[it->second];
  columnOf_.emplace(name, columns_.size());
  columns_.emplace_back();
  Column &c = columns_.back();
  c.name = name;
  c.key = std::string(1, '\0'); // no document key reaches it
  c.declared = true;
  c.type = type;
  return c;
}

// Counts in the first walk the values giveValues will give in the second; the counts go into the
// budget's charge and the room reserved in each property.
void Reader::scanAttributes(const Parts &p, Side side, unsigned int index) {
  if (p.hasPosition)
    ++special(view::LAYOUT, PropertyKind::Layout).values[sideIndex(side)];
  if (p.hasClasses)
    ++special(CLASSES, PropertyKind::String).values[sideIndex(side)];
  if (p.hasUndirected)
    ++special(UNDIRECTED, PropertyKind::Bool).values[sideIndex(side)];
  if (!p.hasAttributes)
    return;
  if (p.attributesKey != nullptr)
    path_.push_back(Step::of(p.attributesKey));
  keyIndex_ = 0;
  for (dom::key_value_pair kv : p.attributes) {
    if (structural(kv.key, side))
      continue;
    Down d(path_, Step::of(kv.key));
    Column &c = column(kv.key, side);
    // A declared column needs no inference, so its kind here only tells null from a value. Whether
    // the value suits the declared type is found when it is given.
    scanValue(c, side, index, c.declared ? (kv.value.is_null() ? Kind::None : Kind::String) : classify(kv.value),
              kv.key);
  }
  if (p.attributesKey != nullptr)
    path_.pop_back();
}

// `last` holds the index of the latest element of a side with this key. Elements come in rising
// order, so comparing with that one index is enough to catch a key repeated within an element.
void Reader::scanValue(Column &c, Side side, unsigned int index, Kind k, std::string_view key) {
  const int s = sideIndex(side);
  if (c.last[s] == index)
    fail("this key stands twice in one element");
  c.last[s] = index;
  if (!c.declared) {
    const Kind before = c.kind;
    if (!merge(c.kind, k))
      fail(std::string("a value of ") + kindWords(k) + ", where the values of \"" + std::string(key) +
           "\" before are " + kindWords(before) + ": one host property holds them");
  }
  // Nulls are not counted: they give no value, yet still count as the key's one appearance in the
  // element.
  c.values[s] += k != Kind::None;
}

// Fills byId_, the parents, the columns and nodeCount_. Node ids must be complete before anything
// is looked up by them, so parents are noted by name here and resolved in buildGroups.
void Reader::scanNodes() {
  if (oneList_)
    splitList();
  each(Side::Nodes, [&](dom::element el, unsigned int index) {
    Parts p;
    parts(el, Side::Nodes, p);
    if (p.hasId)
      scanNodeId(p.id, index);
    else if (dialect_ != JsonDialect::D3 || idKind_ != Kind::None)
      fail("this node has no id");
    if (p.hasParent) {
      // Placed by the node's position, found only where a refusal names it.
      Down d(path_, Step::of("data"));
      Down at(path_, Step::of("parent"));
      std::string_view parent;
      std::int64_t number;
      // The parent's name is kept as text, an integer as its decimal digits, which is the form
      // byId_ files ids under.
      if (found(p.parent.get(parent)))
        parents_.name(kvr::node(index), std::string(parent), kvr::Where::atOffset(index));
      else if (p.parent.type() == dom::element_type::INT64 && found(p.parent.get(number)))
        parents_.name(kvr::node(index), std::to_string(number), kvr::Where::atOffset(index));
      else
        fail("a parent is a node's id: a string or an integer");
    }
    scanAttributes(p, Side::Nodes, index);
    nodeCount_ = index + 1;
  });
}

bool Reader::d3EndsByIndex() const {
  // d3 gives an end by its node's position unless the nodes have integer
  // ids and the dialect was found, not named or written by us: then
  // networkx's ids.
  return dialect_ == JsonDialect::D3 && (told_ || hasRecord_ || idKind_ == Kind::None || idKind_ == Kind::String);
}

void Reader::addEdge(kvr::node source, kvr::node target) {
  if (ends_.size() == ends_.capacity())
    kvr::reserveOnHugePages(ends_, ends_.size() + 1); // twice the room, on huge pages
  ends_.emplace_back(source, target);
}

void Reader::scanEdges() {
  // Depends on the kind of all node ids, so it is settled between the two scans. With d3 nodes of
  // ids 10 and 20, source 0 names the first node when ends go by index, and source 10 names it
  // when they go by id.
  endsByIndex_ = d3EndsByIndex();
  each(Side::Edges, [&](dom::element el, unsigned int index) {
    Parts p;
    parts(el, Side::Edges, p);
    if (!p.hasSource || !p.hasTarget)
      fail(std::string("this edge has no ") + (p.hasSource ? "target" : "source"));
    // A statement of its own, so the source is resolved first and a fault in both ends is reported
    // for the source.
    const kvr::node s = end(p.source, "source");
    addEdge(s, end(p.target, "target"));
    if (p.hasId)
      scanEdgeId(p.id);
    scanAttributes(p, Side::Edges, index);
    edgeCount_ = index + 1;
  });
}

// ==== building ==============================================================

void Reader::charge() {
  // One unit for each node, edge, node id and value that is not null: 3 nodes with ids, 2 edges
  // and 4 values cost 12. It is taken in one go before the graph exists, so a refusal leaves
  // nothing half built.
  std::uint64_t cost = std::uint64_t(nodeCount_) + edgeCount_ + (idKind_ != Kind::None ? nodeCount_ : 0);
  for (const Column &c : columns_)
    cost += c.values[0] + c.values[1];
  if (!budget_.take(cost))
    throw kvr::FormatError(TextDocument::textPlace(text_, text_.size()), budget_.refusal("the document's elements and values", cost));
}

// Makes the properties from the columns the first walk filled, and gives the defaults our record
// names. On return a column without a property is one that held only nulls.
void Reader::makeProperties(kvr::Graph &root) {
  // The ids after the record's properties, the document's keys after them.
  auto it = columnOf_.find(identity::ID);
  // Integer keys beside string ids (or the other way round) are kept as text.
  Kind ids = idKind_;
  // Node ids and edge keys go into the same property. Where one side is absent or both are text or
  // both numbers, the kinds merge; string ids beside the key 7 make a string property, in which
  // that key is kept as "7".
  if (ids == Kind::None || keyKind_ == Kind::None || (ids == Kind::String) == (keyKind_ == Kind::String))
    merge(ids, keyKind_);
  else
    ids = Kind::String;
  // Our record lists the ids where the graph had them; else the nodes'
  // ids are their positions, which the writer gave them.
  const bool positions = hasRecord_ && it == columnOf_.end() && keyKind_ == Kind::None &&
                         (idKind_ == Kind::Int || idKind_ == Kind::Long) && idsArePositions_;
  if (it == columnOf_.end() && ids != Kind::None && !positions) {
    const std::size_t at = recorded_;
    Column c;
    c.name = identity::ID;
    c.key = std::string(1, '\0'); // no document key reaches it
    c.declared = true;
    c.type = propertyKind(ids);
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    // The insertion moved every later column up by one, and indices are held in two places, both
    // corrected here: with `at` 2, index 1 stays and 2 becomes 3. Missing lastColumns_ would send
    // the second walk's guesses to the wrong columns.
    for (auto &entry : columnOf_)
      entry.second += entry.second >= at;
    columnOf_.emplace(identity::ID, at);
    for (auto &last : lastColumns_)
      for (std::size_t &l : last)
        l += l >= at;
  }
  it = columnOf_.find(identity::ID);
  // Otherwise idColumn_ keeps the value by which giveValues knows that ids are not to be stored.
  if (it != columnOf_.end())
    idColumn_ = it->second;
  for (Column &c : columns_) {
    if (!c.declared) {
      if (c.kind == Kind::None)
        continue; // only nulls: no values
      // Only now is the type settled, as any element of the first walk could still have widened
      // the kind.
      c.type = propertyKind(c.kind);
    }
    c.property = root.addLocalProperty(c.name, kvr::propertyType(c.type).name);
    // Each side's values come in the order of its elements: room made once.
    if (c.values[0] != 0)
      c.property->reserveNodeValues(static_cast<std::uint32_t>(c.values[0]));
    if (c.values[1] != 0)
      c.property->reserveEdgeValues(static_cast<std::uint32_t>(c.values[1]));
    for (int side : {0, 1})
      c.present[side].reserve(c.values[side]);
  }
  if (!hasRecord_)
    return;
  dom::element e;
  // Defaults go in before any element's value, because put() and giveText() compare each value
  // with the default in force at that moment.
  if (!found(record_[record::PROPERTIES].get(e)))
    return;
  Down d(path_, Step::of(record::KEY));
  Down p(path_, Step::of(record::PROPERTIES));
  std::size_t i = 0;
  // Values are taken unchecked from here on: readRecord has been through the same list and refused
  // entries without a name, a type or the form of an object.
  const dom::array entries = e.get_array().value_unsafe();
  for (dom::element entry : entries) {
    Down at(path_, Step::at(i++));
    dom::object o = entry.get_object().value_unsafe();
    std::string_view name = o[record::NAME].get_string().value_unsafe();
    Column &c = columns_[columnOf_.at(std::string(name))];
    dom::element def;
    if (found(o[record::NODE_DEFAULT].get(def))) {
      Down s(path_, Step::of(record::NODE_DEFAULT));
      give(c, Side::Nodes, 0, def, true);
    }
    if (found(o[record::EDGE_DEFAULT].get(def))) {
      Down s(path_, Step::of(record::EDGE_DEFAULT));
      give(c, Side::Edges, 0, def, true);
    }
  }
}

template <typename P, typename V>
void Reader::put(Column &c, Side side, unsigned int index, const V &v, bool asDefault) {
  // Gives one value to an element or, with asDefault, to the whole side. An element given a value
  // is listed in `present`, in rising order, which recordPresence relies on.
  const int s = sideIndex(side);
  if (!asDefault) {
    // Reached when two sources feed one property, for example a position and an attribute that
    // goes to the same column; a key repeated within the attributes is caught in the first walk.
    if (!c.present[s].empty() && c.present[s].back() == index)
      fail("this element has a value here already");
    c.present[s].push_back(index);
  }
  P &p = *static_cast<P *>(c.property);
  const auto give = [&](auto handle) {
    typedef kvr::Elements<decltype(handle)> On;
    if (asDefault)
      On::setAllValue(p, v);
    else if (v == On::defaultValue(p))
      c.atDefault[s].push_back(index);
    else
      On::setValue(p, handle, v);
  };
  // A property's node and edge values can be of different types, so each branch is compiled only
  // where V fits that side; otherwise a type that fits one side alone would not compile.
  if constexpr (std::is_convertible<const V &, const typename P::NodeValue &>::value)
    if (side == Side::Nodes)
      return give(kvr::node(index));
  if constexpr (std::is_convertible<const V &, const typename P::EdgeValue &>::value)
    if (side == Side::Edges)
      return give(kvr::edge(index));
  assert(false && "a value of the side's type");
}

// Serves the property types that JSON has no form for: the host parses its own text form and says
// whether it could.
void Reader::giveText(Column &c, Side side, unsigned int index, const std::string &text, bool asDefault) {
  kvr::PropertyInterface &p = *c.property;
  const int s = sideIndex(side);
  const std::string typeName = kvr::propertyType(c.type).name;
  if (asDefault) {
    if (!(side == Side::Nodes ? p.setAllNodeStringValue(text) : p.setAllEdgeStringValue(text)))
      fail("not a " + typeName + " value in the host's text form");
    return;
  }
  if (!c.present[s].empty() && c.present[s].back() == index)
    fail("this element has a value here already");
  const bool ok = side == Side::Nodes ? p.setNodeStringValue(kvr::node(index), text)
                                      : p.setEdgeStringValue(kvr::edge(index), text);
  if (!ok)
    fail("not a " + typeName + " value in the host's text form");
  c.present[s].push_back(index);
  // Compared after the host has parsed it, as one value may be spelled in several ways. Unlike in
  // put(), the value has been set by then, and only the note of its being the default is added.
  const bool atDefault = side == Side::Nodes
                             ? p.getNodeStringValue(kvr::node(index)) == p.getNodeDefaultStringValue()
                             : p.getEdgeStringValue(kvr::edge(index)) == p.getEdgeDefaultStringValue();
  if (atDefault)
    c.atDefault[s].push_back(index);
}

void Reader::wrongValue(const Column &c, const char *what) const {
  fail(std::string(what) + " is expected: the property \"" + c.name + "\" is of type " + kvr::propertyType(c.type).name);
}

// Reduces a value to a form that giveScalar takes without simdjson's types. Null, arrays and
// objects fill in nothing.
Scalar Reader::scalar(dom::element v) {
  Scalar s;
  switch (v.type()) {
  case dom::element_type::BOOL:
    s.kind = Kind::Bool;
    s.b = v.get_bool().value_unsafe();
    break;
  case dom::element_type::INT64:
    s.i = v.get_int64().value_unsafe();
    s.kind = fitsInt(s.i) ? Kind::Int : Kind::Long;
    break;
  // An unsigned integer beyond the signed range gets this far only in a declared column or a
  // default, as classify refuses it elsewhere. As a double it suits a double property and is
  // refused by the integer ones.
  case dom::element_type::UINT64:
  case dom::element_type::DOUBLE:
    s.kind = Kind::Double;
    s.d = v.get_double().value_unsafe();
    break;
  case dom::element_type::STRING:
    s.kind = Kind::String;
    s.s = v.get_string().value_unsafe();
    break;
  default:
    break;
  }
  return s;
}

void Reader::give(Column &c, Side side, unsigned int index, dom::element v, bool asDefault) {
  std::string_view text;
  // Classes may be a list, joined here by spaces: `["a","b"]` is stored as `a b`. Classes written
  // as one string take the ordinary way below.
  if (c.type == PropertyKind::String && c.name == CLASSES && v.is_array()) {
    std::string joined;
    std::size_t i = 0;
    const dom::array classes = v.get_array().value_unsafe();
    for (dom::element item : classes) {
      if (!found(item.get(text)))
        failAt(Step::at(i), "a class is a string");
      joined += (i++ == 0 ? "" : " ") + std::string(text);
    }
    put<kvr::StringProperty>(c, side, index, joined, asDefault);
    return;
  }
  // Everything but vectors is one scalar; the vectors are read item by item below, so that a bad
  // item is refused at its own index.
  if (c.type != PropertyKind::DoubleVector && c.type != PropertyKind::StringVector)
    return giveScalar(c, side, index, scalar(v), asDefault);
  dom::array a;
  if (!found(v.get(a)))
    wrongValue(c, "an array");
  std::size_t i = 0;
  if (c.type == PropertyKind::DoubleVector) {
    std::vector<double> values;
    for (dom::element item : a) {
      // simdjson gives an integer as a double too, so `[1, 2.5]` needs no case of its own.
      double d;
      if (!found(item.get(d)))
        failAt(Step::at(i), "a number is expected in a vector<double>");
      values.push_back(d);
      ++i;
    }
    put<kvr::DoubleVectorProperty>(c, side, index, values, asDefault);
  } else {
    std::vector<std::string> values;
    for (dom::element item : a) {
      if (!found(item.get(text)))
        failAt(Step::at(i), "a string is expected in a vector<string>");
      values.emplace_back(text);
      ++i;
    }
    put<kvr::StringVectorProperty>(c, side, index, values, asDefault);
  }
}

// Checks a scalar against the column's type and stores it. Columns typed by the first walk have
// been widened to fit their values, so the refusals are for types declared by our record and for
// the columns made by special().
void Reader::giveScalar(Column &c, Side side, unsigned int index, const Scalar &v, bool asDefault) {
  const auto wrong = [&](const char *what) { wrongValue(c, what); };
  const bool integer = v.kind == Kind::Int || v.kind == Kind::Long;
  switch (c.type) {
  case PropertyKind::Bool:
    if (v.kind != Kind::Bool)
      wrong("true or false");
    put<kvr::BooleanProperty>(c, side, index, v.b, asDefault);
    return;
  case PropertyKind::Int:
    // Nothing is narrowed: an integer that needs 64 bits is refused by a 32-bit property, while a
    // Long property takes both sizes.
    if (v.kind != Kind::Int) {
      if (c.name == identity::ID && v.kind == Kind::String)
        wrong("an integer id");
      wrong("an integer within 32 bits");
    }
    put<kvr::IntegerProperty>(c, side, index, static_cast<int>(v.i), asDefault);
    return;
  case PropertyKind::Long:
    if (!integer)
      wrong("an integer within 64 bits");
    put<kvr::LongProperty>(c, side, index, v.i, asDefault);
    return;
  case PropertyKind::Double:
    if (!numeric(v.kind))
      wrong("a number");
    put<kvr::DoubleProperty>(c, side, index, v.kind == Kind::Double ? v.d : static_cast<double>(v.i), asDefault);
    return;
  case PropertyKind::String:
    // Only the id property turns integers into text, which is what makes ids of mixed kinds fit;
    // any other string property wants a string.
    if (v.kind == Kind::String)
      put<kvr::StringProperty>(c, side, index, std::string(v.s), asDefault);
    else if (c.name == identity::ID && integer)
      put<kvr::StringProperty>(c, side, index, std::to_string(v.i), asDefault);
    else
      wrong("a string");
    return;
  case PropertyKind::DoubleVector:
  case PropertyKind::StringVector:
    // `wrong` does not return, so control does not run on into the default case.
    wrong("an array");
  default:
    if (v.kind != Kind::String)
      wrong("a string in the host's text form");
    giveText(c, side, index, std::string(v.s), asDefault);
    return;
  }
}

void Reader::givePosition(Column &c, unsigned int index, dom::element v) {
  Down d(path_, Step::of("position"));
  dom::object o;
  if (!found(v.get(o)))
    fail("a position is an object of \"x\" and \"y\"");
  // x and y must be there, while z may be missing and is then 0.
  double xyz[3] = {0, 0, 0};
  const char *names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    dom::element e;
    if (!found(o[names[i]].get(e))) {
      if (i < 2)
        fail(std::string("a position has no \"") + names[i] + "\"");
      continue;
    }
    if (!found(e.get(xyz[i])))
      failAt(Step::of(names[i]), "a coordinate is a number");
  }
  // Our record can declare the property that positions go to with another type; checked before
  // put(), which casts the property to a layout unconditionally.
  if (c.type != PropertyKind::Layout)
    fail("the property \"" + c.name + "\" that positions go to is not a layout");
  put<kvr::LayoutProperty>(c, Side::Nodes, index,
                           kvr::Coord(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])),
                           false);
}

// The second walk's half of scanAttributes. Every column it looks up was made in the first walk,
// so the at() lookups find theirs.
void Reader::giveValues(const Parts &p, Side side, unsigned int index) {
  if (p.hasId && idColumn_ != SIZE_MAX) { // none where the ids are positions
    const bool cytoscape = dialect_ == JsonDialect::Cytoscape;
    if (cytoscape)
      path_.push_back(Step::of("data"));
    // For messages only: the path must name the key that parts() read the id from, `data.id`, `id`
    // or `key`, and the same number of steps is taken off again below.
    const bool named = cytoscape || (side == Side::Nodes && dialect_ != JsonDialect::Graphology);
    path_.push_back(Step::of(named ? "id" : "key"));
    give(columns_[idColumn_], side, index, p.id);
    path_.resize(path_.size() - (cytoscape ? 2 : 1));
  }
  if (p.hasPosition)
    givePosition(columns_[columnOf_.at(view::LAYOUT)], index, p.position);
  if (p.hasClasses) {
    Down d(path_, Step::of("classes"));
    give(columns_[columnOf_.at(CLASSES)], side, index, p.classes);
  }
  if (p.hasUndirected) {
    Down d(path_, Step::of("undirected"));
    give(columns_[columnOf_.at(UNDIRECTED)], side, index, p.undirected);
  }
  if (!p.hasAttributes)
    return;
  if (p.attributesKey != nullptr)
    path_.push_back(Step::of(p.attributesKey));
  // Starting again from 0 lets column() use the guesses of the first walk, which met the same keys
  // in the same order.
  keyIndex_ = 0;
  for (dom::key_value_pair kv : p.attributes) {
    if (structural(kv.key, side))
      continue;
    Column &c = column(kv.key, side);
    // A null gives no value, and a column without a property held nothing but nulls.
    if (kv.value.is_null() || c.property == nullptr)
      continue;
    Down d(path_, Step::of(kv.key));
    give(c, side, index, kv.value);
  }
  if (p.attributesKey != nullptr)
    path_.pop_back();
}

// Stores one graph attribute in `set`. With a kind declared by our record the value has to suit it
// exactly; with Unknown the JSON type picks the host's. Lists and objects recurse, and `depth`
// counts the containers around the value.
void Reader::attribute(kvr::DataSet &set, const std::string &name, dom::element v, kvr::AttributeKind kind,
                       unsigned int depth) {
  using kvr::AttributeKind;
  const auto wrong = [&](const char *what) {
    fail(std::string(what) + " is expected: the attribute is of kind " + kvr::attributeKindName(kind));
  };
  std::int64_t number = 0;
  double d;
  const bool integer = v.type() == dom::element_type::INT64 && found(v.get(number));
  switch (kind) {
  case AttributeKind::Unknown:
    switch (v.type()) {
    // A null in an object stores nothing, so the key is left out of the set.
    case dom::element_type::NULL_VALUE:
      return;
    case dom::element_type::BOOL:
      set.set(name, v.get_bool().value_unsafe());
      return;
    case dom::element_type::INT64:
      // 2147483647 is stored as an int and 2147483648 as a long.
      if (fitsInt(number))
        set.set(name, static_cast<int>(number));
      else
        set.set(name, static_cast<long>(number));
      return;
    case dom::element_type::UINT64:
      fail("an integer beyond what the host holds (64 bits with a sign)");
    case dom::element_type::DOUBLE:
      set.set(name, v.get_double().value_unsafe());
      return;
    case dom::element_type::STRING:
      set.set(name, std::string(v.get_string().value_unsafe()));
      return;
    case dom::element_type::ARRAY: {
      // A list in the host's list form (docs/identity.md); one holding a
      // null, which that form has no place for, as its JSON text.
      const dom::array items = v.get_array().value_unsafe();
      // Only the list's own items are looked at: `[1,null]` becomes text, while in `[[null],2]`
      // the outer list stays a list and its first item becomes text.
      for (dom::element item : items)
        if (item.is_null()) {
          set.set(name, simdjson::minify(v));
          return;
        }
      if (depth >= kvr::DataSet::MAX_READ_DEPTH)
        fail("graph attributes nest deeper than " + std::to_string(kvr::DataSet::MAX_READ_DEPTH) +
             " levels, which a .kvrb file cannot hold");
      kvr::DataSet list = identity::newList();
      std::size_t i = 0;
      for (dom::element item : items) {
        Down k(path_, Step::at(i++));
        // One unit for each item, taken before the item is read, so a huge list is refused on the
        // way and not after it has been built.
        if (!budget_.take(1))
          fail(budget_.refusal("this attribute", 1));
        attribute(list, identity::nextItem(list), item, AttributeKind::Unknown, depth + 1);
      }
      set.set(name, list);
      return;
    }
    case dom::element_type::OBJECT:
      // The depth is passed on unchanged: the Set case checks it and adds one for the members, so
      // an object is not counted twice.
      attribute(set, name, v, AttributeKind::Set, depth);
      return;
    }
    return;
  case AttributeKind::Bool: {
    bool b;
    if (!found(v.get(b)))
      wrong("true or false");
    set.set(name, b);
    return;
  }
  case AttributeKind::Int:
    if (!integer || !fitsInt(number))
      wrong("an integer within 32 bits");
    set.set(name, static_cast<int>(number));
    return;
  case AttributeKind::UnsignedInt:
    if (!integer || number < 0 || number > std::numeric_limits<unsigned int>::max())
      wrong("an integer from 0 to 4294967295");
    set.set(name, static_cast<unsigned int>(number));
    return;
  case AttributeKind::Long:
    if (!integer)
      wrong("an integer within 64 bits");
    set.set(name, static_cast<long>(number));
    return;
  case AttributeKind::Double:
  case AttributeKind::Float:
    if (!found(v.get(d)))
      wrong("a number");
    if (kind == AttributeKind::Float)
      set.set(name, static_cast<float>(d));
    else
      set.set(name, d);
    return;
  case AttributeKind::String:
    if (!v.is_string())
      wrong("a string");
    set.set(name, std::string(v.get_string().value_unsafe()));
    return;
  case AttributeKind::Node:
  case AttributeKind::Edge: {
    const unsigned int count = kind == AttributeKind::Node ? nodeCount_ : edgeCount_;
    // A single node or edge may also be the host's invalid id, meaning none; the vectors below
    // take positions of existing elements alone. With 5 nodes, 0 to 4 pass.
    if (!integer || number < 0 || (static_cast<std::uint64_t>(number) >= count && number != kvr::INVALID_ID))
      wrong("an element's position");
    if (kind == AttributeKind::Node)
      set.set(name, kvr::node(static_cast<unsigned int>(number)));
    else
      set.set(name, kvr::edge(static_cast<unsigned int>(number)));
    return;
  }
  case AttributeKind::NodeVector:
  case AttributeKind::EdgeVector: {
    dom::array a;
    if (!found(v.get(a)))
      wrong("an array of positions");
    const unsigned int count = kind == AttributeKind::NodeVector ? nodeCount_ : edgeCount_;
    std::vector<unsigned int> ids;
    std::size_t i = 0;
    for (dom::element item : a) {
      if (item.type() != dom::element_type::INT64 || !found(item.get(number)) || number < 0 ||
          static_cast<std::uint64_t>(number) >= count)
        failAt(Step::at(i), "an element's position is expected");
      ids.push_back(static_cast<unsigned int>(number));
      ++i;
    }
    // Charged after the positions are collected and before they are copied into the attribute.
    if (!budget_.take(ids.size()))
      fail(budget_.refusal("this attribute", ids.size()));
    if (kind == AttributeKind::NodeVector)
      set.set(name, std::vector<kvr::node>(ids.begin(), ids.end()));
    else
      set.set(name, std::vector<kvr::edge>(ids.begin(), ids.end()));
    return;
  }
  case AttributeKind::Set: {
    dom::object o;
    if (!found(v.get(o)))
      wrong("an object");
    if (depth >= kvr::DataSet::MAX_READ_DEPTH)
      fail("graph attributes nest deeper than " + std::to_string(kvr::DataSet::MAX_READ_DEPTH) +
           " levels, which a .kvrb file cannot hold");
    kvr::DataSet inner;
    for (dom::key_value_pair kv : o) {
      Down k(path_, Step::of(kv.key));
      // A user's name of ours (kvrb.list) would make the set another thing.
      const std::string key = identity::hostName(kv.key);
      // Compared by host name, so two keys that come to the same host name are refused along with
      // a plain repetition.
      if (inner.exists(key))
        fail("this key stands twice in one object");
      if (!budget_.take(1))
        fail(budget_.refusal("this attribute", 1));
      attribute(inner, key, kv.value, AttributeKind::Unknown, depth + 1);
    }
    set.set(name, inner);
    return;
  }
  }
}

// Gives the root's attributes, then its direction and id. Needs nodeCount_ and edgeCount_ to be
// final, since attributes may name elements by position. d3 has no key for graph attributes, so
// its `key` is null.
void Reader::giveAttributes(kvr::Graph &root) {
  const char *key = dialect_ == JsonDialect::NodeLink     ? "graph"
                    : dialect_ == JsonDialect::Graphology ? "attributes"
                    : dialect_ == JsonDialect::Cytoscape  ? "data"
                                                          : nullptr;
  dom::element e;
  if (key != nullptr && found(top_[key].get(e)) && !e.is_null())
    graphAttributes(root, key, e);
  // The direction: the record's, else what the dialect says.
  std::string direction;
  bool said = false;
  std::string_view text;
  // Our record has the first word on direction. A null there leaves `said` false, so no direction
  // is set and the document's own flag is not consulted.
  if (hasRecord_ && found(record_[record::EDGEDEFAULT].get(e))) {
    // null: the host's directed edges, with nothing recorded
    Down d(path_, Step::of(record::KEY));
    if (!e.is_null() && !found(e.get(text)))
      failAt(Step::of(record::EDGEDEFAULT), "a string or null is expected here");
    direction = std::string(e.is_null() ? "" : text);
    said = !e.is_null();
  } else if (dialect_ == JsonDialect::NodeLink || dialect_ == JsonDialect::D3 ||
             (dialect_ == JsonDialect::Cytoscape && found(top_["directed"].get(e)))) {
    // networkx's cytoscape_data says it as node-link does.
    bool directed = false;
    const bool given = found(top_["directed"].get(e));
    if (given && !found(e.get(directed)))
      failAt(Step::of("directed"), "true or false is expected here");
    said = nodeLinkDirection(given, directed, direction);
  } else if (dialect_ == JsonDialect::Graphology) {
    // Starts out as said, so a graph without a type still has its direction attribute set. The
    // type `directed` withdraws that, `undirected` is written by name, and `mixed` is set just as
    // a missing type is.
    said = true;
    dom::element type;
    if (found(top_["options"].get(e)) && found(e["type"].get(type))) {
      if (!found(type.get(text)) || (text != "directed" && text != "undirected" && text != "mixed"))
        failAt(Step::of("options"), "a graph's type is \"directed\", \"undirected\" or \"mixed\"");
      said = text != "directed";
      direction = text == "undirected" ? "undirected" : "";
    }
  }
  if (hasRecord_ && found(record_[record::ID].get(e))) {
    Down d(path_, Step::of(record::KEY));
    if (!found(e.get(text)))
      failAt(Step::of(record::ID), "a string is expected here");
    root.setAttribute(identity::ID, std::string(text));
  }
  if (said)
    root.setAttribute(identity::EDGEDEFAULT, direction);
}

// Returns whether a direction is to be recorded. A missing flag is recorded with `direction` as it
// came, false as "undirected"; for true the result is false, and what was put in `direction` is
// not used.
bool Reader::nodeLinkDirection(bool given, bool directed, std::string &direction) {
  if (!given)
    return true;
  direction = "undirected";
  return !directed;
}

void Reader::graphAttributes(kvr::Graph &root, const char *key, dom::element e) {
  Down d(path_, Step::of(key));
  dom::object o;
  dom::array pairs;
  // Both shapes are first brought into one list of names and values, so `{"name":"g"}` and
  // `[["name","g"]]` are stored alike; `listed` only makes the path show an index in place of a
  // key.
  bool listed = false;
  // networkx's cytoscape_data gives them as a list of [name, value].
  std::vector<std::pair<std::string_view, dom::element>> entries;
  if (found(e.get(o))) {
    for (dom::key_value_pair kv : o)
      entries.emplace_back(kv.key, kv.value);
  } else if (dialect_ == JsonDialect::Cytoscape && found(e.get(pairs))) {
    listed = true;
    std::size_t i = 0;
    for (dom::element pair : pairs) {
      Down at(path_, Step::at(i++));
      dom::array two;
      std::string_view name;
      if (!found(pair.get(two)) || two.size() != 2 || !found(two.at(0).get(name)))
        fail("a graph attribute in a list is a pair of its name and its value");
      entries.emplace_back(name, two.at(1).value_unsafe());
    }
  } else {
    fail("the graph's attributes are an object");
  }
  kvr::DataSet &set = root.getAttributes();
  std::size_t i = 0;
  for (const auto &kv : entries) {
    Down k(path_, listed ? Step::at(i) : Step::of(kv.first));
    ++i;
    const std::string name = identity::hostName(kv.first);
    if (set.exists(name))
      fail("this key stands twice in one object");
    kvr::AttributeKind kind = kvr::AttributeKind::Unknown;
    // The kinds are those our record gave under host names, so the comparison uses `name` and not
    // the document's key. Without a match the kind stays Unknown and follows the JSON type.
    for (const auto &declared : attributeKinds_)
      if (declared.first == name)
        kind = declared.second;
    if (!budget_.take(1))
      fail(budget_.refusal("this attribute", 1));
    attribute(set, name, kv.second, kind, 0);
  }
}

// Turns the parents noted by scanNodes into groups. Runs after the nodes are added and while byId_
// is complete, so a parent may stand later in the document than its child.
void Reader::buildGroups(kvr::Graph &root) {
  if (parents_.empty())
    return;
  const ParentForest::Find find = [this](std::string_view id, kvr::node &n) {
    n = byId_.find(id);
    return n.isValid();
  };
  try {
    parents_.build(root, find, budget_, kvr::Where::atLine(0, 0));
  } catch (const kvr::FormatError &e) {
    // An offset in this refusal is a node's index, not a place in the text, and must not get out
    // as one. Any other place is exchanged for the end of the document.
    if (e.where().kind() != kvr::Where::Kind::Offset)
      throw kvr::FormatError(TextDocument::textPlace(text_, text_.size()), e.message());
    // A node's position: the refusal names its parent.
    each(Side::Nodes, [&](dom::element, unsigned int index) {
      if (index == e.where().offset()) {
        Down d(path_, Step::of("data"));
        Down at(path_, Step::of("parent"));
        fail(e.message());
      }
    });
    throw;
  }
}

// Notes for each property and side which elements had a value, since reading the property alone
// would not tell a missing value from one equal to the default. A side where all elements have a
// value needs no note.
void Reader::recordPresence(kvr::Graph &root) {
  identity::PresenceRecord record;
  for (Column &c : columns_) {
    if (c.property == nullptr)
      continue;
    for (Side side : {Side::Nodes, Side::Edges}) {
      const int s = sideIndex(side);
      const unsigned int all = side == Side::Nodes ? nodeCount_ : edgeCount_;
      const std::vector<unsigned int> &present = c.present[s];
      if (present.size() == all)
        continue;
      identity::Presence p;
      // Takes the shorter list. Of 5 nodes with values at 0, 1 and 3, two are missing: if 0 and 1
      // are at the default, the missing 2 and 4 are listed; if only 1 is, that one is. A side with
      // no values at all gets an empty list of defaults.
      if (all - present.size() <= c.atDefault[s].size()) {
        p.form = identity::Presence::Form::AllBut;
        std::size_t k = 0;
        // Walks `present` beside the ids in step, which works because it was filled in rising
        // order.
        for (unsigned int id = 0; id < all; ++id) {
          if (k < present.size() && present[k] == id)
            ++k;
          else
            p.listed.push_back(id);
        }
      } else {
        p.form = identity::Presence::Form::DefaultsListed;
        p.listed = c.atDefault[s];
      }
      record.set(c.name, side, p);
    }
  }
  record.store(root);
}

// Runs the phases in the one order that works: the record before the columns, nodes before the
// edges that name them, the charge before the graph, and defaults before values.
std::unique_ptr<kvr::Graph> Reader::read(const kvr::ReadOptions &options) {
  const std::size_t len = text_.size();
  if (len > simdjson::SIMDJSON_MAXSIZE_BYTES)
    throw kvr::FormatError(kvr::Where(), "a JSON document of 4 GB or more is beyond what simdjson parses");
  // The parser's buffers are as large as the document and touched once: on
  // huge pages, their first touch is a fault per 2 MB instead of per 4 KB
  // (simdjson sizes them from the capacity as below; the advice is only
  // advice).
  if (parser_.allocate(len) != simdjson::SUCCESS)
    throw kvr::FormatError(kvr::Where(), "no memory to parse a JSON document of " + std::to_string(len) + " bytes");
  kvr::adviseHugePages(parser_.doc.tape.get(), SIMDJSON_ROUNDUP_N(len + 3, 64) * sizeof(std::uint64_t));
  kvr::adviseHugePages(parser_.doc.string_buf.get(), SIMDJSON_ROUNDUP_N(5 * len / 3 + simdjson::SIMDJSON_PADDING, 64));
  kvr::adviseHugePages(parser_.implementation->structural_indexes.get(),
                       (SIMDJSON_ROUNDUP_N(len, 64) + 2 + 7) * sizeof(std::uint32_t));
  dom::element doc;
  // False tells simdjson not to copy the text, so the padding bytes after it must be readable; the
  // assertion at the top holds the two paddings together.
  const simdjson::error_code err = parser_.parse(text_.data(), len, false).get(doc);
  if (err != simdjson::SUCCESS) {
    std::size_t at = 0;
    std::string why;
    // The scan may find nothing wrong with a text that simdjson refused for a reason of its own;
    // the refusal then carries simdjson's words, placed at the start.
    if (firstFault(text_, at, why))
      throw kvr::FormatError(TextDocument::textPlace(text_, at), why);
    throw kvr::FormatError(TextDocument::textPlace(text_, 0), simdjson::error_message(err));
  }
  if (!found(doc.get(top_)))
    fail("a graph document is an object");
  findDialect();
  readRecord();
  // Marks where the record's columns end, which is where makeProperties puts the id column.
  recorded_ = columns_.size();
  scanNodes();
  scanEdges();

  charge();

  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  root->addNodes(nodeCount_);
  // Edges are added in the order they were scanned, so an edge's index in each() is its number in
  // the graph. ends_ is given away here and not used afterwards.
  root->addEdges(std::move(ends_));
  buildGroups(*root);
  makeProperties(*root);
  each(Side::Nodes, [&](dom::element el, unsigned int index) {
    Parts p;
    parts(el, Side::Nodes, p);
    giveValues(p, Side::Nodes, index);
  });
  each(Side::Edges, [&](dom::element el, unsigned int index) {
    Parts p;
    parts(el, Side::Edges, p);
    giveValues(p, Side::Edges, index);
  });
  giveAttributes(*root);
  // Comes after both value walks, as it reads the lists of present and default values that they
  // fill.
  recordPresence(*root);
  if (options.progress)
    options.progress(std::uint64_t(nodeCount_) + edgeCount_);
  return root;
}

} // namespace json

namespace {

/// Whether the forward walk reads a document in `dialect`: it knows
/// node-link's and d3's shapes, which a document found to be of another
/// dialect is not.
bool walksForward(JsonDialect dialect) {
  // Auto passes too: the dialect is then not known yet, and the forward walk gives up if it turns
  // out to be another.
  return kvr::fastPaths() && dialect != JsonDialect::Cytoscape && dialect != JsonDialect::Graphology;
}

} // namespace

std::unique_ptr<kvr::Graph> readJson(std::istream &in, const kvr::ReadOptions &options, JsonDialect dialect) {
  kvr::ReadBudget budget(options);
  // Kept until the end of the function, because either reader works on views into this text.
  const TextDocument document = readTextDocument(in, budget);
  if (walksForward(dialect)) {
    // The forward walk may have charged the budget before it gave up. Putting the copy back keeps
    // the document from being charged twice, and a fresh Reader starts without the first one's
    // columns and ids.
    const kvr::ReadBudget before = budget;
    if (std::unique_ptr<kvr::Graph> g = json::Reader(document.text(), budget, dialect).readOnDemand(options))
      return g;
    budget = before;
  }
  return json::Reader(document.text(), budget, dialect).read(options);
}

} // namespace kvrb
