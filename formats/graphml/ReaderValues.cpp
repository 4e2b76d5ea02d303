//===- ReaderValues.cpp - GraphML data: values and content kept as XML ----===//
//
// The content of a <data> or <default> is collected as text; once an element
// shows up in it, as XML: the element content of another vocabulary (yEd's
// graphics, say) is kept as a fragment, written back as it came, with the
// namespace declarations it uses from outside recorded on its key.
//
//===----------------------------------------------------------------------===//
#include "ReaderState.h"

#include "Names.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace kvrb {
namespace gml {

/// xsd:boolean is lower case, but some writers (networkx among them) write
/// True and False.
bool parseBool(std::string_view s, bool &v) {
  s = trimmed(s);
  auto is = [s](const char *word) {
    std::size_t n = std::strlen(word);
    if (s.size() != n)
      return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != word[i])
        return false;
    return true;
  };
  if (is("true") || s == "1")
    v = true;
  else if (is("false") || s == "0")
    v = false;
  else
    return false;
  return true;
}

/// Also INF, -INF and NaN in any case, as XML Schema and Python write them,
/// and hexadecimal floats (0x1.8p+1, -0x1p-3) as graph-tool writes them.
bool parseDouble(std::string_view s, double &v) {
  s = trimmed(s);
  if (s.size() > 1 && s[0] == '+' && s[1] != '-')
    s.remove_prefix(1);
  const bool negative = !s.empty() && s[0] == '-';
  std::string_view digits = negative ? s.substr(1) : s;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
      (std::isxdigit(static_cast<unsigned char>(digits[2])) || digits[2] == '.')) {
    digits.remove_prefix(2);
    std::from_chars_result r =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::hex);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
      return false;
    if (negative)
      v = -v;
    return true;
  }
  std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

namespace {

/// graph-tool's vectors: items apart by ", "; in a string item a ", " of its
/// own is written ",\ ". An empty text is the empty vector.
std::vector<std::string> splitVector(std::string_view s) {
  std::vector<std::string> items;
  if (s.empty())
    return items;
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',' && i + 1 < s.size() && s[i + 1] == ' ') {
      items.push_back(std::move(cur));
      cur.clear();
      ++i;
    } else if (s[i] == ',' && i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == ' ') {
      cur += ", ";
      i += 2;
    } else {
      cur += s[i];
    }
  }
  items.push_back(std::move(cur));
  return items;
}

bool parseDoubles(std::string_view s, std::vector<double> &out) {
  out.clear();
  std::string_view t = trimmed(s);
  if (t.empty())
    return true;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = t.find(',', at);
    std::string_view item = t.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    double v = 0;
    bool b = false;
    if (parseDouble(item, v))
      out.push_back(v);
    else if (parseBool(item, b))
      out.push_back(b ? 1 : 0);
    else
      return false;
    if (comma == std::string_view::npos)
      return true;
    at = comma + 1;
  }
}

/// As the host stores them: on the bits, so -0.0 is no 0.0. A NaN beside a
/// NaN default is no value of its own, so it is not noted either.
bool sameValue(double a, double b) { return !std::isnan(a) && std::memcmp(&a, &b, sizeof a) == 0; }
template <typename T> bool sameValue(const T &a, const T &b) { return a == b; }

/// A value the host keeps as no value at all: a NaN beside a NaN default.
bool noValue(double a, double b) { return std::isnan(a) && std::isnan(b); }
template <typename T> bool noValue(const T &, const T &) { return false; }

/// The text of a typed value, in the form its key's type reads.
bool parseText(std::string_view s, bool &v) { return parseBool(s, v); }
bool parseText(std::string_view s, int &v) { return parseInteger(s, v); }
bool parseText(std::string_view s, std::int64_t &v) { return parseInteger(s, v); }
bool parseText(std::string_view s, double &v) { return parseDouble(s, v); }
bool parseText(std::string_view s, std::vector<double> &v) { return parseDoubles(s, v); }

/// Whether the values of type V are read by a parseText.
template <typename V, typename = void> struct Parsed : std::false_type {};
template <typename V>
struct Parsed<V, std::void_t<decltype(parseText(std::string_view(), std::declval<V &>()))>> : std::true_type {};

} // namespace

