//===- DotWriter.cpp - a host hierarchy as DOT ----------------------------===//
//
// The document, in the order that reading it back makes the same hierarchy:
//
//   [strict] digraph|graph [NAME] {
//     node [every node attribute and its default];
//     edge [every edge attribute and its default];
//     NAME [its values]; ...               every node, in the root's order
//     subgraph cluster_1 { graph [...]; NAME; ... }   every subgraph, by id,
//                                          with the nodes innermost in it
//     A -> B [...];                        every edge, in the root's order,
//     subgraph cluster_1 { A -> B [...]; } inside each innermost subgraph
//     graph [the root's attributes];
//   }
//
// A subgraph is reopened by its name to take its edges, so siblings get
// names of their own; an edge written in two subgraphs carries a key, which
// makes the second one the same edge. Root graph attributes come last, so
// that Graphviz does not give them to the subgraphs as their defaults.
//
//===----------------------------------------------------------------------===//
#include "DotColors.h"
#include "DotLexer.h"
#include "kvrb/AttributeText.h"
#include "kvrb/Dot.h"
#include "kvrb/ElementIndex.h"
#include "kvrb/Identity.h"
#include "kvrb/ViewProperties.h"

#include "Elements.h"
#include "PreOrder.h"
#include "Properties.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kvrb {
namespace dot {
namespace {

using kvr::edge;
using kvr::node;
using kvr::PropertyInterface;

bool isKeyword(std::string_view s) {
  static const char *const words[] = {"node", "edge", "graph", "digraph", "subgraph", "strict"};
  for (const char *w : words) {
    if (s.size() != std::strlen(w))
      continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size() && same; ++i)
      same = (static_cast<unsigned char>(s[i]) | 0x20) == static_cast<unsigned char>(w[i]);
    if (same)
      return true;
  }
  return false;
}

bool plainName(std::string_view s) {
  // The lexer takes a byte order mark before anything but a name's
  // character for space; a name starting with one is quoted.
  if (s.empty() || !nameStart(static_cast<unsigned char>(s[0])) || s.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return false;
  for (char c : s)
    if (!nameStart(static_cast<unsigned char>(c)) && !digit(static_cast<unsigned char>(c)))
      return false;
  return !isKeyword(s);
}

bool plainNumeral(std::string_view s) {
  std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0, digits = 0;
  while (i < s.size() && digit(static_cast<unsigned char>(s[i])))
    ++i, ++digits;
  if (digits == 0)
    return false;
  if (i == s.size())
    return true;
  if (s[i] != '.' || i + 1 == s.size())
    return false;
  for (++i; i < s.size(); ++i)
    if (!digit(static_cast<unsigned char>(s[i])))
      return false;
  return true;
}

/// An HTML string: <...> with its brackets nested, closed only at the end
/// (the lexer ends it where they balance; one opened more is quoted).
bool htmlForm(std::string_view s) {
  if (s.size() < 2 || s.front() != '<' || s.back() != '>')
    return false;
  int nest = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    nest += s[i] == '<' ? 1 : s[i] == '>' ? -1 : 0;
    if (nest == 0 && i + 1 < s.size())
      return false;
  }
  return nest == 0;
}

std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 60))
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out + (s.size() > 60 ? "..." : "");
}

std::string floatText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

/// What a column writes.
enum class Form { String, Text, Color, Position, Width, Height, Double };

/// One DOT attribute of nodes and/or edges, from a root property.
struct Column {
  std::string name; // as written
  const PropertyInterface *p = nullptr;
  Form form = Form::Text;
  bool nodes = false, edges = false;
  bool defaults = true; // written in node [...] / edge [...]
};

class Writer {
public:
  Writer(std::ostream &os, const kvr::Graph &g) : os_(os), root_(*g.getRootGraph()), index_(root_) {}

  void write();

private:
  // ---- output
  void raw(std::string_view s) {
    out_.append(s);
    if (out_.size() >= (1u << 20))
      flush();
  }
  void flush() {
    os_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
    if (!os_)
      throw WriteError("the document could not be written");
  }
  void indent() {
    out_.append(std::min<std::size_t>(path_.size(), 16) * 2 + 2, ' ');
  }
  /// `s` as a DOT id; `what` names it in a refusal.
  void id(std::string_view s, const std::function<std::string()> &what);
  void appendId(std::string &out, std::string_view s, const std::function<std::string()> &what);

