//===- GexfWriter.cpp - a host hierarchy as a GEXF document ---------------===//
//
// One pass over the root's nodes and edges, through an output buffer of
// its own. Each property side that says something is a slot: a mapped one
// (label, viz, weight, ...) or an attribute; an element gets a slot's value
// where it has one (a value other than the default, or one at the default
// that presence records). What GEXF cannot hold is refused before anything
// is written, naming it.
//
//===----------------------------------------------------------------------===//
#include "kvrb/Gexf.h"

#include "Names.h"
#include "kvrb/Utf8.h"

#include "Elements.h"
#include "PreOrder.h"
#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeCells.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ViewProperties.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace kvrb {
namespace gexf {
namespace {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyKind;
using identity::Side;

[[noreturn]] void refuse(const std::string &message) { throw kvr::DataError(kvr::Where(), message); }

/// Appends `s` escaped for an attribute value (or text); refused, naming
/// `what`, where it is no UTF-8 or holds a character XML cannot carry.
template <typename What> void appendText(std::string &out, std::string_view s, const What &what) {
  // Characters that need no escaping are copied in runs. For "a<b" the loop stops at index 1,
  // appends the run "a" and then the escape, and sets `plain` to 2; the append after the loop
  // brings the "b". A refusal leaves `out` with the part done so far.
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  std::size_t plain = 0; // s[plain, i) goes out as it is
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"') {
      ++i;
      continue;
    }
    out.append(s.data() + plain, i - plain);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        refuse(what() + " holds a control character, which XML cannot carry");
      switch (c) {
      // Tab, line feed and carriage return go out as character references, because an XML parser
      // turns literal ones in an attribute value into spaces. The default case can only be the
      // carriage return: the other control characters were refused above.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default: out += "&#13;"; break;
      }
      plain = ++i;
      continue;
    }
    std::uint32_t cp = 0;
    // A length of 0 means malformed bytes. The run before the sequence has been appended already,
    // so both `plain` and `i` move behind it.
    const std::size_t len = utf8Sequence(p + i, s.size() - i, cp);
    if (len == 0)
      refuse(what() + " is no UTF-8 text");
    if (cp == 0xFFFE || cp == 0xFFFF)
      refuse(what() + " holds U+" + (cp == 0xFFFE ? "FFFE" : "FFFF") + ", which XML cannot carry");
    out.append(s.data() + i, len);
    plain = i += len;
  }
  out.append(s.data() + plain, s.size() - plain);
}

/// The buffered output: escaped text, checked to be characters XML carries.
class Out {
public:
  explicit Out(std::ostream &os) : os_(os) {}
  // The only call that empties the buffer by itself, once it holds 1 MiB. text(), attribute(),
  // indent() and appends through buffer() just add to it, so a long stretch of output needs a
  // raw() now and then.
  void raw(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= (1u << 20))
      flush();
  }
  template <typename What> void text(std::string_view s, const What &what) { appendText(buf_, s, what); }
  template <typename What> void attribute(const char *name, std::string_view value, const What &what) {
    buf_ += ' ';
    buf_ += name;
    buf_ += "=\"";
    text(value, what);
    buf_ += '"';
  }
  void indent(std::size_t depth) {
    buf_ += '\n';
    // Two spaces a level, but 32 at the highest, so that deeply nested nodes do not make the
    // document grow with the square of their depth.
    buf_.append(2 * std::min<std::size_t>(depth, 16), ' ');
  }
  void flush() {
    os_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
    // The stream's state is tested after each write, so a full disk ends the export at the next
    // flush and not only at the end.
    if (!os_)
      refuse("the document could not be written");
  }
  // Lets content() and the slots append directly. The reference stays valid across flushes, which
  // clear the string but do not replace it.
  std::string &buffer() { return buf_; }

private:
  std::ostream &os_;
  std::string buf_;
};

// std::to_chars gives the shortest text that reads back as the same double, and 32 bytes hold the
// longest of these. The special values are spelled as XML Schema does, where to_chars would write
// nan and inf.
void appendDouble(std::string &out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-INF" : "INF";
  } else {
    char b[32];
    out.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
  }
}

// A float keeps its own overload of to_chars: 0.1f comes out as 0.1, while widened to double it
// would be 0.10000000149011612.
void appendFloat(std::string &out, float v) {
  if (std::isnan(v) || std::isinf(v)) {
    appendDouble(out, v);
    return;
  }
  char b[32];
  out.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
}

/// What a slot writes: an attribute value's text, or a viz element.
enum class Role { Attribute, Label, Color, Position, Size, Shape, Texture, Weight, Kind, Type, Extra };

/// One property side that goes to the document.
struct Slot {
  const kvr::PropertyInterface *property = nullptr;
  // The kind found by kvr::propertyKindOf(). content() casts by role and depends on planSlots()
  // giving the viz roles to properties of the matching kind only.
  PropertyKind kind = PropertyKind::String;
  Side side = Side::Nodes;
  Role role = Role::Attribute;
  std::string extraName; // Extra: the XML attribute
  // Attribute: the declaration.
  std::string id, title, type, defaultText, options;
  bool hasDefault = false, hasOptions = false, kvrbType = false;
  // SIZE_MAX for an attribute without a declaration in the source, which puts it behind the
  // declared ones when run() sorts.
  std::size_t order = SIZE_MAX; // the source's declaration's place in its record
  // Reaches up to the highest id among the elements of the side, so a reader of it has to test the
  // size first.
  std::vector<bool> has; // by element id: the element has a value
  /// The value of element `id` as text, appended.
  std::function<void(std::string &, unsigned int)> text;
};

