//===- GexfReader.cpp - a GEXF document into a host hierarchy -------------===//
//
// One pass over the document's events (the shared XML reader) with a stack
// of the elements open. Nodes and edges go to the root as they come, their
// values straight into typed properties; which elements had a value is noted
// per property and recorded as presence at the end, when the groups that
// nodes named also become subgraphs (ParentForest).
//
//===----------------------------------------------------------------------===//
#include "kvrb/Gexf.h"

#include "Names.h"
#include "XmlParser.h"

#include "FastPaths.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ValueText.h"
#include "kvrb/ViewProperties.h"

#include <cmath>
#include <type_traits>
#include <map>
#include <unordered_map>

namespace kvrb {
namespace gexf {
namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyKind;
using identity::Side;

// The context an open element gives to its children; open_ is a stack of these. Nodes stands for a
// nodes element under graph as well as under node. Document has two uses in startElement(): it is
// the place outside the root element, and it is the value that says no transition matched, which
// leads to a refusal.
enum class El {
  Document,
  Gexf,
  Meta,
  MetaText, // creator, description, keywords
  Graph,
  Attributes,
  Attribute,
  Default,
  Options,
  Nodes,
  Node,
  Edges,
  Edge,
  AttValues,
  AttValue,
  Parents,
  Parent,
  Viz,
};

/// A property the document gives values of, with the elements of each side
/// whose value equals the default: the rest of those at the default had none.
struct Column {
  // Not owned: the root graph holds the property. Its class has to match `kind`, since set() casts
  // to the class without a check.
  kvr::PropertyInterface *property = nullptr;
  PropertyKind kind = PropertyKind::String;
  bool sides[2] = {false, false}; // nodes, edges: values of that side come from the document
  std::vector<unsigned int> atDefault[2];
};

/// A declared attribute.
struct Attribute {
  std::string id, title, type, defaultText, options;
  bool hasDefault = false, hasOptions = false;
  Side side = Side::Nodes;
  PropertyKind kind = PropertyKind::String;
  kvr::PropertyKind hostKind = PropertyKind::String; // kvrb:type, else kind
  // Null until endAttribute() has found or made the column. An attvalue can reach the declaration
  // only through attributeIndex_, which is filled after this pointer.
  Column *column = nullptr;
};

/// Events between a start tag's ahead() and its startElement(): about 16
/// edges of the usual <edge/> on a line each (start, end, line break).
constexpr std::size_t AHEAD_EVENTS = 48;

class Reader final : public XmlHandler {
public:
  // Members are initialised in the order of their declaration, so xml_ receives *this before
  // open_, ids_, columns_ and the others below it exist. No handler may therefore run before this
  // constructor is done; events start with xml_.run().
  Reader(std::istream &in, const kvr::ReadOptions &options)
      : options_(options), budget_(options), root_(kvr::newGraph()), xml_(in, *this, kvr::fastPaths() ? options.stretchBytes : 0) {
    xml_.lookAhead(AHEAD_EVENTS);
  }
  std::unique_ptr<Graph> run();

  void startElement(const XmlElement &e) override;
  void endElement() override;
  void characters(std::string_view text, bool cdata) override;
  void ahead(const XmlAhead &a) override;

private:
  // The parser's current position in the document, which the messages of refuse() and the parent
  // names noted in forest_ carry.
  kvr::Where here() const {
    const XmlPos p = xml_.position();
    return kvr::Where::atLine(p.line, p.column);
  }
  [[noreturn]] void refuse(const std::string &message) const { throw kvr::FormatError(here(), message); }
  // Takes `n` units from the read budget, or refuses at the current position, naming `what`.
  // Callers charge before they make the node, edge, property or value, so that a refusal comes
  // before the allocation.
  void charge(std::uint64_t n, const char *what) {
    if (!budget_.take(n))
      refuse(budget_.refusal(what, n));
  }
  /// Whether `e` is GEXF's element `local` (in the document's namespace).
  bool gexf(const XmlElement &e) const { return e.ns == ns_; }
  bool viz(const XmlElement &e);

  void startRoot(const XmlElement &e);
  void startGraph(const XmlElement &e);
  void startAttributes(const XmlElement &e);
  void startAttribute(const XmlElement &e);
  void endAttribute();
  void startNode(const XmlElement &e);
  void startEdge(const XmlElement &e);
  void startAttValue(const XmlElement &e);
  void startViz(const XmlElement &e);
  /// An attribute of <node> or <edge> beside the mapped ones: a string
  /// property "gexf." + name.
  void extra(const XmlAttribute &a, Side side, unsigned int id);