/// `text` as the text form of the key's host type.
bool Reader::hostText(const Key &k, std::string_view text, std::string &out) const {
  if (k.hostText) {
    out = std::string(text);
    return true;
  }
  return kvr::visitProperty(k.type, [&](auto tag) {
    constexpr kvr::PropertyKind K = decltype(tag)::kind;
    typedef typename decltype(tag)::NodeValue V;
    typedef typename decltype(tag)::NodeForm Form;
    if constexpr (K == kvr::PropertyKind::Int || K == kvr::PropertyKind::Long) {
      std::string_view t = trimmed(text);
      if (t.size() > 1 && t[0] == '+' && t[1] != '-')
        t.remove_prefix(1);
      out = std::string(t);
      return true;
    } else if constexpr (K == kvr::PropertyKind::StringVector) {
      out = Form::toString(splitVector(text));
      return true;
    } else if constexpr (Parsed<V>::value) {
      V v{};
      if (!parseText(text, v))
        return false;
      out = Form::toString(v);
      return true;
    } else {
      // Strings, and the types only our writer's kvrb:type gives.
      out = std::string(text);
      return true;
    }
  });
}

// ==== Collecting content ====================================================

void Reader::startData(const XmlElement &e, Open &top) {
  std::string keyId = required(e, "key");
  unsigned domain = top.frame == Frame::Node ? NODE : top.frame == Frame::Edge ? EDGE : GRAPH;
  Key *key = findKey(keyId, domain);
  collect_.start(key, std::move(keyId), here(), false);
}

void Reader::startDefault(const XmlElement &) { collect_.start(openKey_, openKey_->id, here(), true); }

void Reader::contentStart(const XmlElement &e) {
  Collector &c = collect_;
  if (!c.xml) {
    std::string text;
    appendEscaped(text, c.text, false);
    c.text = std::move(text);
    c.xml = true;
  }
  if (c.tagOpen)
    c.text += '>';
  ++c.depth;
  c.text += '<';
  c.text += e.qname;
  for (const XmlAttribute &a : e.attributes) {
    appendAttribute(c.text, a.qname, a.value);
    if (a.declaration)
      c.declared.emplace_back(std::string(a.prefix), c.depth);
  }
  auto need = [&c, this](std::string_view prefix) {
    if (prefix == "xml")
      return;
    for (const auto &d : c.declared)
      if (d.first == prefix)
        return;
    if (const std::string *uri = xml_.lookup(prefix))
      c.needs.emplace(std::string(prefix), *uri);
  };
  need(e.prefix);
  for (const XmlAttribute &a : e.attributes)
    if (!a.declaration && !a.prefix.empty())
      need(a.prefix);
  c.openNames.emplace_back(e.qname);
  c.tagOpen = true;
  if (viewing_ != nullptr)
    viewStart(e);
}

void Reader::contentEnd() {
  Collector &c = collect_;
  if (c.tagOpen) {
    c.text += "/>";
    c.tagOpen = false;
  } else {
    c.text += "</";
    c.text += c.openNames.back();
    c.text += '>';
  }
  c.openNames.pop_back();
  while (!c.declared.empty() && c.declared.back().second == c.depth)
    c.declared.pop_back();
  --c.depth;
  if (viewing_ != nullptr)
    viewEnd();
}

void Reader::contentText(std::string_view text, bool cdata) {
  Collector &c = collect_;
  if (viewing_ != nullptr && c.depth != 0)
    viewText(text);
  if (!c.xml) {
    c.text.append(text);
    return;
  }
  if (c.tagOpen) {
    c.text += '>';
    c.tagOpen = false;
  }
  if (cdata) {
    c.text += "<![CDATA[";
    c.text.append(text);
    c.text += "]]>";
  } else {
    appendEscaped(c.text, text, false);
  }
}