class Writer {
public:
  // Whichever graph of the hierarchy is passed, the whole hierarchy is written from its root.
  // groups_ is built from root_, so root_ has to stay declared before it.
  Writer(std::ostream &os, const Graph &g) : out_(os), root_(*g.getRootGraph()), groups_(root_) {}
  void run();

private:
  void checkHierarchy();
  void readAttributes();
  void planSlots();
  /// Whether a side of `p` says something: the source declared it, or it
  /// has values other than the default, or a default of its own.
  bool says(const kvr::PropertyInterface &p, PropertyKind kind, Side side) const;
  void addSlot(const kvr::PropertyInterface &p, PropertyKind kind, Side side, Role role, const std::string &extra = {});
  void markValues(Slot &s) const;
  /// The source's declaration of the property `name` for `side`; false for none.
  bool declaration(const std::string &name, Side side, kvr::DataSet &d, std::size_t *order = nullptr) const;
  void chooseIds();
  /// Fills idTexts_ (chooseIds); false when a node's id is empty.
  bool makeIdTexts();
  void writeHead();
  void writeAttributes(Side side);
  void writeNodes();
  void openNode(node n, std::size_t depth, bool hasChildren);
  void writeEdges();
  /// The start tag's attributes, attvalues and viz of element `id`.
  /// The rest of the start tag of element `id`, then its attvalues and viz;
  /// an element without them (and not `keepOpen`) is closed at once. True
  /// when it is left open.
  bool content(Side side, unsigned int id, std::size_t depth, bool keepOpen);
  std::string listText(const std::vector<std::string> &items, const std::string &what) const;

  Out out_;
  const Graph &root_;
  GroupForest groups_;
  const Version *version_ = &versions().front();
  std::string versionText_;
  std::string ns_;
  std::vector<node> nodes_;
  std::vector<edge> edges_;
  std::vector<Slot> slots_;
  // Positions in slots_, filled and sorted by run() once the slots are complete; writeAttributes()
  // depends on that.
  std::vector<std::size_t> declared_; // the attribute slots, in the source's order of declaration
  std::map<std::string, std::string> meta_; // root attributes going to <meta>
  std::vector<std::pair<std::string, std::string>> graphAttributes_;
  const kvr::PropertyInterface *ids_ = nullptr;
  // True where the graph has no id property: nodes and edges are then named by their place in
  // nodes_ and edges_.
  bool positionIds_ = false;
  std::vector<unsigned int> position_; // by node id
  /// Each node's id as the document writes it, escaped once for the node
  /// and every edge end naming it.
  NodeCells idTexts_;
  // Set while the slots are planned and read by writeHead(), which has to declare the kvrb
  // namespace before the first use of the prefix.
  bool usesKvrb_ = false;
  // First what the source's form was, then what writeNodes() settles on. openNode() reads it, so
  // it has to be final before the first node goes out.
  bool pidForm_ = false;
  // Null, or the address of recordStore_ below: a null pointer tells a graph without a record of
  // declarations from one whose record is empty.
  const kvr::DataSet *record_ = nullptr;
  kvr::DataSet recordStore_;
};

// Refuses what the subgraphs hold beyond their grouping, since only the grouping can be expressed
// in the document. The root is passed over in the walk: its attributes and properties are handled
// by readAttributes() and planSlots().
void Writer::checkHierarchy() {
  if (groups_.grouped() && !groups_.fault().empty())
    refuse("the hierarchy is no forest of groups GEXF can hold: " + groups_.fault());
  kvr::walkPreOrder(root_, [](const Graph &g, std::size_t) {
    if (g.isRoot())
      return;
    const std::string which = "subgraph " + std::to_string(g.getId());
    std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> ps(g.getLocalPropertyIterator());
    if (ps->hasNext())
      refuse(which + " has a property of its own, \"" + ps->next()->getName() + "\", which GEXF cannot hold");
    std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> as(g.getAttributes().getValues());
    while (as->hasNext()) {
      const std::string name = as->next().first;
      if (!identity::conventionAttribute(name))
        refuse(which + " has the attribute \"" + name + "\", which GEXF cannot hold");
    }
  });
}

// Settles the version and namespace, then gives each remaining root attribute a place in the meta
// element or on the graph element, or refuses it.
void Writer::readAttributes() {
  const kvr::DataSet &a = root_.getAttributes();
  std::string s;
  // A stored namespace counts only if it is a known version's. Otherwise version_ stays at the
  // first entry of versions() and its namespace is written.
  if (a.get(XMLNS_ATTRIBUTE, s) && versionOfNs(s) != nullptr) {
    version_ = versionOfNs(s);
    ns_ = s;
  } else {
    ns_ = version_->ns;
  }
  if (!a.get(VERSION_ATTRIBUTE, versionText_))
    versionText_ = version_->version;
  if (a.get(HIERARCHY_ATTRIBUTE, s))
    pidForm_ = s == "pid";
  if (a.get(ATTRIBUTES_ATTRIBUTE, recordStore_))
    record_ = &recordStore_;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(a.getValues());
  while (it->hasNext()) {
    const std::string name = it->next().first;
    // Passed over without a refusal: names that other steps turn into output, and those beginning
    // with "graphml.", which are left out of the document.
    if (identity::conventionAttribute(name) || name == XMLNS_ATTRIBUTE || name == VERSION_ATTRIBUTE ||
        name == HIERARCHY_ATTRIBUTE || name == ATTRIBUTES_ATTRIBUTE || name == MUTUAL_ATTRIBUTE ||
        name.compare(0, 8, "graphml.") == 0)
      continue;
    bool meta = name == META_DATE;
    for (const char *m : metaElements())
      meta = meta || name == m;
    // The comparison covers the five characters of the prefix, which are cut off again below:
    // "gexf.mode" becomes the attribute mode. The reader adds the same prefix to attributes it has
    // no place for.
    const bool extra = name.compare(0, 5, EXTRA_PREFIX) == 0;
    // The first test fails for an attribute that is not a string, so even a known name is refused
    // when it holds another type.
    if (!a.get(name, s) || (!meta && !extra && name != NAME))
      refuse("the graph attribute \"" + name + "\" has no place in GEXF, which holds string attributes "
             "lastmodifieddate, creator, description, keywords and name only");
    if (meta)
      meta_[name] = s;
    else
      graphAttributes_.emplace_back(extra ? name.substr(5) : name, s);
  }
}