  /// The column of the root property `name` of kind `kind` for `side`;
  /// made on first use.
  Column &column(const std::string &name, PropertyKind kind, Side side);
  /// The same for one of our names, a constant: remembered by its address,
  /// since nearly every element sets one.
  Column &column(const char *name, PropertyKind kind, Side side);
  /// The host name for an attribute titled `title` of `side` and kind `k`:
  /// the title (user: in front of one of our names), else with @node or
  /// @edge where the name holds another kind or that side already.
  std::string attributeName(const std::string &title, Side side, PropertyKind k);
  /// Sets element `id` of `side` of the column's property from `text`
  /// read as `kind`; false when it does not read so.
  bool setText(Column &c, Side side, unsigned int id, std::string_view text, PropertyKind kind);
  template <typename P, typename V> void set(Column &c, Side side, unsigned int id, const V &v);
  /// `text` as a number; refused naming what() where it is none.
  template <typename What> double number(std::string_view text, const What &what) const;
  void finish();

  const kvr::ReadOptions &options_;
  kvr::ReadBudget budget_;
  std::unique_ptr<Graph> root_;
  XmlParser xml_;
  std::vector<El> open_;
  std::string ns_;        // the document's namespace
  // Cached by viz() for the comparison that settles nearly each later viz element.
  std::string vizNs_;     // the last viz namespace met
  const Version *version_ = nullptr;
  std::string text_;      // of the element collecting it
  bool collecting_ = false;
  std::string metaName_;  // MetaText: the root attribute it becomes

  NodeIds ids_;
  std::vector<node> nodeStack_; // the nodes open, nested
  node node_;                   // the node or edge open, for attvalues and viz
  edge edge_;
  Side side_ = Side::Nodes;
  ParentForest forest_;
  // Which ways of giving parents were met: pid_ by an attribute on a node, nested_ by a nodes
  // element inside a node. finish() records the pid form only where the first is set and the
  // second is not.
  bool pid_ = false, nested_ = false;