  // ---- the parts
  void chooseNames();
  void chooseColumns();
  void columnDefaults(bool nodes);
  template <typename H> std::string valueText(const Column &c, H h) const;
  template <typename H> void values(H h, bool nodes, const std::string *key = nullptr);
  template <typename H> bool atDefault(const Column &c, H h) const;
  void graphAttributes(const kvr::Graph &g);
  void innermost();
  void moveTo(const kvr::Graph *g);
  void edgeStatement(edge e, std::size_t pos);

  std::ostream &os_;
  const kvr::Graph &root_;
  ElementIndex index_;
  std::string out_;
  bool directed_ = true;

  std::string nameText_;                                    // every node's id, written, one after the other
  std::vector<std::pair<std::size_t, std::size_t>> names_; // by node position: start, length
  std::vector<Column> columns_;
  const PropertyInterface *ids_ = nullptr;

  std::vector<const kvr::Graph *> graphs_;                // by id order
  std::unordered_map<const kvr::Graph *, std::string> subNames_;
  std::unordered_map<const kvr::Graph *, std::size_t> depth_;
  std::vector<const kvr::Graph *> path_;                  // the subgraphs open now, outermost first
  std::unordered_map<const kvr::Graph *, std::vector<unsigned int>> innerNodes_; // node positions
  std::vector<std::pair<unsigned int, const kvr::Graph *>> innerEdges_;          // edge position, graph; sorted
  std::vector<std::string> keys_;                         // by edge position; empty for none
};

void Writer::appendId(std::string &out, std::string_view s, const std::function<std::string()> &what) {
  if (plainName(s) || plainNumeral(s)) {
    out.append(s);
    return;
  }
  if (s.find('\0') != std::string_view::npos)
    throw WriteError(what() + " '" + shown(s) + "' holds a NUL byte, which DOT cannot carry");
  if (htmlForm(s)) {
    out.append(s);
    return;
  }
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    auto mark = [&s](std::size_t k) { return s[k] == '"' || s[k] == '\\'; };
    if (c == '\n' && (i == 0 || mark(i - 1)) && (i + 1 == s.size() || mark(i + 1)))
      throw WriteError(what() + " '" + shown(s) +
                       "' holds a line end alone between quotes or backslashes, which Graphviz drops");
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      // Graphviz keeps a pair of backslashes as it is and a backslash
      // before anything else but a quote or a line end.
      if (i + 1 < s.size() && s[i + 1] == '\\') {
        out += "\\\\";
        ++i;
      } else if (i + 1 == s.size() || s[i + 1] == '"' || s[i + 1] == '\n') {
        throw WriteError(what() + " '" + shown(s) +
                         "' holds a backslash before a quote, a line end or its end, which DOT cannot carry");
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  out += '"';
}

void Writer::id(std::string_view s, const std::function<std::string()> &what) {
  appendId(out_, s, what);
  if (out_.size() >= (1u << 20))
    flush();
}

void Writer::chooseNames() {
  const std::vector<node> &nodes = index_.nodes();
  ids_ = identity::idProperty(root_);
  bool own = ids_ != nullptr;
  std::vector<std::string> texts;
  if (own) {
    texts.reserve(nodes.size());
    std::unordered_set<std::string_view> seen;
    for (node n : nodes)
      texts.push_back(ids_->getNodeStringValue(n));
    for (const std::string &t : texts)
      if (t.empty() || !seen.insert(t).second) {
        own = false;
        break;
      }
  }
  names_.reserve(nodes.size());
  for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
    const std::size_t start = nameText_.size();
    if (own) {
      const std::string &t = texts[pos];
      appendId(nameText_, t, [] { return std::string("the node name"); });
    } else {
      nameText_ += 'n';
      nameText_ += std::to_string(pos);
    }
    names_.emplace_back(start, nameText_.size() - start);
  }
  if (!own)
    ids_ = nullptr; // positions name the nodes; the ids go out as an attribute
}