// Looks through the record for an entry of this side that names the property; the match goes by
// the host's property name and not by the attribute's title. `d` is overwritten by each entry
// tried, so its content means something only when the result is true.
bool Writer::declaration(const std::string &name, Side side, kvr::DataSet &d, std::size_t *order) const {
  if (record_ == nullptr)
    return false;
  const char *prefix = side == Side::Nodes ? "node:" : "edge:";
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> r(record_->getValues());
  // Counts the entries of both sides together, so the orders of node and edge declarations can be
  // compared with each other in run().
  for (std::size_t at = 0; r->hasNext(); ++at) {
    const std::string entry = r->next().first;
    std::string property;
    if (entry.compare(0, 5, prefix) == 0 && record_->get(entry, d) && d.get(field::PROPERTY, property) &&
        property == name) {
      if (order != nullptr)
        *order = at;
      return true;
    }
  }
  return false;
}

// Works out which elements get this slot's value written. The property and the side have to be set
// before the call.
void Writer::markValues(Slot &s) const {
  // One more than the highest id in use, as ids can have gaps. Ids from the property or the
  // presence list that lie beyond it are ignored below.
  std::size_t bound = 0;
  if (s.side == Side::Nodes)
    for (node n : nodes_)
      bound = std::max<std::size_t>(bound, n.id + 1);
  else
    for (edge e : edges_)
      bound = std::max<std::size_t>(bound, e.id + 1);
  s.has.assign(bound, false);
  const identity::Presence p = identity::presence(root_, s.property->getName(), s.side);
  auto mark = [&](auto tag) {
    typedef decltype(tag) H;
    std::unique_ptr<kvr::Iterator<H>> it(kvr::Elements<H>::nonDefault(*s.property));
    while (it->hasNext()) {
      const unsigned int id = it->next().id;
      if (id < bound)
        s.has[id] = true;
    }
  };
  // In this form an element at the default has a value only if it is listed, so the elements with
  // other values are marked first and the listed ones added. In the other forms every element has
  // a value, less the listed ones for AllBut.
  if (p.form == identity::Presence::Form::DefaultsListed) {
    if (s.side == Side::Nodes)
      mark(node());
    else
      mark(edge());
    for (unsigned int id : p.listed)
      if (id < bound)
        s.has[id] = true;
  } else {
    s.has.assign(bound, true);
    if (p.form == identity::Presence::Form::AllBut)
      for (unsigned int id : p.listed)
        if (id < bound)
          s.has[id] = false;
  }
}

/// The values of `side` of `typed` (tag Tag) as GEXF text: numbers as
/// GEXF writes them, lists in the version's list form, host types GEXF has
/// no type for in their text form.
template <typename Tag, typename P> struct ValueText {
  const P &typed;
  // A reference to the property is held beside this, not a copy. The slots' functions keep such
  // objects, so the properties must outlive the writer's slots.
  Side side;
  // Where node and edge values differ in type, there is no common return type and only the node
  // value is given. An edge slot must not be made for such a property; planSlots() keeps the edges
  // of a layout out.
  decltype(auto) value(unsigned int id) const {
    if constexpr (std::is_same_v<typename Tag::NodeValue, typename Tag::EdgeValue>)
      return side == Side::Nodes ? typed.getNodeValue(node(id)) : typed.getEdgeValue(edge(id));
    else
      return typed.getNodeValue(node(id));
  }
  decltype(auto) defaultValue() const {
    if constexpr (std::is_same_v<typename Tag::NodeValue, typename Tag::EdgeValue>)
      return side == Side::Nodes ? typed.getNodeDefaultValue() : typed.getEdgeDefaultValue();
    else
      return typed.getNodeDefaultValue();
  }
  // Whether the default differs from the one a fresh property of the type has. Only then does the
  // document need to state it, unless the source did. For a type with distinct edge values the
  // edge side answers false.
  bool ownDefault() const {
    if constexpr (std::is_same_v<typename Tag::NodeValue, typename Tag::EdgeValue>)
      return side == Side::Nodes ? !(typed.getNodeDefaultValue() == Tag::NodeForm::defaultValue())
                                 : !(typed.getEdgeDefaultValue() == Tag::EdgeForm::defaultValue());
    else
      return side == Side::Nodes && !(typed.getNodeDefaultValue() == Tag::NodeForm::defaultValue());
  }
};