  // Attribute::column, Known::column and weight_ point at the values in this map, so it has to be
  // a container that keeps its elements in place when others are added, as std::map does.
  std::map<std::string, Column> columns_; // by host name
  struct Known {
    const char *name;
    Side side;
    Column *column; // in columns_
  };
  std::vector<Known> known_; // column(const char *) so far
  Column *weight_ = nullptr; // the edges' weight, once one came
  // finish() goes through the columns in this order and not in the map's alphabetical one.
  std::vector<std::string> columnOrder_;  // made in this order
  std::vector<Attribute> attributes_;
  // Holds positions in attributes_ and not pointers, because that vector moves its elements when
  // it grows. With one index per side, the same id may be declared once for nodes and once for
  // edges.
  std::unordered_map<std::string, std::size_t> attributeIndex_[2]; // by id, per side
  Side attributesSide_ = Side::Nodes;
  // Null until the first node. Ids are kept outside columns_, so they bypass set() and its note of
  // values at the default; finish() records the presence of edge ids separately.
  kvr::StringProperty *idProperty_ = nullptr;
  // Set by finish() at the root's end tag; run() takes it as the proof that there was a root
  // element.
  bool finished_ = false;
};

// Accepts the namespace of any known GEXF version followed by /viz, which need not be the version
// of the document itself. The last one accepted is remembered, so the version lookup is repeated
// only when another namespace turns up.
bool Reader::viz(const XmlElement &e) {
  const std::string_view ns = e.ns;
  if (ns == ns_ || ns.empty())
    return false; // GEXF's own: no version's namespace ends in /viz
  if (ns == vizNs_)
    return true;
  // The length test leaves at least one character in front of the suffix before the front part is
  // looked up as a version's namespace.
  const bool is = ns.size() > 4 && ns.substr(ns.size() - 4) == "/viz" && versionOfNs(ns.substr(0, ns.size() - 4)) != nullptr;
  if (is)
    vizNs_ = std::string(ns);
  return is;
}

// `what` is a callable and not a string, so the text for the message is put together only when the
// number does not parse.
template <typename What> double Reader::number(std::string_view text, const What &what) const {
  double v = 0;
  if (!valuetext::parseDouble(text, v))
    refuse(what() + " \"" + std::string(text) + "\" is no number");
  return v;
}

// `kind` counts only when the column is made. A later call for the same name gets the existing
// column whatever kind it passes, so the caller has to know that the kinds agree; for declared
// attributes attributeName() picks a name for which they do.
Column &Reader::column(const std::string &name, PropertyKind kind, Side side) {
  auto found = columns_.find(name);
  if (found == columns_.end()) {
    charge(1, "a property");
    Column c;
    c.kind = kind;
    c.property = root_->addLocalProperty(name, kvr::propertyType(kind).name);
    found = columns_.emplace(name, std::move(c)).first;
    columnOrder_.push_back(name);
  }
  // Marks the side as given by the document. attributeName() reads the mark to keep two attributes
  // of one side apart, finish() to decide whether the defaults noted are recorded.
  found->second.sides[side == Side::Edges] = true;
  return found->second;
}

// Names are compared by address, so `name` must be a constant that outlives the reader. Equal text
// at two addresses would only make two entries for the same column, since the lookup behind it
// goes by the text.
Column &Reader::column(const char *name, PropertyKind kind, Side side) {
  for (const Known &k : known_)
    if (k.name == name && k.side == side)
      return *k.column;
  Column &c = column(std::string(name), kind, side);
  known_.push_back({name, side, &c});
  return c;
}

// A node attribute and an edge attribute of the same title and kind share one property, each
// filling its own side. With a node attribute "score" of kind Double in place, an edge "score" of
// kind Double gets "score" too, while one of kind String gets "score@edge", and "score@edge2" if
// that is taken. The loop ends because columns_ holds finitely many names.
std::string Reader::attributeName(const std::string &title, Side side, PropertyKind k) {
  const std::string name = identity::hostName(title);
  auto fits = [&](const std::string &n) {
    auto c = columns_.find(n);
    return c == columns_.end() || (c->second.kind == k && !c->second.sides[side == Side::Edges]);
  };
  if (fits(name))
    return name;
  const std::string marked = name + (side == Side::Nodes ? "@node" : "@edge");
  for (unsigned int i = 1;; ++i) {
    const std::string n = i == 1 ? marked : marked + std::to_string(i);
    if (fits(n))
      return n;
  }
}

// Stores the value, then reads it back and compares that with the default, so what counts is the
// value as the property holds it. An element at the default is noted by id; without the note it
// could not be told later from an element that had no value.
template <typename P, typename V> void Reader::set(Column &c, Side side, unsigned int id, const V &v) {
  charge(1, "a value");
  P &p = static_cast<P &>(*c.property);
  if (side == Side::Nodes) {
    p.setNodeValue(node(id), v);
    if (p.getNodeValue(node(id)) == p.getNodeDefaultValue())
      c.atDefault[0].push_back(id);
  } else if constexpr (std::is_convertible_v<const V &, typename P::EdgeValue>) {
    p.setEdgeValue(edge(id), v);
    if (p.getEdgeValue(edge(id)) == p.getEdgeDefaultValue())
      c.atDefault[1].push_back(id);
  } else {
    // The constexpr test keeps setEdgeValue() from being compiled for property classes whose edge
    // values cannot be made from V. For those classes only node values may be passed.
    assert(false && "a value of the edge side's type");
  }
}

// Two ways to read a value: a kind GEXF has no type for goes through the property's own string
// form, the others through parseValue() into a typed set(). Both charge one value and note
// elements at the default.
bool Reader::setText(Column &c, Side side, unsigned int id, std::string_view text, PropertyKind kind) {
  if (typeOfKind(kind) == nullptr) {
    // A host type our writer gave as a string: its text form.
    charge(1, "a value");
    kvr::PropertyInterface &p = *c.property;
    const std::string s(text);
    if (side == Side::Nodes ? !p.setNodeStringValue(node(id), s) : !p.setEdgeStringValue(edge(id), s))
      return false;
    // Compared as text, because this path does not know the property's value type.
    if (side == Side::Nodes ? p.getNodeStringValue(node(id)) == p.getNodeDefaultStringValue()
                            : p.getEdgeStringValue(edge(id)) == p.getEdgeDefaultStringValue())
      c.atDefault[side == Side::Edges].push_back(id);
    return true;
  }
  // `tag` serves only to carry the property class in its type; the pointer itself is not followed.
  return parseValue(kind, text, [&](auto *tag, const auto &v) {
    set<std::remove_pointer_t<decltype(tag)>>(c, side, id, v);
  });
}

// ==== Elements ===============================================================

void Reader::startElement(const XmlElement &e) {
  budget_.read(xml_.offset());
  // The context of the parent, since the new element is pushed only at the end. Which elements are
  // accepted depends on this and the local name.
  const El at = open_.empty() ? El::Document : open_.back();
  const std::string_view local = e.local;
  auto unexpected = [&]() { refuse("the element <" + std::string(e.qname) + "> is not supported here"); };
  if (at == El::Document) {
    startRoot(e);
    open_.push_back(El::Gexf);
    return;
  }
  // Tested before GEXF's own namespace, which a viz element does not have. These elements are
  // accepted directly below a node or an edge only; a viz element inside another one is refused as
  // well.
  if (viz(e)) {
    if (at != El::Node && at != El::Edge)
      unexpected();
    startViz(e);
    open_.push_back(El::Viz);
    return;
  }
  if (!gexf(e))
    unexpected();
  // Checked ahead of the contexts, so that these elements get the message about dynamic graphs
  // wherever they stand below the root, and not the general one.
  if (local == "spells" || local == "spell" || local == "slices" || local == "slice")
    refuse("dynamic graphs are not supported: <" + std::string(local) + "> gives times of an element");
  // A branch that accepts the element has to set `next`; what is left at Document is refused after
  // the switch. Contexts without a case, such as MetaText, AttValue and Viz, therefore take no
  // child elements of GEXF.
  El next = El::Document;
  switch (at) {
  case El::Gexf:
    if (local == "meta") {
      if (const std::string_view *d = e.find(META_DATE))
        root_->setAttribute(META_DATE, std::string(*d));
      next = El::Meta;
    } else if (local == "graph") {
      startGraph(e);
      next = El::Graph;
    }
    break;
  case El::Meta:
    for (const char *m : metaElements())
      if (local == m) {
        metaName_ = m;
        // text_ serves meta texts, defaults and options alike, hence the clearing at each start.
        // One buffer is enough, as none of these elements accepts a child.
        text_.clear();
        collecting_ = true;
        next = El::MetaText;
      }
    break;
  case El::Graph:
    if (local == "attributes") {
      startAttributes(e);
      next = El::Attributes;
    } else if (local == "nodes") {
      next = El::Nodes;
    } else if (local == "edges") {
      next = El::Edges;
    }
    break;
  case El::Attributes:
    if (local == "attribute") {
      startAttribute(e);
      next = El::Attribute;
    }
    break;
  case El::Attribute:
    if (local == "default" || local == "options") {
      text_.clear();
      collecting_ = true;
      next = local == "default" ? El::Default : El::Options;
    }
    break;
  case El::Nodes:
    if (local == "node") {
      startNode(e);
      next = El::Node;
    }
    break;
  case El::Node:
    if (local == "attvalues") {
      next = El::AttValues;
    } else if (local == "nodes") {
      // The children will overwrite node_, so the enclosing node is saved here. startNode() nests
      // new nodes under the top of nodeStack_, and the end of this nodes element restores the
      // saved node.
      nested_ = true;
      nodeStack_.push_back(node_);
      next = El::Nodes;
    } else if (local == "edges") {
      // Edges inside a node are read like those of the graph; the enclosing node plays no part in
      // them.
      next = El::Edges;
    } else if (local == "parents") {
      next = El::Parents;
    }
    break;
  case El::Edges:
    if (local == "edge") {
      startEdge(e);
      next = El::Edge;
    }
    break;
  case El::Edge:
    if (local == "attvalues")
      next = El::AttValues;
    break;
  case El::AttValues:
    if (local == "attvalue") {
      startAttValue(e);
      next = El::AttValue;
    }
    break;
  case El::Parents:
    if (local == "parent") {
      const std::string_view *p = e.find("for");
      if (p == nullptr)
        refuse("a <parent> needs the attribute for");
      // Only the name and its position are noted. finish() looks it up, so a parent may be
      // declared after its child.
      forest_.name(node_, std::string(*p), here());
      next = El::Parent;
    }
    break;
  default:
    break;
  }
  if (next == El::Document)
    unexpected();
  open_.push_back(next);
}

void Reader::endElement() {
  const El at = open_.back();
  open_.pop_back();
  switch (at) {
  case El::MetaText:
    collecting_ = false;
    root_->setAttribute(metaName_, text_);
    break;
  case El::Default:
  case El::Options: {
    collecting_ = false;
    // The declaration startAttribute() appended last is the one still open, since attributes do
    // not nest. The flags are set for an empty element too, so that an empty default stays
    // different from none.
    Attribute &a = attributes_.back();
    (at == El::Default ? a.defaultText : a.options) = text_;
    (at == El::Default ? a.hasDefault : a.hasOptions) = true;
    break;
  }
  case El::Attribute:
    endAttribute();
    break;
  case El::Node:
    // A <nodes> nested in this node's parent holds it; edges and attvalues
    // of an enclosing node follow.
    node_ = nodeStack_.empty() ? node() : nodeStack_.back();
    side_ = Side::Nodes;
    break;
  case El::Nodes:
    // open_ is already popped, so its top is the parent of the nodes element. Only a nested list
    // saved a node on nodeStack_; the list directly under graph did not and must not pop one.
    if (!open_.empty() && open_.back() == El::Node) {
      node_ = nodeStack_.back();
      nodeStack_.pop_back();
    }
    break;
  case El::Edge:
    // An enclosing node may still have attvalues or viz elements after its edges, and these go to
    // the side named here.
    side_ = Side::Nodes;
    break;
  case El::Gexf:
    // Only at the root's end tag are all node ids known, which the parents named need.
    finish();
    break;
  default:
    break;
  }
}

// Text is appended, so a text that arrives in several calls adds up. Outside the collecting
// elements only XML's four white space characters pass; CDATA is treated like other text.
void Reader::characters(std::string_view text, bool) {
  if (collecting_) {
    text_ += text;
    return;
  }
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      refuse("text is not supported here");
}

void Reader::ahead(const XmlAhead &a) {
  // Each lookup in a large id table misses the caches: the slots of an
  // edge's ends and of a node's id are loaded a few elements before. Any
  // name ending so will do for a hint.
  const std::string_view q = a.qname();
  // Comparing the end of the qualified name lets a prefixed edge or node match without looking up
  // its namespace. A wrong match costs a needless prefetch and changes no state of the reader.
  const std::string_view last = q.size() < 4 ? q : q.substr(q.size() - 4);
  const bool edge = last == "edge";
  if (!edge && last != "node")
    return;
  for (std::size_t i = 0, n = a.attributes(); i < n; ++i) {
    const std::string_view name = a.name(i);
    if (edge ? name == "source" || name == "target" : name == "id")
      ids_.prefetch(NodeIds::hash(a.value(i)));
  }
}

// A namespace decides the version alone and has to be a known one; the version attribute is then
// kept but not checked. Without a namespace the version attribute decides, and without either the
// first entry of versions() is taken.
void Reader::startRoot(const XmlElement &e) {
  if (e.local != "gexf")
    refuse("the root element is <" + std::string(e.qname) + ">, not <gexf>");
  ns_ = std::string(e.ns);
  const std::string_view *v = e.find("version");
  if (!ns_.empty()) {
    version_ = versionOfNs(ns_);
    if (version_ == nullptr)
      refuse("the namespace \"" + ns_ + "\" is no GEXF version's");
    root_->setAttribute(XMLNS_ATTRIBUTE, ns_);
  } else {
    // A null result can only come from versionOfText(), so `v` is not null where the message below
    // reads it.
    version_ = v != nullptr ? versionOfText(*v) : &versions().front();
    if (version_ == nullptr)
      refuse("the version \"" + std::string(*v) + "\" is no GEXF version");
  }
  if (v != nullptr)
    root_->setAttribute(VERSION_ATTRIBUTE, std::string(*v));
}

void Reader::startGraph(const XmlElement &e) {
  for (const XmlAttribute &a : e.attributes) {
    // Namespace declarations and prefixed attributes are passed over here, whereas extra() refuses
    // them on nodes and edges.
    if (a.declaration || !a.prefix.empty())
      continue;
    const std::string value(a.value);
    // Mutual is stored as undirected plus a second attribute holding the exact word, which the
    // writer reads to give it back. Directed leaves no attribute, being what a graph without the
    // mark is.
    if (a.local == "defaultedgetype") {
      if (value == "undirected" || value == "mutual")
        root_->setAttribute(identity::EDGEDEFAULT, std::string("undirected"));
      else if (value != "directed")
        refuse("the defaultedgetype \"" + value + "\" is not directed, undirected or mutual");
      if (value == "mutual")
        root_->setAttribute(MUTUAL_ATTRIBUTE, value);
    } else if (a.local == NAME) {
      root_->setAttribute(NAME, value);
    } else {
      root_->setAttribute(EXTRA_PREFIX + std::string(a.local), value);
    }
  }
}

void Reader::startAttributes(const XmlElement &e) {
  const std::string_view *c = e.find("class");
  if (c == nullptr || (*c != "node" && *c != "edge"))
    refuse("<attributes> needs class=\"node\" or class=\"edge\"");
  if (const std::string_view *m = e.find("mode"); m != nullptr && *m == "dynamic")
    refuse("dynamic graphs are not supported: attributes of mode=\"dynamic\" give values over time");
  // Holds for the attribute elements that follow inside this one; startAttribute() copies it into
  // each declaration.
  attributesSide_ = *c == "node" ? Side::Nodes : Side::Edges;
}

// Checks the declaration and appends it. The property is made only in endAttribute(), because a
// default and options can still follow as children. A missing title falls back to the id, a
// missing type to "string".
void Reader::startAttribute(const XmlElement &e) {
  charge(1, "an attribute");
  Attribute a;
  const std::string_view *id = e.find("id"), *title = e.find("title"), *type = e.find("type");
  if (id == nullptr)
    refuse("an <attribute> needs the attribute id");
  a.id = std::string(*id);
  a.title = title != nullptr ? std::string(*title) : a.id;
  a.type = type != nullptr ? std::string(*type) : "string";
  a.side = attributesSide_;
  const Spelling *s = findSpelling(a.type);
  if (s == nullptr)
    refuse("the attribute type \"" + a.type + "\" is no GEXF type");
  a.kind = a.hostKind = s->kind;
  // kvrb:type names the host type behind an attribute that GEXF itself sees as a string, so it is
  // accepted on string attributes only. From then on hostKind decides how default and values are
  // read, while kind keeps what the document declared.
  if (const std::string_view *k = e.find(KVRB_NS, KVRB_TYPE)) {
    const kvr::PropertyTypeInfo *info = kvr::findPropertyType(*k);
    if (info == nullptr || info->kind == PropertyKind::Graph || a.kind != PropertyKind::String)
      refuse("kvrb:type \"" + std::string(*k) + "\" is no host type a string attribute holds");
    a.hostKind = info->kind;
  }
  // The index is filled at the end tag, but as declarations do not nest, the earlier ones are all
  // in it by now.
  if (attributeIndex_[a.side == Side::Edges].count(a.id) != 0)
    refuse("the attribute id \"" + a.id + "\" is declared twice for " + (a.side == Side::Nodes ? "nodes" : "edges"));
  attributes_.push_back(std::move(a));
}

// Makes the property of the finished declaration. The id enters the index only after the default
// is set, so no attvalue can be read before set() has the right default to compare with.
void Reader::endAttribute() {
  Attribute &a = attributes_.back();
  const std::string name = attributeName(a.title, a.side, a.hostKind);
  Column &c = column(name, a.hostKind, a.side);
  a.column = &c;
  if (a.hasDefault && !setDefaultText(*c.property, a.side, a.defaultText, a.hostKind))
    refuse("the default \"" + a.defaultText + "\" of the attribute \"" + a.title + "\" is no " + a.type);
  attributeIndex_[a.side == Side::Edges][a.id] = attributes_.size() - 1;
  // What the writer needs to give the declaration back.
  kvr::DataSet record, entry;
  // The record so far is fetched, extended by one entry and stored again; for the first
  // declaration it starts empty. The prefix in the key keeps a node attribute and an edge
  // attribute of the same id apart.
  root_->getAttribute(ATTRIBUTES_ATTRIBUTE, record);
  entry.set(field::ID, a.id);
  // Left out when equal to the id, because the writer falls back to the id where an entry has no
  // title.
  if (a.title != a.id)
    entry.set(field::TITLE, a.title);
  entry.set(field::TYPE, a.type);
  entry.set(field::PROPERTY, name);
  if (a.hasDefault)
    entry.set(field::DEFAULT, a.defaultText);
  if (a.hasOptions)
    entry.set(field::OPTIONS, a.options);
  record.set(std::string(a.side == Side::Nodes ? "node:" : "edge:") + a.id, entry);
  root_->setAttribute(ATTRIBUTES_ATTRIBUTE, record);
}

void Reader::extra(const XmlAttribute &a, Side side, unsigned int id) {
  if (a.declaration || !a.prefix.empty())
    refuse("the attribute " + std::string(a.qname) + " is not supported here");
  // The name is put together here and has no constant address, so this takes the overload that
  // looks up by text.
  Column &c = column(EXTRA_PREFIX + std::string(a.local), PropertyKind::String, side);
  set<kvr::StringProperty>(c, side, id, std::string(a.value));
}

void Reader::startNode(const XmlElement &e) {
  charge(1, "a node");
  const std::string_view *id = e.find("id");
  if (id == nullptr)
    refuse("a <node> needs the attribute id");
  const node n = root_->addNode();
  // Anything but `n` as the result means that the id already belongs to an earlier node.
  if (ids_.insert(*id, n) != n)
    refuse("the node id \"" + std::string(*id) + "\" is used twice");
  if (idProperty_ == nullptr)
    idProperty_ = root_->getLocalProperty<kvr::StringProperty>(identity::ID);
  idProperty_->setNodeValue(n, std::string(*id));
  if (!nodeStack_.empty())
    forest_.nest(n, nodeStack_.back());
  for (const XmlAttribute &a : e.attributes) {
    if (a.declaration)
      continue;
    if (a.prefix.empty() && a.local == "id")
      continue;
    if (a.prefix.empty() && a.local == "label") {
      set<kvr::StringProperty>(column(view::LABEL, PropertyKind::String, Side::Nodes), Side::Nodes, n.id,
                               std::string(a.value));
    } else if (a.prefix.empty() && a.local == "pid") {
      // The parent may come later in the document, so as for a parent element the name is only
      // noted for finish().
      pid_ = true;
      forest_.name(n, std::string(a.value), here());
    } else {
      extra(a, Side::Nodes, n.id);
    }
  }
  // The target of the attvalues, viz elements, parents and nested nodes that follow inside the
  // element.
  node_ = n;
  side_ = Side::Nodes;
}

void Reader::startEdge(const XmlElement &e) {
  charge(1, "an edge");
  const std::string_view *source = e.find("source"), *target = e.find("target");
  if (source == nullptr || target == nullptr)
    refuse("an <edge> needs the attributes source and target");
  // Unlike parents, both ends have to be declared before the edge, since addEdge() needs the nodes
  // at once. Where both are unknown, the message names the source.
  const node s = ids_.find(*source), t = ids_.find(*target);
  if (!s.isValid() || !t.isValid())
    refuse("the edge's " + std::string(s.isValid() ? "target" : "source") + " \"" +
           std::string(s.isValid() ? *target : *source) + "\" names no node declared before it");
  const edge x = root_->addEdge(s, t);
  if (idProperty_ == nullptr)
    idProperty_ = root_->getLocalProperty<kvr::StringProperty>(identity::ID);
  for (const XmlAttribute &a : e.attributes) {
    if (a.declaration || (a.prefix.empty() && (a.local == "source" || a.local == "target")))
      continue;
    const std::string_view value = a.value;
    if (!a.prefix.empty()) {
      extra(a, Side::Edges, x.id);
    } else if (a.local == "id") {
      idProperty_->setEdgeValue(x, std::string(value));
    } else if (a.local == "label") {
      set<kvr::StringProperty>(column(view::LABEL, PropertyKind::String, Side::Edges), Side::Edges, x.id,
                               std::string(value));
    } else if (a.local == "weight") {
      if (weight_ == nullptr) {
        // The default becomes 1 only on a property made just now; one that an attribute
        // declaration made keeps its own default. The call has to precede the first set(), as it
        // gives all edges the value. Afterwards an edge without a weight reads as 1, and one with
        // weight="1" is noted as having had it.
        const bool made = columns_.count(WEIGHT) == 0;
        weight_ = &column(WEIGHT, PropertyKind::Double, Side::Edges);
        if (made)
          static_cast<kvr::DoubleProperty &>(*weight_->property).setAllEdgeValue(1.0); // GEXF's default weight
      }
      set<kvr::DoubleProperty>(*weight_, Side::Edges, x.id, number(value, [] { return std::string("the weight"); }));
    } else if (a.local == "kind") {
      set<kvr::StringProperty>(column(KIND, PropertyKind::String, Side::Edges), Side::Edges, x.id, std::string(value));
    } else if (a.local == "type") {
      // The word is checked but kept as a plain string per edge; it does not change the direction
      // of the graph.
      if (value != "directed" && value != "undirected" && value != "mutual")
        refuse("the edge type \"" + std::string(value) + "\" is not directed, undirected or mutual");
      set<kvr::StringProperty>(column(TYPE, PropertyKind::String, Side::Edges), Side::Edges, x.id, std::string(value));
    } else {
      extra(a, Side::Edges, x.id);
    }
  }
  edge_ = x;
  side_ = Side::Edges;
}

void Reader::startAttValue(const XmlElement &e) {
  const std::string_view *f = e.find("for");
  if (f == nullptr)
    f = e.find("id"); // GEXF 1.1 names the attribute so
  const std::string_view *value = e.find("value");
  if (f == nullptr || value == nullptr)
    refuse("an <attvalue> needs the attributes for and value");
  if (e.find("start") != nullptr || e.find("end") != nullptr || e.find("timestamp") != nullptr)
    refuse("dynamic graphs are not supported: an <attvalue> with start, end or timestamp gives a value over time");
  // The side of the open element picks the index, so an edge cannot use an attribute declared for
  // nodes. The declaration has to stand before its first use.
  const auto &index = attributeIndex_[side_ == Side::Edges];
  const auto found = index.find(std::string(*f));
  if (found == index.end())
    refuse("no attribute of id \"" + std::string(*f) + "\" is declared for " +
           (side_ == Side::Nodes ? "nodes" : "edges"));
  const Attribute &a = attributes_[found->second];
  const unsigned int id = side_ == Side::Nodes ? node_.id : edge_.id;
  if (!setText(*a.column, side_, id, *value, a.hostKind))
    refuse("the value \"" + std::string(*value) + "\" of the attribute \"" + a.title + "\" is no " +
           (a.hostKind == a.kind ? a.type : kvr::propertyType(a.hostKind).name));
}

void Reader::startViz(const XmlElement &e) {
  const std::string_view local = e.local;
  const Side side = side_;
  const unsigned int id = side == Side::Nodes ? node_.id : edge_.id;
  // An absent attribute gives the fallback; one that is present but no number is refused.
  auto value = [&](const char *name, double fallback) {
    const std::string_view *v = e.find(name);
    return v == nullptr ? fallback : number(*v, [&] { return "viz:" + std::string(local) + "'s " + name; });
  };
  if (local == "color") {
    kvr::Color c;
    // A hex value wins over r, g and b, which are not looked at then. Without it, a channel not
    // given counts as 0.
    if (const std::string_view *hex = e.find("hex")) {
      if (!view::parseHexColor(*hex, c))
        refuse("the colour \"" + std::string(*hex) + "\" is not #RRGGBB");
    } else {
      c = kvr::Color(view::channel(value("r", 0)), view::channel(value("g", 0)), view::channel(value("b", 0)));
    }
    if (e.find("a") != nullptr)
      c.a = view::channel(value("a", 1) * 255);
    set<kvr::ColorProperty>(column(view::COLOR, PropertyKind::Color, side), side, id, c);
  } else if (local == "position" && side == Side::Nodes) {
    set<kvr::LayoutProperty>(column(view::LAYOUT, PropertyKind::Layout, side), side, id,
                             kvr::Coord(float(value("x", 0)), float(value("y", 0)), float(value("z", 0))));
  } else if ((local == "size" && side == Side::Nodes) || (local == "thickness" && side == Side::Edges)) {
    // GEXF gives one number, which becomes all three dimensions; the writer takes the first of
    // them back.
    const float s = float(value("value", 1));
    set<kvr::SizeProperty>(column(view::SIZE, PropertyKind::Size, side), side, id, kvr::Size(s, s, s));
  } else if (local == "shape") {
    const std::string_view *v = e.find("value");
    if (v == nullptr)
      refuse("a <viz:shape> needs the attribute value");
    set<kvr::StringProperty>(column(SHAPE, PropertyKind::String, side), side, id, std::string(*v));
    if (const std::string_view *uri = e.find("uri"))
      set<kvr::StringProperty>(column(TEXTURE, PropertyKind::String, side), side, id, std::string(*uri));
  } else {
    refuse("the element <" + std::string(e.qname) + "> is not supported here");
  }
}

void Reader::finish() {
  finished_ = true;
  const kvr::Where end = here();
  // Parents by nesting, by pid and by parent elements have all gone into forest_, so one call
  // turns them into subgraphs. The callback answers false for an id that names no node.
  if (!forest_.empty()) {
    forest_.build(
        *root_,
        [this](std::string_view id, node &n) {
          n = ids_.find(id);
          return n.isValid();
        },
        budget_, end);
    if (pid_ && !nested_)
      root_->setAttribute(HIERARCHY_ATTRIBUTE, std::string("pid"));
  }
  identity::PresenceRecord presence;
  for (const std::string &name : columnOrder_) {
    Column &c = columns_[name];
    // Both sides are recorded, also one the document gave no values for; its empty list says that
    // elements at the default have none. Example: with default 0, n0 given 5, n1 given 0 and n2
    // given nothing, the list is n1 alone. The writer then writes n0, which differs from the
    // default, and n1, which is listed, but not n2.
    for (int s = 0; s < 2; ++s) {
      identity::Presence p;
      p.form = identity::Presence::Form::DefaultsListed;
      if (c.sides[s])
        p.listed = std::move(c.atDefault[s]);
      presence.set(name, s == 0 ? Side::Nodes : Side::Edges, p);
    }
  }
  if (idProperty_ != nullptr) {
    // The empty list says that an edge whose id is at the default had none. Nodes need no such
    // entry, as each of them must have an id.
    identity::Presence p;
    p.form = identity::Presence::Form::DefaultsListed;
    presence.set(identity::ID, Side::Edges, p);
  }
  presence.store(*root_);
}

std::unique_ptr<Graph> Reader::run() {
  xml_.run();
  if (!finished_)
    throw kvr::FormatError(kvr::Where(), "the document holds no root element");
  // The graph is moved out, so a reader can run only once.
  return std::move(root_);
}

} // namespace
} // namespace gexf

std::unique_ptr<kvr::Graph> readGexf(std::istream &in, const kvr::ReadOptions &options) {
  return gexf::Reader(in, options).run();
}

} // namespace kvrb