/// The end of the <data> or <default>: its content goes to its element.
void Reader::endCollect() {
  Collector &c = collect_;
  c.active = false;
  if (c.key != nullptr && c.xml) {
    markXml(*c.key, c.pos);
    c.key->needs.insert(c.needs.begin(), c.needs.end());
  } else if (c.xml) {
    deferredNeeds_[c.keyId].insert(c.needs.begin(), c.needs.end());
  }
  if (c.isDefault) {
    Key &k = *c.key;
    k.hasDefault = true;
    k.defaultText = c.text;
    return;
  }
  if (c.key != nullptr && c.key->xml && !c.xml) {
    std::string text;
    appendEscaped(text, c.text, false);
    c.text = std::move(text);
    c.xml = true; // the text is XML content now
  }
  Open &top = open_.back();
  std::uint64_t seq = dataSeq_++;
  if (top.frame == Frame::GraphML) {
    if (c.key != nullptr)
      (sawRoot_ ? c.key->afterGraph : c.key->beforeGraph) = true;
    else
      deferredPlace_[c.keyId] |= sawRoot_ ? PLACE_AFTER : PLACE_BEFORE;
  }
  auto fill = [&c, seq](std::vector<DataItem> &items, std::size_t &count) {
    if (count == items.size())
      items.emplace_back();
    DataItem &d = items[count++];
    d.key = c.key;
    d.keyId = c.keyId;
    d.text.swap(c.text);
    d.xml = c.xml;
    d.seq = seq;
    d.pos = c.pos;
  };
  switch (top.frame) {
  case Frame::Node:
    return fill(nodeItems_, nodeCount_);
  case Frame::Edge:
    return fill(edge_.data, edge_.dataCount);
  default:
    break;
  }
  Graph *g = top.graph != nullptr ? top.graph : root_.get();
  DataItem d{c.key, c.keyId, c.text, c.xml, seq, c.pos};
  const std::uint64_t code = top.frame == Frame::GraphML ? DOCUMENT_CODE : graphCode(g);
  if (d.key == nullptr) {
    deferred_.push_back({std::move(d), GRAPH, node(), edge(), g, code});
    // The graph's next datum does not follow this one's key.
    lastKey_ = nullptr;
    return;
  }
  graphData_.insert({g, d.key});
  noteData(*d.key, code, seq);
  if (d.key->special == Special::Hierarchy)
    return readHierarchy(d);
  setAttribute(g, d);
}

// ==== Values ================================================================

namespace {

/// Whether one of the items is of a key not declared yet.
bool holdsUndeclared(const std::vector<DataItem> &items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].key == nullptr)
      return true;
  return false;
}

} // namespace

/// Membership first, so the values of subgraph properties find their
/// element in their graph. An element with data of a key not declared yet
/// waits with all its data, so they are noted in their order at the end.
void Reader::applyNodeData(node n, std::vector<DataItem> &items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].key != nullptr && items[i].key->special == Special::Membership)
      setMembership(items[i], n, edge());
  const bool wait = holdsUndeclared(items, count);
  for (std::size_t i = 0; i < count; ++i) {
    DataItem &d = items[i];
    if (d.key != nullptr && d.key->special != Special::None)
      continue;
    if (wait)
      deferred_.push_back({d, NODE, n, edge(), nullptr, elementCode(n)});
    else
      setData(n, d, true);
  }
}

void Reader::applyEdgeData(edge e, std::vector<DataItem> &items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].key != nullptr && items[i].key->special == Special::Membership)
      setMembership(items[i], node(), e);
  const bool wait = holdsUndeclared(items, count);
  for (std::size_t i = 0; i < count; ++i) {
    DataItem &d = items[i];
    if (d.key != nullptr && d.key->special != Special::None)
      continue;
    if (wait)
      deferred_.push_back({d, EDGE, node(), e, nullptr, elementCode(e)});
    else
      setEdgeDatum(e, d);
  }
}

void Reader::setEdgeDatum(edge e, const DataItem &d) {
  if (d.key->propertyType != kvr::GraphProperty::propertyTypename)
    return setData(e, d, true);
  // An edge set names edges by position; they may come later. Its place
  // among the edge's data is noted now: a set is never no value.
  std::vector<unsigned int> positions;
  std::string_view t = trimmed(d.text);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
    t = t.substr(1, t.size() - 2);
  forEachWord(t, [&](std::string_view word) {
    unsigned int p = 0;
    if (!parseInteger(word, p))
      failAt(d.pos, "'" + d.text + "' is not a set of edge positions");
    positions.push_back(p);
  });
  noteData(*d.key, elementCode(e), d.seq);
  atEnd_.push_back([this, item = d, e, positions] {
    std::string ids = "(";
    for (unsigned int p : positions) {
      if (p >= edgeOrder_.size())
        failAt(item.pos, "the edge set names the edge " + std::to_string(p) + ", but the document has " +
                             std::to_string(edgeOrder_.size()));
      ids += (ids.size() > 1 ? " " : "") + std::to_string(edgeOrder_[p].id);
    }
    DataItem set = item;
    set.text = ids + ")";
    setData(e, set, false);
  });
}