void Writer::addSlot(const kvr::PropertyInterface &p, PropertyKind kind, Side side, Role role,
                     const std::string &extra) {
  Slot s;
  s.property = &p;
  s.kind = kind;
  s.side = side;
  s.role = role;
  s.extraName = extra;
  // Needs the property and side assigned above, and nodes_ and edges_ filled by run().
  markValues(s);
  const std::string name = p.getName();
  // `name` and `side` are captured by value, because the slot's function keeps this callable after
  // addSlot() has returned.
  auto what = [name, side]() {
    return "the " + std::string(side == Side::Nodes ? "node" : "edge") + " values of \"" + name + "\"";
  };
  std::string defaultText; // the current default as GEXF text
  bool ownDefault = false;
  // Sets the slot's writer function for the property's type once, so that writing an element needs
  // no further choice by type.
  kvr::visitProperty(p, kind, [&](auto tag, const auto &typed) {
    typedef decltype(tag) Tag;
    typedef std::remove_cv_t<std::remove_reference_t<decltype(typed)>> P;
    const ValueText<Tag, P> v{typed, side};
    ownDefault = v.ownDefault();
    if constexpr (Tag::kind == PropertyKind::Bool) {
      s.text = [v](std::string &o, unsigned int id) { o += v.value(id) ? "true" : "false"; };
      defaultText = v.defaultValue() ? "true" : "false";
    } else if constexpr (Tag::kind == PropertyKind::Int || Tag::kind == PropertyKind::Long) {
      s.text = [v](std::string &o, unsigned int id) {
        // Enough for the longest 64-bit number, -9223372036854775808, which has 20 characters.
        char b[24];
        o.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v.value(id)).ptr - b));
      };
      defaultText = std::to_string(v.defaultValue());
    } else if constexpr (Tag::kind == PropertyKind::Double) {
      s.text = [v](std::string &o, unsigned int id) { appendDouble(o, v.value(id)); };
      appendDouble(defaultText, v.defaultValue());
    } else if constexpr (Tag::kind == PropertyKind::String) {
      // Writes to out_ and ignores the string passed in, so the text is escaped on its way. These
      // functions may therefore only be called with out_.buffer() as their first argument, as
      // content() does; with another string the text would land in the wrong place.
      s.text = [this, v, what](std::string &, unsigned int id) { out_.text(v.value(id), what); };
      defaultText = v.defaultValue();
    } else if constexpr (Tag::kind == PropertyKind::StringVector || Tag::kind == PropertyKind::DoubleVector) {
      // Turns the items into texts first and leaves the joining, and the check that they can be
      // split again, to listText().
      auto list = [this, what](const auto &items) {
        std::vector<std::string> texts;
        for (const auto &item : items) {
          texts.emplace_back();
          if constexpr (Tag::kind == PropertyKind::DoubleVector)
            appendDouble(texts.back(), item);
          else
            texts.back() = item;
        }
        return listText(texts, what());
      };
      s.text = [this, v, what, list](std::string &, unsigned int id) { out_.text(list(v.value(id)), what); };
      defaultText = list(v.defaultValue());
    } else {
      // The remaining kinds go out in the property's own string form. The reader takes them back
      // the same way, led by the kvrb:type of the declaration.
      const kvr::PropertyInterface *pi = &p;
      s.text = [this, pi, side, what](std::string &, unsigned int id) {
        out_.text(side == Side::Nodes ? pi->getNodeStringValue(node(id)) : pi->getEdgeStringValue(edge(id)), what);
      };
      defaultText = side == Side::Nodes ? p.getNodeDefaultStringValue() : p.getEdgeDefaultStringValue();
    }
  });
  if (role == Role::Attribute) {
    const char *type = typeOfKind(kind);
    // A null type means that GEXF has none for this kind: the attribute is declared a string and
    // kvrb:type carries the host type.
    s.type = type != nullptr ? type : "string";
    s.kvrbType = type == nullptr;
    usesKvrb_ = usesKvrb_ || s.kvrbType;
    s.title = std::string(identity::userName(name));
    s.hasDefault = ownDefault;
    s.defaultText = defaultText;
    // The source's declaration, where the property still has its type; its
    // default text where it still reads as the current default.
    kvr::DataSet d;
    std::string type0;
    if (declaration(name, side, d, &s.order) && d.get(field::TYPE, type0)) {
      const Spelling *sp = findSpelling(type0);
      // The recorded type is used again only while it still fits the property. It may be another
      // spelling of the same kind, which is kept, or string for a host type.
      if (sp != nullptr && (sp->kind == kind || (s.kvrbType && sp->kind == PropertyKind::String))) {
        d.get(field::ID, s.id);
        // The record leaves the title out when it equals the id, so the id stands in unless the
        // next line finds one.
        s.title = s.id;
        d.get(field::TITLE, s.title);
        s.type = type0;
        s.hasOptions = d.get(field::OPTIONS, s.options);
        std::string sourceDefault;
        if (d.get(field::DEFAULT, sourceDefault)) {
          // Reads the source's default into a scratch property and compares the outcome with the
          // current default. A Double default recorded as "1.0" is written as "1.0" again while
          // the default is 1, where appendDouble() would give "1". If the default has changed
          // since, or the text no longer reads, the text worked out above stays.
          std::unique_ptr<kvr::PropertyInterface> probe(
              kvr::makeProperty(p.getPropertyTypeName(), const_cast<Graph *>(&root_), ""));
          if (probe != nullptr && setDefaultText(*probe, side, sourceDefault, kind) &&
              (side == Side::Nodes ? probe->getNodeDefaultStringValue() : probe->getEdgeDefaultStringValue()) ==
                  (side == Side::Nodes ? p.getNodeDefaultStringValue() : p.getEdgeDefaultStringValue())) {
            // Set even where the default is the type's own: the source stated it, so it is stated
            // again.
            s.hasDefault = true;
            s.defaultText = sourceDefault;
          }
        }
      }
    }
  }
  slots_.push_back(std::move(s));
}

bool Writer::says(const kvr::PropertyInterface &p, PropertyKind kind, Side side) const {
  kvr::DataSet d;
  if (declaration(p.getName(), side, d))
    return true;
  bool own = false;
  kvr::visitProperty(p, kind, [&](auto tag, const auto &typed) {
    typedef std::remove_cv_t<std::remove_reference_t<decltype(typed)>> P;
    own = ValueText<decltype(tag), P>{typed, side}.ownDefault();
  });
  return own || (side == Side::Nodes ? p.numberOfNonDefaultValuatedNodes() : p.numberOfNonDefaultValuatedEdges()) != 0;
}

