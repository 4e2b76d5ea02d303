//===- GMLWriter.cpp - a host graph as a GML document ---------------------===//
//
// One pass over the root's nodes and then its edges, each value formatted
// straight from its typed property into one output buffer. Which elements
// get a key follows kvrb.presence; the view properties go out as the
// `graphics` list drawings write.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GML.h"

#include "GmlLexer.h"
#include "Multigraph.h"
#include "GmlNames.h"

#include "DataSet.h"
#include "Elements.h"
#include "FastPaths.h"
#include "PreOrder.h"
#include "Properties.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ViewProperties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace kvrb {
namespace {

using identity::Side;

// The buffer is tested against this only after a whole element, so it can grow past 1 MiB by the
// size of the last node or edge, and by whatever the head and graph attributes took.
constexpr std::size_t FLUSH_AT = 1 << 20;

// Tests ASCII ranges directly, so the locale plays no part and the bytes of a multi-byte UTF-8
// character are not letters. keyOf therefore turns such a character into one '_' per byte.
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// A name as a GML key: each character but letters, digits and '_' as '_',
/// and 'k' in front of one that starts with no letter (networkx reads keys
/// that start with one only).
std::string keyOf(std::string_view name) {
  // The result is never empty: "" becomes "k", "2nd-rank" becomes "k2nd_rank" and "_x" becomes
  // "k_x". Different names can end up alike, as "a-b" and "a_b" do, so callers must check for keys
  // already taken.
  std::string k;
  if (name.empty() || !letter(name[0]))
    k += 'k';
  for (char c : name) {
    const bool ok = letter(c) || (c >= '0' && c <= '9') || c == '_';
    k += ok ? c : '_';
  }
  return k;
}

/// A property name as the path of keys it goes out under: its parts between
/// dots, each as keyOf makes it.
std::vector<std::string> pathOf(std::string_view name) {
  // There is at least one part, and empty parts count: "a.b" gives a and b, while "a..b" gives a,
  // k and b, because keyOf makes "k" of the empty middle.
  std::vector<std::string> path;
  for (;;) {
    const std::size_t dot = name.find('.');
    path.push_back(keyOf(name.substr(0, dot)));
    if (dot == std::string_view::npos)
      return path;
    name.remove_prefix(dot + 1);
  }
}

// The dots make an unambiguous separator, since keyOf leaves none inside a part. plan() compares
// paths in this form.
std::string joined(const std::vector<std::string> &path) {
  std::string s;
  for (const std::string &p : path)
    s += (s.empty() ? "" : ".") + p;
  return s;
}

// NaN and the infinities are handled first because to_chars would spell them in its own way.
// Finite values get the shortest digits that read back as the same double.
void appendReal(std::string &out, double v) {
  if (std::isnan(v)) {
    out += "NAN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-INF" : "INF";
    return;
  }
  // The shortest form of a double takes at most 24 characters, so the error code of to_chars needs
  // no look.
  char buf[40];
  const char *end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string_view t(buf, static_cast<std::size_t>(end - buf));
  // GML's reals have a point: networkx reads 1e+20 as an integer and a key.
  const std::size_t e = t.find('e');
  // Three cases: "2.5" goes out as it is, "3" becomes "3.0", and "1e+20" is split at the 'e' to
  // become "1.0e+20".
  if (t.find('.') != std::string_view::npos) {
    out += t;
  } else if (e == std::string_view::npos) {
    out += t;
    out += ".0";
  } else {
    out += t.substr(0, e);
    out += ".0";
    out += t.substr(e);
  }
}

// The longest 64-bit value, the minimum with its sign, has 20 characters, so the buffer holds any
// input.
void appendInt(std::string &out, std::int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

/// Which elements of one side hold a value of a property, by host id.
std::vector<bool> holders(const kvr::PropertyInterface &p, Side side, const kvr::Graph &root) {
  // The presence record has three outcomes here: all elements hold a value, all but the listed
  // ones do, or those with a non-default value do along with the listed ones. The answer is a bit
  // per id so that writes() can ask it cheaply for each element.
  const identity::Presence pr = identity::presence(root, p.getName(), side);
  const unsigned int count = side == Side::Nodes ? root.nodeCount() : root.edgeCount();
  std::vector<unsigned int> ids;
  auto walk = [&](auto tag) {
    typedef decltype(tag) H;
    std::unique_ptr<kvr::Iterator<H>> it(kvr::Elements<H>::iterate(root));
    ids.reserve(count);
    while (it->hasNext())
      ids.push_back(it->next().id);
  };
  if (side == Side::Nodes)
    walk(kvr::node());
  else
    walk(kvr::edge());
  // Ids may have gaps, so the size comes from the highest id and not from the count: ids 0, 1 and
  // 7 need 8 bits. A side with no elements gets size 0, which also keeps max_element's end
  // iterator from being read.
  const unsigned int size = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
  const identity::Presence::Form form = pr.form;
  // Starts from "all hold" for every form but DefaultsListed, which starts from "none hold" and
  // adds. Bits in id gaps may be set too; they do no harm, as only ids of existing elements are
  // asked for.
  std::vector<bool> has(size, form != identity::Presence::Form::DefaultsListed);
  if (form == identity::Presence::Form::AllBut) {
    // A listed id past the highest one in the graph has no bit and is passed over, here and in the
    // loops below.
    for (unsigned int id : pr.listed)
      if (id < size)
        has[id] = false;
  } else if (form == identity::Presence::Form::DefaultsListed) {
    for (unsigned int id : pr.listed)
      if (id < size)
        has[id] = true;
    // A non-default value counts as held without being listed. An element whose value equals the
    // default is held only if the list names it.
    auto mark = [&](auto tag) {
      typedef decltype(tag) H;
      std::unique_ptr<kvr::Iterator<H>> it(kvr::Elements<H>::nonDefault(p));
      while (it->hasNext()) {
        const unsigned int id = it->next().id;
        if (id < size)
          has[id] = true;
      }
    };
    if (side == Side::Nodes)
      mark(kvr::node());
    else
      mark(kvr::edge());
  }
  return has;
}

/// One property as keys of an element: its path and how its values go out.
struct Leaf {
  // Not owned: the graph's properties must outlive the Writer.
  const kvr::PropertyInterface *property;
  kvr::PropertyKind kind;
  /// The view properties go out as graphics' own keys.
  enum class Form { Plain, Layout, Size, Color } form;
  std::string key; // the last part of the path
  // Index 0 is for nodes and 1 for edges, the same order as idHas_ and the side index in
  // element().
  std::vector<bool> has[2];
  // An id past the end of the bits counts as not held.
  bool holds(Side side, unsigned int id) const {
    const std::vector<bool> &h = has[side == Side::Nodes ? 0 : 1];
    return id < h.size() && h[id];
  }
};

/// A list of keys: leaves and lists, in the order their properties come.
struct Group {
  std::string key;
  std::vector<std::size_t> leaves;            // into Writer::leaves_
  std::vector<std::unique_ptr<Group>> groups; // nested lists
  // The index means different things: for a group it points into this group's own groups, for a
  // leaf straight into Writer::leaves_ and not into leaves above.
  std::vector<std::pair<bool, std::size_t>> order; // (is a group, index)
};

// Meant for one call of write(): plan() fills the tables below and appends to leaves_, and the
// element methods only read them. All output gathers in out_, which flush() hands to the stream.
// The graph must not change in between, since the tables are indexed by its ids.
class Writer {
public:
  Writer(std::ostream &os, const kvr::Graph &root) : os_(os), root_(root) {}
  void write();

private:
  void plan();
  void place(const std::vector<std::string> &path, std::size_t leaf);
  // Tests the stream after each chunk, so a failed write stops the work there instead of after the
  // whole graph has been formatted.
  void flush() {
    os_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
    if (!os_)
      throw WriteError("the document could not be written");
  }
  // Writes only the indentation, two spaces a level; the caller adds the key and the newline.
  void line(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }
  template <typename H> void element(H h, int depth);
  template <typename H> bool writes(const Leaf &l, H h) const;
  template <typename H> bool anyHeld(const Group &g, H h) const;
  template <typename H> void group(const Group &g, H h, int depth);
  template <typename H> void leaf(const Leaf &l, H h, int depth);
  void text(std::string_view s, const std::string &what);
  void attributes(const kvr::DataSet &ds, int depth, bool top);
  void attribute(const std::string &key, const kvr::DataType &d, int depth, const std::string &what);
  void id(kvr::node n);
  /// yEd's isGroup and gid, and the attributes of the node's group.
  void groupKeys(kvr::node n, int depth);

  std::ostream &os_;
  const kvr::Graph &root_;
  std::string out_;
  std::vector<Leaf> leaves_;
  // The element's own level. Its key stays empty and is not written, as element() supplies the
  // brackets.
  Group top_;
  const kvr::PropertyInterface *ids_ = nullptr;
  kvr::PropertyKind idKind_ = kvr::PropertyKind::String;
  std::vector<bool> idHas_[2];
  bool direct_ = false;        // the kvrb.id values are the GML ids
  std::string idsKey_;         // else the key holding them, "" for none
  std::vector<std::int64_t> gmlId_; // by host node id: the GML id written
  // Each node's GML id is its host id (its position, the ids dense): the
  // ends need no look-up in gmlId_, which misses the cache in a large graph.
  bool hostIds_ = false;
  bool multigraph_ = false;
  std::unique_ptr<GroupForest> forest_; // where there are subgraphs
  // Can be shorter than the highest node id, and is null for nodes that are no group, so look-ups
  // must test both.
  std::vector<const kvr::Graph *> holds_; // by node id: the group's subgraph of a node others name
  const Leaf *isGroup_ = nullptr;         // a property of that name
};

// Finds or makes a nested list for each part but the last, which the leaf already has as its key.
// Properties "a.b" and "a.c" thus share one list "a" holding b and c, placed where the first of
// them came.
void Writer::place(const std::vector<std::string> &path, std::size_t leaf) {
  Group *g = &top_;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Group *next = nullptr;
    for (auto &sub : g->groups)
      if (sub->key == path[i])
        next = sub.get();
    if (next == nullptr) {
      g->groups.push_back(std::make_unique<Group>());
      next = g->groups.back().get();
      next->key = path[i];
      g->order.emplace_back(true, g->groups.size() - 1);
    }
    g = next;
  }
  g->leaves.push_back(leaf);
  g->order.emplace_back(false, leaf);
}

// Settles the keys, the ids and the groups before write() appends anything, so what is refused
// here leaves the stream untouched. The order matters: the property loop fills paths, which the
// choice of idsKey_ reads, and direct_ must be settled before gmlId_ is compared with host ids.
void Writer::plan() {
  if (root_.numberOfSubGraphs() != 0) {
    // yEd's groups: a node with isGroup, its members naming it by gid.
    forest_ = std::make_unique<GroupForest>(root_);
    if (!forest_->fault().empty())
      throw WriteError("GML holds only groups of nodes, and " + forest_->fault());
    // Stays null if the property is not graph-valued, and then holds_ has only null entries and no
    // node gets its isGroup line from there.
    const auto *holder = dynamic_cast<const kvr::GraphProperty *>(root_.getLocalProperty(groups::HOLDER));
    kvr::walkPreOrder(root_, [&](const kvr::Graph &sg, std::size_t) {
      if (sg.isRoot())
        return;
      // A GML node appears once, with one set of keys, so values local to a subgraph have no
      // place. They are refused, not silently dropped.
      std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> props(sg.getLocalPropertyIterator());
      if (props->hasNext())
        throw WriteError("GML cannot hold the property \"" + props->next()->getName() + "\" of subgraph " +
                         std::to_string(sg.getId()));
    });
    std::unique_ptr<kvr::Iterator<kvr::node>> n(root_.getNodeIterator());
    while (n->hasNext()) {
      const kvr::node v = n->next();
      const kvr::node p = forest_->parent(v);
      // A node at the top level names no group. For the others it is the parent's entry that is
      // filled, so a parent with several members just gets the same value again.
      if (!p.isValid())
        continue;
      if (holds_.size() <= p.id)
        holds_.resize(p.id + 1, nullptr);
      holds_[p.id] = holder != nullptr ? holder->getNodeValue(p) : nullptr;
    }
  }
  ids_ = identity::idProperty(root_);
  // Holds each key path taken so far, beginning with the reserved id column so that no property
  // can claim it.
  std::set<std::string> paths = {gml::ID_COLUMN};
  std::vector<std::pair<std::vector<std::string>, std::size_t>> placed;
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(root_.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface *p = it->next();
    kvr::PropertyKind kind;
    // The id property is left out because element() writes it separately, as the GML id or under
    // idsKey_. Properties without a known kind are skipped.
    if (p == ids_ || !kvr::propertyKindOf(*p, kind))
      continue;
    const std::string &name = p->getName();
    // GraphML's own bookkeeping describes a GraphML document.
    if (name.rfind("graphml.", 0) == 0)
      continue;
    if (kind == kvr::PropertyKind::Graph)
      throw WriteError("GML cannot hold the graph-valued property \"" + name + "\"");
    Leaf l{p, kind, Leaf::Form::Plain, "", {}};
    std::vector<std::string> path;
    // Name and kind must both match for the graphics form. A property with a view name but another
    // kind goes out under its own path as a plain value.
    if (name == view::LAYOUT && kind == kvr::PropertyKind::Layout)
      l.form = Leaf::Form::Layout, path = {"graphics", "x"};
    else if (name == view::SIZE && kind == kvr::PropertyKind::Size)
      l.form = Leaf::Form::Size, path = {"graphics", "w"};
    else if (name == view::COLOR && kind == kvr::PropertyKind::Color)
      l.form = Leaf::Form::Color, path = {"graphics", "fill"};
    else
      path = pathOf(identity::userName(name));
    // A view property writes several keys but has one path, so the others are claimed here by
    // hand. Without them a user property named "graphics.y" would pass the test and the key would
    // appear twice in a node.
    std::vector<std::string> claimed = {joined(path)};
    if (l.form == Leaf::Form::Layout) {
      claimed = {"graphics.x", "graphics.y", "graphics.z"};
      // The bends' keys only where an edge has bends: a drawing whose
      // bends did not read as such keeps them as keys of those names.
      if (static_cast<const kvr::LayoutProperty *>(p)->numberOfNonDefaultValuatedEdges() != 0)
        claimed.insert(claimed.end(), {"graphics.Line.point.x", "graphics.Line.point.y", "graphics.Line.point.z"});
    }
    else if (l.form == Leaf::Form::Size)
      claimed = {"graphics.w", "graphics.h", "graphics.d"};
    for (const std::string &c : claimed)
      if (!paths.insert(c).second)
        throw WriteError("the property \"" + name + "\" would go out as the GML key " + c +
                         ", which another name takes");
    l.key = path.back();
    l.has[0] = holders(*p, Side::Nodes, root_);
    l.has[1] = holders(*p, Side::Edges, root_);
    // An edge's ends take these keys; on nodes they are any key.
    if (path.size() == 1 && (path[0] == "source" || path[0] == "target") &&
        std::find(l.has[1].begin(), l.has[1].end(), true) != l.has[1].end())
      throw WriteError("the property \"" + name + "\" would go out as the edges' key " + path[0] +
                       ", which their ends take");
    leaves_.push_back(std::move(l));
    placed.emplace_back(std::move(path), leaves_.size() - 1);
  }
  // Placed in the order the properties came, which becomes the order of keys in the output.
  for (auto &pl : placed)
    place(pl.first, pl.second);
  // Must wait until leaves_ is complete: a later push_back could move the leaves and leave this
  // pointer dangling.
  for (const Leaf &l : leaves_)
    if (l.property->getName() == "isGroup")
      isGroup_ = &l;

  // The GML ids: the elements' own where they are integers GML readers
  // take (32 bits, every node one, all different); else positions.
  const unsigned int highest = [&] {
    unsigned int h = 0;
    std::unique_ptr<kvr::Iterator<kvr::node>> n(root_.getNodeIterator());
    while (n->hasNext())
      h = std::max(h, n->next().id + 1);
    return h;
  }();
  gmlId_.assign(highest, 0);
  if (ids_ != nullptr) {
    kvr::propertyKindOf(*ids_, idKind_);
    idHas_[0] = holders(*ids_, Side::Nodes, root_);
    idHas_[1] = holders(*ids_, Side::Edges, root_);
  }
  // Only a first guess: the node loop below clears it at the first node whose id does not qualify.
  direct_ = ids_ != nullptr && (idKind_ == kvr::PropertyKind::Int || idKind_ == kvr::PropertyKind::Long);
  std::unordered_set<std::int64_t> seen;
  std::int64_t position = 0;
  std::unique_ptr<kvr::Iterator<kvr::node>> n(root_.getNodeIterator());
  while (n->hasNext()) {
    const kvr::node v = n->next();
    // Positions are stored even while direct_ holds, because a later node may still end it. With
    // ids 10, 20, 10 the third fails, and the positions 0, 1, 2 are already in place.
    gmlId_[v.id] = position++;
    if (!direct_)
      continue;
    std::int64_t value = 0;
    if (idKind_ == kvr::PropertyKind::Int)
      value = static_cast<const kvr::IntegerProperty *>(ids_)->getNodeValue(v);
    else
      value = static_cast<const kvr::LongProperty *>(ids_)->getNodeValue(v);
    // Once false it stays false, as the test above then skips the rest. The insert fails on a
    // value seen before, which is how duplicates are found.
    direct_ = v.id < idHas_[0].size() && idHas_[0][v.id] && value >= std::numeric_limits<int>::min() &&
              value <= std::numeric_limits<int>::max() && seen.insert(value).second;
  }
  // A second pass, since the own ids may replace the positions only after the last node has
  // qualified; otherwise both kinds could mix and collide.
  if (direct_) {
    std::unique_ptr<kvr::Iterator<kvr::node>> m(root_.getNodeIterator());
    while (m->hasNext()) {
      const kvr::node v = m->next();
      gmlId_[v.id] = idKind_ == kvr::PropertyKind::Int
                         ? static_cast<const kvr::IntegerProperty *>(ids_)->getNodeValue(v)
                         : static_cast<const kvr::LongProperty *>(ids_)->getNodeValue(v);
    }
  }
  hostIds_ = kvr::fastPaths();
  // Compares slot by slot and stops at the first difference. Host ids 0, 1 and 3 get positions 0,
  // 1 and 2, while the unused slot 2 keeps its 0, so the shortcut is off.
  for (std::size_t i = 0; hostIds_ && i < gmlId_.size(); ++i)
    hostIds_ = gmlId_[i] == static_cast<std::int64_t>(i);
  // Ids that cannot be GML ids still go out as values, under the first key no property claims. If
  // label, name and kvrb_id are all taken, the count goes on from kvrb_id2 until one is free.
  if (!direct_ && ids_ != nullptr) {
    for (const char *k : {"label", "name", "kvrb_id"})
      if (paths.count(k) == 0) {
        idsKey_ = k;
        break;
      }
    for (int i = 2; idsKey_.empty(); ++i)
      if (paths.count("kvrb_id" + std::to_string(i)) == 0)
        idsKey_ = "kvrb_id" + std::to_string(i);
  }

  // networkx refuses parallel edges unless the graph says multigraph.
  int flag = 0;
  // Only whether the graph has the attribute counts; its value is not used. The edge ends are
  // gathered just for graphs that lack it.
  if (!root_.getAttributes().get("multigraph", flag)) {
    std::vector<std::pair<kvr::node, kvr::node>> ends;
    ends.reserve(root_.edgeCount());
    std::unique_ptr<kvr::Iterator<kvr::edge>> e(root_.getEdgeIterator());
    while (e->hasNext())
      ends.push_back(root_.getEdgeEnds(e->next()));
    multigraph_ = gml::parallelEdges(ends, identity::undirected(root_));
  }
}

void Writer::text(std::string_view s, const std::string &what) {
  std::size_t bad = 0;
  // Checked before the opening quote is added. The text given as what serves only to name the
  // value in the error.
  if (!gml::isUtf8(s, bad))
    throw WriteError(what + " is not UTF-8 text");
  out_ += '"';
  gml::appendEscaped(out_, s);
  out_ += '"';
}

// Writes one value under a key, calling itself for list items and, through attributes(), for
// nested sets. A list is the same key repeated, one line per item.
void Writer::attribute(const std::string &key, const kvr::DataType &d, int depth, const std::string &what) {
  const kvr::AttributeKind kind = kvr::attributeKind(d);
  if (kind == kvr::AttributeKind::Set) {
    const kvr::DataSet &ds = *static_cast<const kvr::DataSet *>(d.value);
    if (identity::isList(ds)) {
      const std::vector<const kvr::DataType *> items = identity::listItems(ds);
      // Repetition alone cannot show a list of one item, or of none. The marker line comes first
      // then: an empty list is the marker alone, a list holding 5 is the marker and then 5, and
      // one holding 5 and 6 needs no marker.
      if (items.size() < 2) {
        line(depth);
        out_ += key + " \"" + gml::LIST_START + "\"\n";
      }
      for (const kvr::DataType *item : items) {
        // Repeating the key would run the inner list's items together with the outer ones, so this
        // is refused. An item that is a set but no list is fine and gets its own brackets.
        if (kvr::attributeKind(*item) == kvr::AttributeKind::Set &&
            identity::isList(*static_cast<const kvr::DataSet *>(item->value)))
          throw WriteError("GML cannot hold " + what + ", a list holding a list");
        attribute(key, *item, depth, what);
      }
      return;
    }
    line(depth);
    out_ += key + " [\n";
    // Passes false for top because the keys reserved in a graph's list have no special meaning
    // inside a nested one.
    attributes(ds, depth + 1, false);
    line(depth);
    out_ += "]\n";
    return;
  }
  line(depth);
  out_ += key;
  out_ += ' ';
  switch (kind) {
  case kvr::AttributeKind::Bool:
    out_ += *static_cast<const bool *>(d.value) ? '1' : '0';
    break;
  case kvr::AttributeKind::Int:
    appendInt(out_, *static_cast<const int *>(d.value));
    break;
  case kvr::AttributeKind::UnsignedInt:
    appendInt(out_, *static_cast<const unsigned int *>(d.value));
    break;
  case kvr::AttributeKind::Long:
    appendInt(out_, *static_cast<const long *>(d.value));
    break;
  case kvr::AttributeKind::Double:
    appendReal(out_, *static_cast<const double *>(d.value));
    break;
  case kvr::AttributeKind::Float:
    // Widened to double first, so the digits are those of the double: 0.1f goes out as
    // 0.10000000149011612.
    appendReal(out_, *static_cast<const float *>(d.value));
    break;
  case kvr::AttributeKind::String:
    text(*static_cast<const std::string *>(d.value), what);
    break;
  default:
    throw WriteError(std::string("GML cannot hold ") + what + ", a value of type " +
                     kvr::attributeKindName(kind));
  }
  out_ += '\n';
}

// Writes the entries of one set as keys that differ from each other. With top set, the graph's
// special names are translated, skipped or renamed; write() uses it for the root and groupKeys()
// for a group's subgraph.
void Writer::attributes(const kvr::DataSet &ds, int depth, bool top) {
  std::set<std::string> keys;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  while (it->hasNext()) {
    const auto entry = it->next();
    const std::string &name = entry.first;
    std::string key;
    if (top) {
      if (name == identity::EDGEDEFAULT) {
        std::string v;
        // "undirected" gives 0 and any other non-empty text gives 1. An empty or non-string value
        // writes nothing.
        if (ds.get(name, v) && !v.empty()) {
          line(depth);
          out_ += v == "undirected" ? "directed 0\n" : "directed 1\n";
        }
        continue;
      }
      if (name == identity::ID) {
        // The head is skipped because write() has already put it in front of the graph's list.
        key = "id";
      } else if (name == gml::HEAD || identity::conventionAttribute(name) || name.rfind("graphml.", 0) == 0) {
        continue;
      }
    }
    // Still empty means that no special case chose a key; keyOf itself never returns an empty one.
    if (key.empty())
      key = keyOf(identity::userName(name));
    // These keys already have a role in the graph's list, so an attribute named "node" goes out as
    // k_node. This comes before the duplicate test, so a second attribute that is really named
    // "k_node" is still caught.
    if (top && (key == "directed" || key == "node" || key == "edge" || key == gml::IDS_KEY))
      key = "k_" + key;
    if (!keys.insert(key).second)
      throw WriteError("the graph attribute \"" + name + "\" would go out as the GML key " + key +
                       ", which another name takes");
    attribute(key, *entry.second, depth, "the graph attribute \"" + name + "\"");
  }
}

// The one test for whether a leaf goes out, shared by anyHeld() and group(), so a list is opened
// just when something will stand in it.
template <typename H> bool Writer::writes(const Leaf &l, H h) const {
  const Side side = std::is_same<H, kvr::node>::value ? Side::Nodes : Side::Edges;
  if (!l.holds(side, h.id))
    return false;
  // An edge without bends has no Line to write.
  if constexpr (std::is_same<H, kvr::edge>::value)
    if (l.form == Leaf::Form::Layout)
      return !static_cast<const kvr::LayoutProperty *>(l.property)->getEdgeValue(h).empty();
  return true;
}

// Looks through nested lists as well and stops at the first value found. Without it an element
// holding nothing of a group would get empty brackets.
template <typename H> bool Writer::anyHeld(const Group &g, H h) const {
  for (std::size_t l : g.leaves)
    if (writes(leaves_[l], h))
      return true;
  for (const auto &sub : g.groups)
    if (anyHeld(*sub, h))
      return true;
  return false;
}

// Follows order, so leaves and nested lists stay mixed as their properties came. The brackets of g
// itself are the caller's work, which lets element() pass top_.
template <typename H> void Writer::group(const Group &g, H h, int depth) {
  for (const auto &o : g.order) {
    if (o.first) {
      const Group &sub = *g.groups[o.second];
      if (!anyHeld(sub, h))
        continue;
      line(depth);
      out_ += sub.key + " [\n";
      group(sub, h, depth + 1);
      line(depth);
      out_ += "]\n";
    } else if (writes(leaves_[o.second], h)) {
      leaf(leaves_[o.second], h, depth);
    }
  }
}

// Expects writes() to have said yes for this element. Layout and size write several fixed keys;
// the other forms use the leaf's key through scalar.
template <typename H> void Writer::leaf(const Leaf &l, H h, int depth) {
  constexpr bool isNode = std::is_same<H, kvr::node>::value;
  const kvr::PropertyInterface &p = *l.property;
  auto scalar = [&](auto &&append) {
    line(depth);
    out_ += l.key;
    out_ += ' ';
    append();
    out_ += '\n';
  };
  auto what = [&] { return std::string("the value of \"") + p.getName() + "\" of " + kvr::Elements<H>::name + " " +
                           std::to_string(h.id); };
  switch (l.form) {
  case Leaf::Form::Layout: {
    const auto &lp = static_cast<const kvr::LayoutProperty &>(p);
    if constexpr (isNode) {
      const kvr::Coord &c = lp.getNodeValue(h);
      line(depth), out_ += "x ", appendReal(out_, c.x), out_ += '\n';
      line(depth), out_ += "y ", appendReal(out_, c.y), out_ += '\n';
      // A z of 0 is left out, so flat drawings get only x and y.
      if (c.z != 0)
        line(depth), out_ += "z ", appendReal(out_, c.z), out_ += '\n';
    } else {
      const std::vector<kvr::Coord> &bends = lp.getEdgeValue(h);
      if (bends.empty())
        return;
      // z on every point or on none, so that each point gets its own back.
      const bool z = std::any_of(bends.begin(), bends.end(), [](const kvr::Coord &c) { return c.z != 0; });
      line(depth), out_ += "Line [\n";
      for (const kvr::Coord &c : bends) {
        line(depth + 1), out_ += "point [\n";
        line(depth + 2), out_ += "x ", appendReal(out_, c.x), out_ += '\n';
        line(depth + 2), out_ += "y ", appendReal(out_, c.y), out_ += '\n';
        if (z)
          line(depth + 2), out_ += "z ", appendReal(out_, c.z), out_ += '\n';
        line(depth + 1), out_ += "]\n";
      }
      line(depth), out_ += "]\n";
    }
    return;
  }
  case Leaf::Form::Size: {
    const kvr::Size &s = kvr::Elements<H>::value(static_cast<const kvr::SizeProperty &>(p), h);
    line(depth), out_ += "w ", appendReal(out_, s.x), out_ += '\n';
    line(depth), out_ += "h ", appendReal(out_, s.y), out_ += '\n';
    // The depth is written only where it differs from 1.
    if (s.z != 1)
      line(depth), out_ += "d ", appendReal(out_, s.z), out_ += '\n';
    return;
  }
  case Leaf::Form::Color: {
    const kvr::Color &c = kvr::Elements<H>::value(static_cast<const kvr::ColorProperty &>(p), h);
    static const char HEX[] = "0123456789ABCDEF";
    std::string t = "#";
    // Each channel gives its high and then its low four bits as a digit: 255, 128, 0 becomes
    // #FF8000. Alpha follows only if not 255, so the same colour with alpha 128 is #FF800080.
    for (std::uint8_t ch : {c.r, c.g, c.b})
      t += HEX[ch >> 4], t += HEX[ch & 15];
    if (c.a != 255)
      t += HEX[c.a >> 4], t += HEX[c.a & 15];
    scalar([&] { out_ += '"' + t + '"'; });
    return;
  }
  case Leaf::Form::Plain:
    break;
  }
  switch (l.kind) {
  case kvr::PropertyKind::Bool:
    scalar([&] { out_ += kvr::Elements<H>::value(static_cast<const kvr::BooleanProperty &>(p), h) ? '1' : '0'; });
    break;
  case kvr::PropertyKind::Int:
    scalar([&] { appendInt(out_, kvr::Elements<H>::value(static_cast<const kvr::IntegerProperty &>(p), h)); });
    break;
  case kvr::PropertyKind::Long:
    scalar([&] { appendInt(out_, kvr::Elements<H>::value(static_cast<const kvr::LongProperty &>(p), h)); });
    break;
  case kvr::PropertyKind::Double:
    scalar([&] { appendReal(out_, kvr::Elements<H>::value(static_cast<const kvr::DoubleProperty &>(p), h)); });
    break;
  case kvr::PropertyKind::String:
    scalar([&] { text(kvr::Elements<H>::value(static_cast<const kvr::StringProperty &>(p), h), what()); });
    break;
  case kvr::PropertyKind::DoubleVector:
  case kvr::PropertyKind::StringVector: {
    const bool numbers = l.kind == kvr::PropertyKind::DoubleVector;
    const std::size_t n =
        numbers ? kvr::Elements<H>::value(static_cast<const kvr::DoubleVectorProperty &>(p), h).size()
                : kvr::Elements<H>::value(static_cast<const kvr::StringVectorProperty &>(p), h).size();
    // The same scheme as for list attributes: below two items a marker line comes first, and then
    // the loop writes one line per item, none for an empty vector.
    if (n < 2)
      scalar([&] { out_ += std::string("\"") + gml::LIST_START + "\""; });
    for (std::size_t i = 0; i < n; ++i)
      scalar([&] {
        if (numbers)
          appendReal(out_, kvr::Elements<H>::value(static_cast<const kvr::DoubleVectorProperty &>(p), h)[i]);
        else
          text(kvr::Elements<H>::value(static_cast<const kvr::StringVectorProperty &>(p), h)[i], what());
      });
    break;
  }
  default:
    // Colours, layouts and sizes other than the view's: their text form.
    scalar([&] { text(kvr::Elements<H>::stringValue(p, h), what()); });
    break;
  }
}

// Nodes, edge ends and gid all go through here, so the references agree with the ids whichever
// numbering plan() chose.
void Writer::id(kvr::node n) { appendInt(out_, hostIds_ ? static_cast<std::int64_t>(n.id) : gmlId_[n.id]); }

// Needs forest_, which exists only where there are subgraphs; element() tests for it.
void Writer::groupKeys(kvr::node n, int depth) {
  const kvr::Graph *sg = n.id < holds_.size() ? holds_[n.id] : nullptr;
  // If a property named isGroup has a value for this node, group() has already written that key,
  // and a second one would repeat it.
  if (sg != nullptr && (isGroup_ == nullptr || !isGroup_->holds(Side::Nodes, n.id)))
    line(depth), out_ += "isGroup 1\n";
  const kvr::node parent = forest_->parent(n);
  if (parent.isValid())
    line(depth), out_ += "gid ", id(parent), out_ += '\n';
  // The subgraph's attributes go into a list of their own, where they cannot clash with the node's
  // keys.
  if (sg != nullptr && !sg->getAttributes().empty()) {
    line(depth);
    out_ += std::string(gml::GROUP_ATTRIBUTES) + " [\n";
    attributes(sg->getAttributes(), depth + 1, true);
    line(depth);
    out_ += "]\n";
  }
}

template <typename H> void Writer::element(H h, int depth) {
  constexpr bool isNode = std::is_same<H, kvr::node>::value;
  const std::size_t side = isNode ? 0 : 1;
  line(depth);
  out_ += isNode ? "node [\n" : "edge [\n";
  if constexpr (isNode) {
    line(depth + 1), out_ += "id ", id(h), out_ += '\n';
  } else {
    const auto &ends = root_.getEdgeEnds(h);
    line(depth + 1), out_ += "source ", id(ends.first), out_ += '\n';
    line(depth + 1), out_ += "target ", id(ends.second), out_ += '\n';
  }
  // Elements without a value of the id property get no line for it, so a default is not mistaken
  // for an id.
  const bool ownId = ids_ != nullptr && h.id < idHas_[side].size() && idHas_[side][h.id];
  // With direct_ a node's id is already out as its GML id. Edges have no such line, so theirs goes
  // out here as "id"; when direct_ is off, both sides use idsKey_.
  if (ownId && (!isNode || !direct_)) {
    line(depth + 1);
    out_ += direct_ ? std::string("id") : idsKey_;
    out_ += ' ';
    if (idKind_ == kvr::PropertyKind::Int)
      appendInt(out_, kvr::Elements<H>::value(*static_cast<const kvr::IntegerProperty *>(ids_), h));
    else if (idKind_ == kvr::PropertyKind::Long)
      appendInt(out_, kvr::Elements<H>::value(*static_cast<const kvr::LongProperty *>(ids_), h));
    else
      text(kvr::Elements<H>::stringValue(*ids_, h), std::string("the id of ") + kvr::Elements<H>::name + " " +
                                                        std::to_string(h.id));
    out_ += '\n';
  }
  group(top_, h, depth + 1);
  if constexpr (isNode)
    if (forest_ != nullptr)
      groupKeys(h, depth + 1);
  line(depth);
  out_ += "]\n";
  // Done between elements, which bounds the memory used however large the graph is.
  if (out_.size() >= FLUSH_AT)
    flush();
}

// plan() must come first, as everything after it reads its tables. The head goes out ahead of the
// graph's list, then the flags and attributes, then nodes before the edges that refer to them.
void Writer::write() {
  plan();
  kvr::DataSet head;
  if (root_.getAttributes().get(gml::HEAD, head))
    attributes(head, 0, false);
  out_ += "graph [\n";
  std::string edgeDefault;
  // Written here only where the graph has no edge default, since attributes() can write a directed
  // line itself.
  if (!identity::edgeDefault(root_, edgeDefault))
    out_ += "  directed 1\n";
  // Tells a reader which key of the elements holds their original ids, since the GML ids are then
  // just positions.
  if (!idsKey_.empty())
    out_ += std::string("  ") + gml::IDS_KEY + " \"" + idsKey_ + "\"\n";
  if (multigraph_)
    out_ += "  multigraph 1\n";
  attributes(root_.getAttributes(), 1, true);
  {
    std::unique_ptr<kvr::Iterator<kvr::node>> it(root_.getNodeIterator());
    while (it->hasNext())
      element(it->next(), 1);
  }
  {
    std::unique_ptr<kvr::Iterator<kvr::edge>> it(root_.getEdgeIterator());
    while (it->hasNext())
      element(it->next(), 1);
  }
  out_ += "]\n";
  flush();
  // A buffered stream may not notice a failure until its own flush, hence the second test after
  // the one in flush().
  os_.flush();
  if (!os_)
    throw WriteError("the document could not be written");
}

} // namespace

// Writes the whole root graph, even when g is one of its subgraphs.
void writeGML(std::ostream &os, const kvr::Graph &g) {
  Writer w(os, *g.getRootGraph());
  w.write();
}

} // namespace kvrb