void Writer::chooseColumns() {
  std::set<std::string> taken; // the DOT names of the root's properties
  std::vector<const PropertyInterface *> props;
  std::unique_ptr<kvr::Iterator<PropertyInterface *>> it(root_.getLocalPropertyIterator());
  while (it->hasNext()) {
    const PropertyInterface *p = it->next();
    props.push_back(p);
    taken.insert(std::string(identity::userName(p->getName())));
  }
  auto free = [&taken](std::initializer_list<const char *> names) {
    for (const char *n : names)
      if (taken.count(n) != 0)
        return false;
    return true;
  };
  for (const PropertyInterface *p : props) {
    const std::string &name = p->getName();
    if (p == ids_ && ids_ != nullptr)
      continue;
    if (identity::reservedName(name) && identity::userName(name) == name && p != identity::idProperty(root_))
      continue; // another format's bookkeeping
    Column c;
    c.p = p;
    c.name = std::string(identity::userName(name));
    const std::string type = p->getPropertyTypeName();
    auto view = [&](const char *dotName, Form form, bool nodes, bool edges) {
      Column v = c;
      v.name = dotName;
      v.form = form;
      v.nodes = nodes;
      v.edges = edges;
      v.defaults = false;
      columns_.push_back(v);
    };
    // The string views read back as attributes of their DOT names holding
    // the same values, so they go out as those attributes, defaults and all.
    const bool stringType = type == kvr::StringProperty::propertyTypename;
    if (name == view::LABEL && stringType) {
      if (!free({"label"}))
        continue;
      c.name = "label";
    }
    if (name == view::SHAPE_NAME && stringType) {
      if (!free({"shape"}))
        continue;
      c.name = "shape";
    }
    if (name == view::COLOR && type == kvr::ColorProperty::propertyTypename) {
      if (free({"color", "fillcolor"}))
        view("color", Form::Color, true, true);
      continue;
    }
    if (name == view::LAYOUT && type == kvr::LayoutProperty::propertyTypename) {
      if (free({"pos"}))
        view("pos", Form::Position, true, true);
      continue;
    }
    if (name == view::SIZE && type == kvr::SizeProperty::propertyTypename) {
      if (free({"width", "height"})) {
        view("width", Form::Width, true, false);
        view("height", Form::Height, true, false);
      }
      continue;
    }
    if (name == view::BORDER_WIDTH && type == kvr::DoubleProperty::propertyTypename) {
      if (free({"penwidth"}))
        view("penwidth", Form::Double, true, true);
      continue;
    }
    c.form = stringType ? Form::String : Form::Text;
    // A side says something when a value or its default does; a property
    // saying nothing is a node attribute.
    c.nodes = p->numberOfNonDefaultValuatedNodes() != 0 || !p->getNodeDefaultStringValue().empty();
    c.edges = p->numberOfNonDefaultValuatedEdges() != 0 || !p->getEdgeDefaultStringValue().empty();
    if (!c.nodes && !c.edges)
      c.nodes = true;
    columns_.push_back(c);
  }
}

void Writer::columnDefaults(bool nodes) {
  bool any = false;
  for (const Column &c : columns_) {
    if (!(nodes ? c.nodes : c.edges) || !c.defaults)
      continue;
    raw(any ? ", " : nodes ? "  node [" : "  edge [");
    any = true;
    id(c.name, [] { return std::string("the attribute name"); });
    raw("=");
    const std::string d = nodes ? c.p->getNodeDefaultStringValue() : c.p->getEdgeDefaultStringValue();
    id(d, [&c] { return "the default of " + c.name; });
  }
  if (any)
    raw("];\n");
}