// Gives each property side of the root its place in the document, or refuses it, and then numbers
// the attributes that have no id yet. Nothing is written here.
void Writer::planSlots() {
  std::unique_ptr<kvr::Iterator<kvr::PropertyInterface *>> it(root_.getLocalPropertyIterator());
  while (it->hasNext()) {
    const kvr::PropertyInterface &p = *it->next();
    const std::string name = p.getName();
    // Ids get no slot, as openNode() and writeEdges() write them as the id attributes.
    if (identity::isIdProperty(p) || name == groups::HOLDER)
      continue;
    PropertyKind kind;
    if (!kvr::propertyKindOf(p, kind))
      refuse("the property \"" + name + "\" is of the type " + p.getPropertyTypeName() + ", which GEXF cannot hold");
    if (kind == PropertyKind::Graph)
      refuse("the property \"" + name + "\" names graphs, which GEXF cannot hold");
    // The sides are planned apart, because one property can have different places on them: a
    // Double named WEIGHT is the weight of edges but a plain attribute of nodes.
    for (Side side : {Side::Nodes, Side::Edges}) {
      const bool nodes = side == Side::Nodes;
      const bool str = kind == PropertyKind::String;
      // A mapped place needs both the name and the type to match; a property with the name alone
      // stays an attribute. A texture also needs a string property SHAPE on the root, since it is
      // written as the uri of a viz:shape.
      Role role = Role::Attribute;
      std::string extra;
      if (name == view::LABEL && str)
        role = Role::Label;
      else if (name == view::COLOR && kind == PropertyKind::Color)
        role = Role::Color;
      else if (name == view::LAYOUT && kind == PropertyKind::Layout)
        role = nodes ? Role::Position : Role::Attribute;
      else if (name == view::SIZE && kind == PropertyKind::Size)
        role = Role::Size;
      else if (name == SHAPE && str)
        role = Role::Shape;
      else if (name == TEXTURE && str && nodes && dynamic_cast<const kvr::StringProperty *>(root_.getLocalProperty(SHAPE)))
        role = Role::Texture;
      else if (name == WEIGHT && kind == PropertyKind::Double && !nodes)
        role = Role::Weight;
      else if (name == KIND && str && !nodes)
        role = Role::Kind;
      else if (name == TYPE && str && !nodes)
        role = Role::Type;
      else if (str && name.compare(0, 5, EXTRA_PREFIX) == 0 && name.size() > 5)
        role = Role::Extra, extra = name.substr(5);
      if (role == Role::Attribute && name == view::LAYOUT && !nodes) {
        // The edge side of a layout has no place in the document. It is dropped while all edges
        // are at the default and refused otherwise.
        if (p.numberOfNonDefaultValuatedEdges() != 0)
          refuse("the edge bends of \"" + name + "\" have no place in GEXF");
        continue;
      }
      // A property saying nothing on either side still goes out for nodes.
      if (role == Role::Attribute && !says(p, kind, side) && !(nodes && !says(p, kind, Side::Edges)))
        continue;
      // Mapped roles get a slot even if no element has a value; `has` then keeps them out of the
      // output.
      addSlot(p, kind, side, role, extra);
    }
  }
  // Attribute ids: the source's, else the next free number.
  std::set<std::string> taken[2];
  // All ids taken from the source are collected before any number is given out, so that a new
  // number cannot meet the id of a later slot. Each side has its own set, as ids must differ only
  // within a class.
  for (const Slot &s : slots_)
    if (s.role == Role::Attribute && !s.id.empty())
      taken[s.side == Side::Edges].insert(s.id);
  // With the source ids "0" and "2" for nodes, two further node attributes get "1" and "3": 0 is
  // taken, 1 is free, then 2 is taken and 3 is free.
  unsigned int next[2] = {0, 0};
  for (Slot &s : slots_) {
    if (s.role != Role::Attribute || !s.id.empty())
      continue;
    const int k = s.side == Side::Edges;
    while (taken[k].count(std::to_string(next[k])) != 0)
      ++next[k];
    s.id = std::to_string(next[k]++);
    taken[k].insert(s.id);
  }
}

// Decides what the document names the nodes by: the id property where there is one, their
// positions otherwise.
void Writer::chooseIds() {
  ids_ = identity::idProperty(root_);
  std::size_t bound = 0;
  for (node n : nodes_)
    bound = std::max<std::size_t>(bound, n.id + 1);
  // Indexed by node id; INVALID_ID marks the gaps, which makeIdTexts() skips.
  position_.assign(bound, kvr::INVALID_ID);
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    position_[nodes_[i].id] = static_cast<unsigned int>(i);
  positionIds_ = ids_ == nullptr;
  const bool given = makeIdTexts();
  // firstRepeat() gives the number of nodes when no id occurs twice. Positions are distinct by
  // construction and need no test.
  if (!positionIds_ && (!given || idTexts_.firstRepeat(nodes_.data(), nodes_.size()) != nodes_.size()))
    refuse("the node ids of \"" + ids_->getName() + "\" are not all given and different, as GEXF needs them");
}

// An empty id does not stop the loop: the other texts are still filled in, and the result tells
// the caller.
bool Writer::makeIdTexts() {
  idTexts_.assign(static_cast<unsigned int>(position_.size()));
  bool given = true;
  // Null for an id property of another type, whose values are then taken in their string form; it
  // is null as well when there is no id property at all.
  const auto *strings = dynamic_cast<const kvr::StringProperty *>(ids_);
  std::string text;
  for (unsigned int id = 0; id < position_.size(); ++id) {
    if (position_[id] == kvr::INVALID_ID)
      continue;
    text.clear();
    // Digits need no escaping. Given ids are escaped here, once, and that is why openNode() and
    // writeEdges() may put them out with raw().
    if (positionIds_)
      text = std::to_string(position_[id]);
    else
      appendText(text, strings != nullptr ? strings->getNodeValue(node(id)) : ids_->getNodeStringValue(node(id)),
                 [] { return std::string("a node id"); });
    given = given && !text.empty();
    idTexts_.set(node(id), text);
  }
  return given;
}