/// One value of a node or edge. A value equal to the default is noted on the
/// key, so the writer gives it as a value again.
template <typename E> void Reader::setData(E el, const DataItem &d, bool note) {
  constexpr bool isNode = std::is_same_v<E, node>;
  Key &k = *d.key;
  // A value costs one element, whatever its element's id: the host's store
  // holds what its values are worth.
  charge(1);
  // A subgraph's value needs the element in the subgraph now, which nested
  // graphs and listed memberships otherwise get only at the end.
  if (k.hasOwner)
    members_.settle();
  PropertyInterface *p = propertyOf(k, d.pos);
  auto bad = [&] { failAt(d.pos, "'" + d.text + "' is not a " + k.propertyType + " value"); };
  auto store = [&](auto *typed, const auto &v) {
    const auto &def = [&]() -> const auto & {
      if constexpr (isNode)
        return typed->getNodeDefaultValue();
      else
        return typed->getEdgeDefaultValue();
    }();
    if (sameValue(v, def)) {
      if constexpr (isNode)
        k.explicitNodes.push_back(el);
      else
        k.explicitEdges.push_back(el);
    }
    if (note && !noValue(v, def))
      noteData(k, elementCode(el), d.seq);
    if constexpr (isNode)
      typed->setNodeValue(el, v);
    else
      typed->setEdgeValue(el, v);
  };
  // `v` starts as the type's zero and takes the parsed text.
  auto parseAndStore = [&](auto *typed, auto v) {
    if (!parseText(d.text, v))
      bad();
    store(typed, v);
  };
  try {
    if (!k.hostText) {
      // Strings and the types that have their own GraphML forms; the rest
      // only comes in the host text form.
      const bool typed = kvr::visitProperty(*p, k.type, [&](auto tag, auto &prop) {
        constexpr kvr::PropertyKind K = decltype(tag)::kind;
        typedef std::conditional_t<isNode, typename decltype(tag)::NodeValue, typename decltype(tag)::EdgeValue> V;
        if constexpr (K == kvr::PropertyKind::String) {
          store(&prop, d.text);
          return true;
        } else if constexpr (K == kvr::PropertyKind::StringVector) {
          store(&prop, splitVector(d.text));
          return true;
        } else if constexpr (Parsed<V>::value) {
          parseAndStore(&prop, V{});
          return true;
        } else {
          return false;
        }
      });
      if (typed)
        return;
    }
    // Host types our writer wrote in their text form.
    bool ok = false;
    if constexpr (isNode) {
      ok = p->setNodeStringValue(el, d.text);
      if (ok && p->getNodeStringValue(el) == p->getNodeDefaultStringValue())
        k.explicitNodes.push_back(el);
    } else {
      ok = p->setEdgeStringValue(el, d.text);
      if (ok && p->getEdgeStringValue(el) == p->getEdgeDefaultStringValue())
        k.explicitEdges.push_back(el);
    }
    if (!ok)
      bad();
    if (note)
      noteData(k, elementCode(el), d.seq);
  } catch (const std::invalid_argument &) {
    failAt(d.pos, "the key '" + k.id + "' belongs to a subgraph that does not hold this element");
  }
}

void Reader::noteData(Key &k, std::uint64_t element, std::uint64_t seq) {
  k.firstData = std::min(k.firstData, seq);
  if (element == lastElement_ && lastKey_ != nullptr && lastKey_ != &k)
    dataPairs_.emplace(lastKey_->index, k.index);
  lastElement_ = element;
  lastKey_ = &k;
}

template void Reader::setData(node, const DataItem &, bool);
template void Reader::setData(edge, const DataItem &, bool);