template <typename H> std::string Writer::valueText(const Column &c, H h) const {
  switch (c.form) {
  case Form::String:
  case Form::Text:
    return kvr::Elements<H>::stringValue(*c.p, h);
  case Form::Color:
    return colorText(kvr::Elements<H>::value(static_cast<const kvr::ColorProperty &>(*c.p), h));
  case Form::Position: {
    const auto &layout = static_cast<const kvr::LayoutProperty &>(*c.p);
    auto point = [](const kvr::Coord &p) {
      return floatText(p.x) + "," + floatText(p.y) + (p.z != 0 ? "," + floatText(p.z) : std::string());
    };
    if constexpr (std::is_same_v<H, node>) {
      return point(layout.getNodeValue(h));
    } else {
      std::string s;
      for (const kvr::Coord &p : layout.getEdgeValue(h))
        s += (s.empty() ? "" : " ") + point(p);
      return s;
    }
  }
  case Form::Width:
  case Form::Height: {
    const kvr::Size &s = kvr::Elements<H>::value(static_cast<const kvr::SizeProperty &>(*c.p), h);
    return floatText(c.form == Form::Width ? s.x : s.y);
  }
  case Form::Double:
    return floatText(kvr::Elements<H>::value(static_cast<const kvr::DoubleProperty &>(*c.p), h));
  }
  return std::string();
}

template <typename P, typename H> bool sameAsDefault(const PropertyInterface &p, H h) {
  const P &typed = static_cast<const P &>(p);
  return kvr::sameValue(kvr::Elements<H>::value(typed, h), kvr::Elements<H>::defaultValue(typed));
}

/// Whether `h` holds the default of the column's property.
template <typename H> bool Writer::atDefault(const Column &c, H h) const {
  switch (c.form) {
  case Form::String:
    return sameAsDefault<kvr::StringProperty>(*c.p, h);
  case Form::Color:
    return sameAsDefault<kvr::ColorProperty>(*c.p, h);
  case Form::Position:
    return sameAsDefault<kvr::LayoutProperty>(*c.p, h);
  case Form::Width:
  case Form::Height:
    return sameAsDefault<kvr::SizeProperty>(*c.p, h);
  case Form::Double:
    return sameAsDefault<kvr::DoubleProperty>(*c.p, h);
  case Form::Text:
    break;
  }
  return kvr::Elements<H>::stringValue(*c.p, h) ==
         (std::is_same_v<H, node> ? c.p->getNodeDefaultStringValue() : c.p->getEdgeDefaultStringValue());
}

/// " [a=v, ...]" of the values of `h` that differ from the defaults, and
/// its key.
template <typename H> void Writer::values(H h, bool nodes, const std::string *key) {
  bool any = false;
  for (const Column &c : columns_) {
    if (!(nodes ? c.nodes : c.edges))
      continue;
    auto emit = [&](std::string_view text) {
      raw(any ? ", " : " [");
      any = true;
      id(c.name, [] { return std::string("the attribute name"); });
      raw("=");
      id(text, [&c] { return "a value of " + c.name; });
    };
    if (c.form == Form::String) {
      const auto &p = static_cast<const kvr::StringProperty &>(*c.p);
      const std::string &v = kvr::Elements<H>::value(p, h);
      if (v != kvr::Elements<H>::defaultValue(p))
        emit(v);
    } else if (!atDefault(c, h)) {
      emit(valueText(c, h));
    }
  }
  if (key != nullptr) {
    raw(any ? ", key=" : " [key=");
    any = true;
    id(*key, [] { return std::string("the edge key"); });
  }
  if (any)
    raw("]");
}

void Writer::graphAttributes(const kvr::Graph &g) {
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(g.getAttributes().getValues());
  bool any = false;
  while (it->hasNext()) {
    const std::pair<std::string, kvr::DataType *> a = it->next();
    if (identity::bookkeeping(a.first) || a.first == STRICT)
      continue;
    if (!any)
      indent(), raw("graph [");
    else
      raw(", ");
    any = true;
    const std::string name(identity::userName(a.first));
    id(name, [] { return std::string("the graph attribute name"); });
    raw("=");
    id(attributeText(*a.second, index_), [&name] { return "the value of the graph attribute " + name; });
  }
  if (any)
    raw("];\n");
}