void Writer::writeHead() {
  out_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gexf");
  auto none = [] { return std::string("the namespace"); };
  out_.attribute("xmlns", ns_, none);
  // Formed as Reader::viz() expects it: a version's namespace followed by /viz.
  out_.attribute("xmlns:viz", ns_ + "/viz", none);
  if (usesKvrb_)
    out_.attribute("xmlns:kvrb", KVRB_NS, none);
  out_.attribute("version", versionText_, [] { return std::string("the version"); });
  out_.raw(">");
  // A date alone still makes a meta element, as it is an attribute of that element and not a
  // child.
  if (!meta_.empty()) {
    out_.indent(1);
    out_.raw("<meta");
    auto date = meta_.find(META_DATE);
    if (date != meta_.end())
      out_.attribute(META_DATE, date->second, [] { return std::string("the graph attribute lastmodifieddate"); });
    out_.raw(">");
    // The children follow the order of metaElements(), not the alphabetical order of the map.
    for (const char *m : metaElements()) {
      auto found = meta_.find(m);
      if (found == meta_.end())
        continue;
      out_.indent(2);
      out_.raw(std::string("<") + m + ">");
      out_.text(found->second, [m] { return std::string("the graph attribute ") + m; });
      out_.raw(std::string("</") + m + ">");
    }
    out_.indent(1);
    out_.raw("</meta>");
  }
  out_.indent(1);
  out_.raw("<graph");
  std::string mutual;
  // The recorded word mutual counts only while the graph is still undirected. On a graph that has
  // become directed it is ignored.
  const char *edgeType = !identity::undirected(root_)                        ? "directed"
                         : root_.getAttribute(MUTUAL_ATTRIBUTE, mutual) && mutual == "mutual" ? "mutual"
                                                                               : "undirected";
  out_.attribute("defaultedgetype", edgeType, none);
  for (const auto &a : graphAttributes_)
    out_.attribute(a.first.c_str(), a.second, [&a] { return "the graph attribute " + a.first; });
  // The graph element stays open here; run() writes its end tag after the edges.
  out_.raw(">");
}

// Writes one side's declarations in the order of declared_. The opening tag waits for the first
// declaration of the side, so a side without any leaves no empty element.
void Writer::writeAttributes(Side side) {
  bool any = false;
  for (std::size_t i : declared_) {
    const Slot &s = slots_[i];
    if (s.side != side)
      continue;
    auto what = [&s] { return "the attribute \"" + s.title + "\""; };
    if (!any) {
      out_.indent(2);
      out_.raw(side == Side::Nodes ? "<attributes class=\"node\">" : "<attributes class=\"edge\">");
      any = true;
    }
    out_.indent(3);
    out_.raw("<attribute");
    out_.attribute("id", s.id, what);
    out_.attribute("title", s.title, what);
    out_.attribute("type", s.type, what);
    if (s.kvrbType)
      out_.attribute("kvrb:type", s.property->getPropertyTypeName(), what);
    if (!s.hasDefault && !s.hasOptions) {
      out_.raw("/>");
      continue;
    }
    out_.raw(">");
    if (s.hasDefault) {
      out_.raw("<default>");
      out_.text(s.defaultText, what);
      out_.raw("</default>");
    }
    if (s.hasOptions) {
      out_.raw("<options>");
      out_.text(s.options, what);
      out_.raw("</options>");
    }
    out_.raw("</attribute>");
  }
  if (any) {
    out_.indent(2);
    out_.raw("</attributes>");
  }
}

// Joins the items in the form of the version: "a" and "b" become "[a, b]" with brackets and "a|b"
// without. The text is then split again and compared with the items. A single item "a|b" would
// come back as two in the second form and is refused.
std::string Writer::listText(const std::vector<std::string> &items, const std::string &what) const {
  std::string text;
  if (version_->bracketLists) {
    text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
      text += (i == 0 ? "" : ", ") + items[i];
    text += "]";
  } else {
    for (std::size_t i = 0; i < items.size(); ++i)
      text += (i == 0 ? "" : "|") + items[i];
  }
  // A list that would read back as another one is refused.
  const std::vector<std::string_view> back = listItems(text);
  // The sizes have to be compared first, since std::equal takes the second range to be as long as
  // the first. The pieces in `back` are views into `text`, which must not change before this test
  // is done.
  if (back.size() != items.size() || !std::equal(back.begin(), back.end(), items.begin()))
    refuse(what + " hold a list whose items GEXF's list text cannot tell apart: \"" + text + "\"");
  return text;
}