void Reader::setAttribute(Graph *g, const DataItem &d) {
  const Key &k = *d.key;
  if (k.hasOwner && (g = root_->getDescendantGraph(k.owner)) == nullptr)
    failAt(d.pos, "the key '" + k.id + "' belongs to the subgraph " + std::to_string(k.owner) +
                      ", which the document does not declare");
  auto bad = [&] { failAt(d.pos, "'" + d.text + "' is not a " + attributeKindName(k.attribute) + " value"); };
  kvr::DataSet &attrs = g->getAttributes();
  if (k.graphText || k.xml)
    return attrs.set(k.name, d.text);
  auto integer = [&](auto v) {
    if (!parseInteger(d.text, v))
      bad();
    attrs.set(k.name, v);
  };
  double real = 0;
  switch (k.attribute) {
  case AttributeKind::Bool: {
    bool v = false;
    if (!parseBool(d.text, v))
      bad();
    return attrs.set(k.name, v);
  }
  case AttributeKind::Int:
    return integer(int(0));
  case AttributeKind::UnsignedInt:
    return integer(0u);
  case AttributeKind::Long:
    return integer(long(0));
  case AttributeKind::Double:
  case AttributeKind::Float:
    if (!parseDouble(d.text, real))
      bad();
    if (k.attribute == AttributeKind::Float)
      return attrs.set(k.name, static_cast<float>(real));
    return attrs.set(k.name, real);
  case AttributeKind::String:
  case AttributeKind::Set:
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
  forEachWord(d.text, [&](std::string_view word) {
    unsigned int p = 0;
    if (!parseInteger(word, p))
      bad();
    positions.push_back(p);
  });
  if (single && positions.size() != 1)
    bad();
  atEnd_.push_back([this, g, d, positions, single] {
    bool nodes = d.key->attribute == AttributeKind::Node || d.key->attribute == AttributeKind::NodeVector;
    std::size_t count = nodes ? nodeOrder_.size() : edgeOrder_.size();
    for (unsigned int p : positions)
      if (p >= count && !(single && p == NO_POSITION))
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

/// Data of keys declared after it: GraphML wants keys first, but readers
/// take them anywhere.
void Reader::resolveDeferred() {
  // What was noted last is no neighbour of what waited.
  lastKey_ = nullptr;
  for (Deferred &x : deferred_) {
    DataItem &d = x.item;
    if (d.key == nullptr) {
      auto it = keysById_.find(d.keyId);
      if (it == keysById_.end())
        failAt(d.pos, "the key '" + d.keyId + "' is not declared");
      for (Key *c : it->second)
        if (c->domains & x.domain)
          d.key = c;
      if (d.key == nullptr && (d.key = keyOfTheSameName(it->second, x.domain)) == nullptr)
        failAt(d.pos, "the key '" + d.keyId + "' is not for this element");
      Key *k = d.key;
      if (x.domain == GRAPH) {
        unsigned place = deferredPlace_.count(d.keyId) != 0 ? deferredPlace_[d.keyId] : 0;
        k->beforeGraph = k->beforeGraph || (place & PLACE_BEFORE) != 0;
        k->afterGraph = k->afterGraph || (place & PLACE_AFTER) != 0;
      }
      if (d.xml) {
        markXml(*k, d.pos);
        const std::map<std::string, std::string> &needs = deferredNeeds_[d.keyId];
        k->needs.insert(needs.begin(), needs.end());
      }
    }
    Key *k = d.key;
    // Text of a key whose values became XML content after it.
    if (!d.xml && k->xml) {
      std::string text;
      appendEscaped(text, d.text, false);
      d.text = std::move(text);
    }
    if (x.domain == GRAPH) {
      graphData_.insert({x.g, k});
      noteData(*k, x.code, d.seq);
      if (k->special == Special::Hierarchy)
        failAt(d.pos, "the subgraph tree must come before the elements it holds");
      setAttribute(x.g, d);
    } else if (k->special == Special::Membership) {
      setMembership(d, x.n, x.e);
    } else if (k->special == Special::None) {
      if (x.domain == NODE)
        setData(x.n, d, true);
      else
        setEdgeDatum(x.e, d);
    }
  }
  deferred_.clear();
}

} // namespace gml
} // namespace kvrb