/// Each subgraph's innermost nodes, and each edge's innermost subgraphs: an
/// element is innermost in a graph holding it where none of the graph's
/// children does.
void Writer::innermost() {
  for (const kvr::Graph *g : graphs_) {
    std::vector<const kvr::Graph *> children;
    std::unique_ptr<kvr::Iterator<kvr::Graph *>> c(g->getChildGraphs());
    while (c->hasNext())
      children.push_back(c->next());
    auto inChild = [&children](auto h) {
      for (const kvr::Graph *k : children)
        if (k->isElement(h))
          return true;
      return false;
    };
    std::vector<unsigned int> &nodes = innerNodes_[g];
    std::unique_ptr<kvr::Iterator<node>> n(g->getNodeIterator());
    while (n->hasNext()) {
      const node x = n->next();
      if (!inChild(x))
        nodes.push_back(index_.nodeIndex(x)); // in the graph's own order, which reading keeps
    }
    std::unique_ptr<kvr::Iterator<edge>> e(g->getEdgeIterator());
    while (e->hasNext()) {
      const edge x = e->next();
      if (!inChild(x))
        innerEdges_.emplace_back(index_.edgeIndex(x), g);
    }
  }
  std::sort(innerEdges_.begin(), innerEdges_.end(), [this](const auto &a, const auto &b) {
    return a.first != b.first ? a.first < b.first : a.second->getId() < b.second->getId();
  });
}

/// Closes and opens subgraphs so that `g` (null: the root) is the innermost open.
void Writer::moveTo(const kvr::Graph *g) {
  std::vector<const kvr::Graph *> down; // to open, innermost first
  std::size_t d = g == nullptr ? 0 : depth_[g];
  const kvr::Graph *at = g;
  auto up = [&] {
    down.push_back(at);
    at = at->getParentGraph();
    --d;
  };
  auto close = [this] {
    path_.pop_back();
    indent();
    raw("}\n");
  };
  while (d > path_.size())
    up();
  while (path_.size() > d)
    close();
  // Both at depth d: up to the common ancestor.
  while (d > 0 && path_.back() != at) {
    close();
    up();
  }
  for (std::size_t i = down.size(); i-- > 0;) {
    indent();
    raw("subgraph ");
    raw(subNames_[down[i]]);
    raw(" {\n");
    path_.push_back(down[i]);
  }
}

void Writer::edgeStatement(edge e, std::size_t pos) {
  const std::pair<node, node> &ends = root_.getEdgeEnds(e);
  indent();
  const auto &s = names_[index_.nodeIndex(ends.first)], &t = names_[index_.nodeIndex(ends.second)];
  raw(std::string_view(nameText_.data() + s.first, s.second));
  raw(directed_ ? " -> " : " -- ");
  raw(std::string_view(nameText_.data() + t.first, t.second));
  values(e, false, keys_[pos].empty() ? nullptr : &keys_[pos]);
  raw(";\n");
}