bool Writer::content(Side side, unsigned int id, std::size_t depth, bool keepOpen) {
  // The same buffer that out_ appends to, so direct appends and calls of out_ come out in the
  // order they are made.
  std::string &b = out_.buffer();
  // Start tag attributes first, then attvalues, then viz.
  bool children = keepOpen;
  for (Slot &s : slots_) {
    if (s.side != side || id >= s.has.size() || !s.has[id])
      continue;
    const char *name = s.role == Role::Label ? "label" : s.role == Role::Weight ? "weight"
                     : s.role == Role::Kind  ? "kind"  : s.role == Role::Type   ? "type"
                     : s.role == Role::Extra ? s.extraName.c_str() : nullptr;
    if (name == nullptr) {
      // Attributes and viz values become child elements, so the tag has to stay open for them. A
      // texture alone does not count, because it is written as part of the shape's element.
      children = children || s.role != Role::Texture;
      continue;
    }
    b += ' ';
    b += name;
    b += "=\"";
    s.text(b, id);
    b += '"';
  }
  if (!children) {
    for (const Slot &s : slots_)
      if (s.role == Role::Texture && s.side == side && id < s.has.size() && s.has[id])
        refuse("the node values of \"" + std::string(TEXTURE) + "\" have a place in GEXF only beside a viz:shape");
    b += "/>";
    return false;
  }
  b += '>';
  bool values = false;
  // A second pass over the slots, for the attvalues. Their common element is opened at the first
  // value found, so that an element without values gets none.
  for (Slot &s : slots_) {
    if (s.role != Role::Attribute || s.side != side || id >= s.has.size() || !s.has[id])
      continue;
    if (!values) {
      out_.indent(depth + 1);
      b += "<attvalues>";
      values = true;
    }
    out_.indent(depth + 2);
    b += "<attvalue for=\"";
    out_.text(s.id, [] { return std::string("an attribute id"); });
    b += "\" value=\"";
    s.text(b, id);
    b += "\"/>";
  }
  if (values) {
    out_.indent(depth + 1);
    b += "</attvalues>";
  }
  // Looked up ahead of the viz pass, because the shape writes the texture as its uri whichever of
  // the two slots comes first.
  const Slot *texture = nullptr;
  for (const Slot &s : slots_)
    if (s.role == Role::Texture && s.side == side)
      texture = &s;
  for (Slot &s : slots_) {
    if (s.side != side || id >= s.has.size() || !s.has[id])
      continue;
    switch (s.role) {
    case Role::Color: {
      const kvr::Color c = side == Side::Nodes ? static_cast<const kvr::ColorProperty *>(s.property)->getNodeValue(node(id))
                                               : static_cast<const kvr::ColorProperty *>(s.property)->getEdgeValue(edge(id));
      out_.indent(depth + 1);
      b += "<viz:color r=\"" + std::to_string(c.r) + "\" g=\"" + std::to_string(c.g) + "\" b=\"" + std::to_string(c.b) + "\"";
      // An opaque colour goes without alpha. Otherwise 0 to 255 is scaled to 0 to 1: 51 gives 0.2,
      // and the reader multiplies by 255 again.
      if (c.a != 255) {
        b += " a=\"";
        appendDouble(b, c.a / 255.0);
        b += "\"";
      }
      b += "/>";
      break;
    }
    case Role::Position: {
      const kvr::Coord p = static_cast<const kvr::LayoutProperty *>(s.property)->getNodeValue(node(id));
      out_.indent(depth + 1);
      b += "<viz:position x=\"";
      appendFloat(b, p.x);
      b += "\" y=\"";
      appendFloat(b, p.y);
      b += "\" z=\"";
      appendFloat(b, p.z);
      b += "\"/>";
      break;
    }
    case Role::Size: {
      const auto *sp = static_cast<const kvr::SizeProperty *>(s.property);
      const kvr::Size v = side == Side::Nodes ? sp->getNodeValue(node(id)) : sp->getEdgeValue(edge(id));
      out_.indent(depth + 1);
      b += side == Side::Nodes ? "<viz:size value=\"" : "<viz:thickness value=\"";
      // GEXF has one number for a size or a thickness, so x alone is written.
      appendFloat(b, v.x);
      b += "\"/>";
      break;
    }
    case Role::Shape: {
      out_.indent(depth + 1);
      b += "<viz:shape value=\"";
      s.text(b, id);
      b += "\"";
      if (texture != nullptr && id < texture->has.size() && texture->has[id]) {
        b += " uri=\"";
        texture->text(b, id);
        b += "\"";
      }
      b += "/>";
      break;
    }
    case Role::Texture: {
      // The texture itself has been or will be written with the shape. What is left here is to
      // refuse an element that has a texture but no shape to carry it.
      const Slot *shape = nullptr;
      for (const Slot &t : slots_)
        if (t.role == Role::Shape && t.side == side)
          shape = &t;
      if (shape == nullptr || id >= shape->has.size() || !shape->has[id])
        refuse("the node values of \"" + std::string(TEXTURE) + "\" have a place in GEXF only beside a viz:shape");
      break;
    }
    default:
      break;
    }
  }
  // Left open: the end tag is the caller's to write.
  return true;
}

// Writes the start of a node and what belongs to it. A node without children is complete on
// return; one with children is left inside its open nodes element, and writeNodes() closes both
// after the last child.
void Writer::openNode(node n, std::size_t depth, bool hasChildren) {
  out_.indent(depth);
  out_.raw("<node id=\"");
  out_.raw(idTexts_[n]);
  out_.raw("\"");
  // The parent is named here only in the pid form; in the nested form the position inside the
  // parent says it.
  if (pidForm_ && groups_.grouped() && groups_.parent(n).isValid()) {
    out_.raw(" pid=\"");
    out_.raw(idTexts_[groups_.parent(n)]);
    out_.raw("\"");
  }
  if (hasChildren) {
    // The result can be ignored, as keepOpen makes it true.
    content(Side::Nodes, n.id, depth, true);
    out_.indent(depth + 1);
    out_.raw("<nodes>");
  } else if (content(Side::Nodes, n.id, depth, false)) {
    out_.indent(depth);
    out_.raw("</node>");
  }
}

void Writer::writeNodes() {
  out_.indent(2);
  out_.raw("<nodes>");
  bool nested = groups_.grouped() && !pidForm_;
  // Indexed by node id and filled from the children's side: each node with a valid parent marks
  // that parent.
  std::vector<char> hasChildren(position_.size(), 0);
  if (groups_.grouped())
    for (node n : nodes_)
      if (groups_.parent(n).isValid())
        hasChildren[groups_.parent(n).id] = 1;
  if (nested) {
    // Nested only where the root's order is the nested walk's, so that the
    // nodes read back in the same order.
    std::size_t at = 0;
    // A trial walk that writes nothing. For the order a, b, c with b inside a, the walk gives a,
    // b, c and nesting is possible. For a, c, b it also gives a, b, c, which differs at the second
    // node, so the pid form is used. After the first mismatch `nested` stays false and no further
    // node is compared.
    groups_.walkNested(nodes_, [&](node n, std::size_t) { nested = nested && nodes_[at++] == n; },
                       [](node, std::size_t) {});
  }
  if (nested) {
    // A level of the hierarchy takes two levels of indentation, one for the nodes element and one
    // for the node: a top node stands at 3, its nodes element at 4 and its children at 5. The
    // second callback closes only nodes with children, as openNode() has closed the others.
    groups_.walkNested(
        nodes_, [&](node n, std::size_t depth) { openNode(n, 3 + 2 * depth, hasChildren[n.id] != 0); },
        [&](node n, std::size_t depth) {
          if (hasChildren[n.id] == 0)
            return;
          out_.indent(4 + 2 * depth);
          out_.raw("</nodes>");
          out_.indent(3 + 2 * depth);
          out_.raw("</node>");
        });
  } else {
    // The flat form has to name the parents by pid, also where the source nested them. Without
    // groups no pid is written.
    pidForm_ = groups_.grouped();
    for (node n : nodes_)
      openNode(n, 3, false);
  }
  out_.indent(2);
  out_.raw("</nodes>");
}

void Writer::writeEdges() {
  if (edges_.empty())
    return;
  out_.indent(2);
  out_.raw("<edges>");
  // Gives the edge ids without a conversion to text; null where the id property is of another type
  // or missing.
  const auto *stringIds = dynamic_cast<const kvr::StringProperty *>(ids_);
  // The ends' id slots lie at random in a table larger than the caches for
  // a large graph: they are loaded AHEAD edges before they are used.
  constexpr std::size_t BLOCK = 1024, AHEAD = 16;
  std::pair<node, node> block[BLOCK];
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    // `k` is the place in the current block and i - k its start. The last block may be shorter:
    // with 2500 edges the third starts at 2048 and holds 452.
    const std::size_t k = i % BLOCK, size = std::min(BLOCK, edges_.size() - (i - k));
    if (k == 0)
      root_.getEdgeEnds(&edges_[i], size, block);
    // Looks ahead within the block only, because the ends beyond it are not fetched yet. The first
    // 16 edges of a block therefore go without a prefetch.
    if (k + AHEAD < size) {
      idTexts_.prefetch(block[k + AHEAD].first);
      idTexts_.prefetch(block[k + AHEAD].second);
    }
    const edge e = edges_[i];
    const std::pair<node, node> &ends = block[k];
    out_.indent(3);
    out_.raw("<edge");
    // Edges are numbered by position when nodes are, in a count of their own.
    if (positionIds_) {
      out_.raw(" id=\"" + std::to_string(i) + "\"");
    } else {
      std::string text;
      // `text` is declared outside the expression so that the converted string lives as long as
      // the reference to it.
      const std::string &id = stringIds != nullptr ? stringIds->getEdgeValue(e) : (text = ids_->getEdgeStringValue(e));
      // Unlike nodes, edges may go without an id: an empty one is not written. In an id property
      // of another type, a value at the default counts as no id either.
      if (!id.empty() && (stringIds != nullptr || id != ids_->getEdgeDefaultStringValue()))
        out_.attribute("id", id, [] { return std::string("an edge id"); });
    }
    for (int side = 0; side < 2; ++side) {
      out_.raw(side == 0 ? " source=\"" : " target=\"");
      out_.raw(idTexts_[side == 0 ? ends.first : ends.second]);
      out_.raw("\"");
    }
    if (content(Side::Edges, e.id, 3, false)) {
      out_.indent(3);
      out_.raw("</edge>");
    }
  }
  out_.indent(2);
  out_.raw("</edges>");
}

// The order of the steps matters. readAttributes() sets the version, which list texts depend on,
// and the record of declarations. planSlots() needs both, as well as the collected nodes and
// edges, and sets usesKvrb_ for writeHead(). Output begins with writeHead(), so the refusals of
// the steps before it come while nothing has been written.
void Writer::run() {
  checkHierarchy();
  std::unique_ptr<kvr::Iterator<node>> ns(root_.getNodeIterator());
  nodes_.reserve(root_.nodeCount());
  while (ns->hasNext())
    nodes_.push_back(ns->next());
  std::unique_ptr<kvr::Iterator<edge>> es(root_.getEdgeIterator());
  edges_.reserve(root_.edgeCount());
  while (es->hasNext())
    edges_.push_back(es->next());
  readAttributes();
  chooseIds();
  planSlots();
  writeHead();
  // Declarations in the source's order, the class declared first first.
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].role == Role::Attribute)
      declared_.push_back(i);
  // The sort is stable, so attributes without a declaration, which share the order SIZE_MAX,
  // follow the declared ones in the order of their slots.
  std::stable_sort(declared_.begin(), declared_.end(),
                   [this](std::size_t a, std::size_t b) { return slots_[a].order < slots_[b].order; });
  // The smallest order on each side tells which class the source declared first. With an edge
  // attribute at 0 and a node attribute at 1 the edges come first. Where neither side has a
  // declaration both stay at SIZE_MAX, and nodes lead.
  std::size_t firstEdge = SIZE_MAX, firstNode = SIZE_MAX;
  for (const Slot &s : slots_)
    if (s.role == Role::Attribute)
      (s.side == Side::Nodes ? firstNode : firstEdge) = std::min(s.side == Side::Nodes ? firstNode : firstEdge, s.order);
  const bool edgesFirst = firstEdge < firstNode;
  writeAttributes(edgesFirst ? Side::Edges : Side::Nodes);
  writeAttributes(edgesFirst ? Side::Nodes : Side::Edges);
  writeNodes();
  writeEdges();
  out_.indent(1);
  out_.raw("</graph>\n</gexf>\n");
  out_.flush();
  out_.flush();
}

} // namespace
} // namespace gexf

void writeGexf(std::ostream &os, const kvr::Graph &g) {
  gexf::Writer(os, g).run();
  // Pushes out what the stream itself still buffers, so that a write error showing up only then is
  // reported too.
  os.flush();
  if (!os)
    throw kvr::DataError(kvr::Where(), "the document could not be written");
}

} // namespace kvrb