void Writer::write() {
  std::string dir;
  directed_ = !(identity::edgeDefault(root_, dir) && dir != "directed");
  bool strict = false;
  root_.getAttribute(STRICT, strict);

  // Every graph of the hierarchy, by id; subgraph properties have no place.
  kvr::walkPreOrder(root_, [this](const kvr::Graph &g, std::size_t) {
    if (&g == &root_)
      return;
    std::unique_ptr<kvr::Iterator<PropertyInterface *>> p(g.getLocalPropertyIterator());
    if (p->hasNext())
      throw WriteError("the subgraph " + std::to_string(g.getId()) + " has a property of its own (" +
                       p->next()->getName() + "), which DOT cannot carry: its attributes belong to the root's elements");
    graphs_.push_back(&g);
  });
  std::sort(graphs_.begin(), graphs_.end(), [](const kvr::Graph *a, const kvr::Graph *b) { return a->getId() < b->getId(); });
  for (const kvr::Graph *g : graphs_)
    depth_[g] = g->getParentGraph() == &root_ ? 1 : depth_[g->getParentGraph()] + 1;
  // Sibling names differ, so that a name reopens one subgraph.
  {
    std::unordered_map<const kvr::Graph *, std::set<std::string>> usedBy;
    for (const kvr::Graph *g : graphs_) {
      std::set<std::string> &used = usedBy[g->getParentGraph()];
      std::string own;
      std::string text;
      if (identity::graphId(*g, own) && !own.empty() && used.count(own) == 0) {
        text = own;
      } else {
        text = "cluster_" + std::to_string(g->getId());
        while (used.count(text) != 0)
          text += "_";
      }
      used.insert(text);
      std::string written;
      appendId(written, text, [] { return std::string("the subgraph name"); });
      subNames_[g] = written;
    }
  }

  chooseNames();
  chooseColumns();
  innermost();

  // Edge keys: the edges' own, and one for an edge written in two subgraphs.
  const std::vector<edge> &edges = index_.edges();
  keys_.assign(edges.size(), std::string());
  const PropertyInterface *idp = identity::idProperty(root_);
  if (idp != nullptr)
    for (std::size_t pos = 0; pos < edges.size(); ++pos)
      keys_[pos] = idp->getEdgeStringValue(edges[pos]);
  for (std::size_t i = 0; i + 1 < innerEdges_.size(); ++i)
    if (innerEdges_[i].first == innerEdges_[i + 1].first && keys_[innerEdges_[i].first].empty())
      keys_[innerEdges_[i].first] = "e" + std::to_string(innerEdges_[i].first);
  {
    // Two edges between the same nodes with one key would be read as one;
    // so would any two in a strict graph.
    std::unordered_set<std::string> seen;
    for (std::size_t pos = 0; pos < edges.size(); ++pos) {
      if (keys_[pos].empty() && !strict)
        continue;
      std::pair<node, node> ends = root_.getEdgeEnds(edges[pos]);
      if (!directed_ && ends.second.id < ends.first.id)
        std::swap(ends.first, ends.second);
      std::string k(reinterpret_cast<const char *>(&ends.first.id), 4);
      k.append(reinterpret_cast<const char *>(&ends.second.id), 4);
      if (!strict)
        k += keys_[pos];
      if (!seen.insert(k).second)
        throw WriteError(strict ? "the graph is strict but edge " + std::to_string(pos) +
                                      " joins two nodes that an earlier edge joins"
                                : "edge " + std::to_string(pos) + " has the key '" + shown(keys_[pos]) +
                                      "' of an earlier edge between the same nodes, which DOT reads as one edge");
    }
  }

  if (strict)
    raw("strict ");
  raw(directed_ ? "digraph" : "graph");
  std::string name;
  if (identity::graphId(root_, name)) {
    raw(" ");
    id(name, [] { return std::string("the graph name"); });
  }
  raw(" {\n");
  columnDefaults(true);
  columnDefaults(false);

  const std::vector<node> &nodes = index_.nodes();
  for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
    raw("  ");
    raw(std::string_view(nameText_.data() + names_[pos].first, names_[pos].second));
    values(nodes[pos], true);
    raw(";\n");
  }

  for (const kvr::Graph *g : graphs_) {
    moveTo(g);
    graphAttributes(*g);
    const std::vector<unsigned int> &inner = innerNodes_[g];
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (i % 16 == 0)
        indent();
      raw(std::string_view(nameText_.data() + names_[inner[i]].first, names_[inner[i]].second));
      raw(i % 16 == 15 || i + 1 == inner.size() ? ";\n" : "; ");
    }
  }

  std::size_t at = 0; // in innerEdges_
  for (std::size_t pos = 0; pos < edges.size(); ++pos) {
    if (at == innerEdges_.size() || innerEdges_[at].first != pos) {
      moveTo(nullptr);
      edgeStatement(edges[pos], pos);
      continue;
    }
    for (; at < innerEdges_.size() && innerEdges_[at].first == pos; ++at) {
      moveTo(innerEdges_[at].second);
      edgeStatement(edges[pos], pos);
    }
  }
  moveTo(nullptr);
  graphAttributes(root_);
  raw("}\n");
  flush();
  os_.flush();
  if (!os_)
    throw WriteError("the document could not be written");
}

} // namespace
} // namespace dot

void writeDot(std::ostream &os, const kvr::Graph &g) { dot::Writer(os, g).write(); }

} // namespace kvrb
