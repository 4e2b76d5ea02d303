//===- DotReader.cpp - a DOT document into a host graph --------------------===//
//
// The parsed Document becomes the hierarchy: nodes and edges made at once in
// document order, attributes as string properties with the documents'
// defaults, subgraphs with their members, then the view properties the
// drawing attributes give.
//
//===----------------------------------------------------------------------===//
#include "DotColors.h"
#include "kvrb/Dot.h"
#include "kvrb/DotDocument.h"
#include "kvrb/Identity.h"
#include "kvrb/TextInput.h"
#include "kvrb/ViewProperties.h"

#include "Properties.h"

#include <charconv>
#include <cstring>

namespace kvrb {
namespace dot {
namespace {

using kvr::edge;
using kvr::node;

// Takes `n` units from the budget, or throws a FormatError with the budget's own refusal text. The
// callers below charge before the loop that stores the values, so a refused document stops there.
// The exception passes through build(), whose unique_ptr frees the half-made graph.
void charge(kvr::ReadBudget &budget, std::uint64_t n, const char *what) {
  if (!budget.take(n))
    throw kvr::FormatError(kvr::Where(), budget.refusal(what, n));
}

/// The elements of kind `k` whose snapshot of defaults differs from the
/// final defaults, with the attributes where it does: (element, attribute).
std::vector<std::pair<std::uint32_t, std::uint32_t>> snapshotValues(const Document &d, Kind k) {
  const std::vector<std::string> &finals = d.defaults[k];
  // Snapshots are compared once each, not once per element, since many elements can share one; the
  // second pass then only looks up the list of its element's snapshot.
  std::vector<std::vector<std::uint32_t>> differs(d.snapshots[k].size());
  bool any = false;
  for (std::size_t s = 0; s < differs.size(); ++s) {
    const std::vector<std::string> &snap = d.snapshots[k][s];
    // A snapshot may be shorter than the final defaults, and an attribute it lacks counts as
    // empty. With finals {"red", ""} and snapshot {"blue"}, only attribute 0 differs: attribute 1
    // is missing, which equals "".
    for (std::uint32_t a = 0; a < finals.size(); ++a)
      if ((a < snap.size() ? std::string_view(snap[a]) : std::string_view()) != finals[a])
        differs[s].push_back(a), any = true;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  // Without a differing snapshot the final defaults suit every element, so the pass over the
  // elements is skipped.
  if (!any)
    return out;
  const std::vector<std::uint32_t> &of = d.snapshotOf[k];
  for (std::uint32_t i = 0; i < of.size(); ++i)
    for (std::uint32_t a : differs[of[i]])
      out.emplace_back(i, a);
  return out;
}

template <typename H> void setValue(kvr::StringProperty &p, std::uint32_t id, const std::string &v) {
  if constexpr (std::is_same_v<H, node>)
    p.setNodeValue(node(id), v);
  else
    p.setEdgeValue(edge(id), v);
}

// Fills the properties in three layers, each overwriting the one before: the final defaults for
// all elements, the values of snapshots that differ from them, then the values the document gives
// an element itself. Another order would let a default replace an explicit value.
template <typename H>
void elementValues(kvr::Graph &root, const Document &d, Kind k, kvr::ReadBudget &budget) {
  // Indexed by attribute number, as both the snapshot pairs and `Value::attribute` count, so each
  // attribute must add exactly one entry.
  std::vector<kvr::StringProperty *> props;
  for (std::uint32_t a = 0; a < d.attributes[k].size(); ++a) {
    auto *p = root.getLocalProperty<kvr::StringProperty>(identity::hostName(d.attributes[k][a]));
    if constexpr (std::is_same_v<H, node>)
      p->setAllNodeValue(d.defaults[k][a]);
    else
      p->setAllEdgeValue(d.defaults[k][a]);
    props.push_back(p);
  }
  const auto fromDefaults = snapshotValues(d, k);
  charge(budget, fromDefaults.size(), k == NODE ? "the node values that defaults give" : "the edge values that defaults give");
  for (const auto &[element, a] : fromDefaults) {
    const std::vector<std::string> &snap = d.snapshots[k][d.snapshotOf[k][element]];
    // An attribute missing from the snapshot is stored as an empty string, not skipped. With final
    // default "red" and an empty snapshot, skipping it would leave the element "red".
    setValue<H>(*props[a], element, a < snap.size() ? snap[a] : std::string());
  }
  for (const Value &v : d.values[k])
    setValue<H>(*props[v.attribute], v.element, v.text);
}

// ==== View properties =======================================================

bool number(std::string_view s, double &v) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  // std::from_chars takes no leading plus sign, so it is removed here.
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number, so "1.5in" fails. from_chars also reads "inf" and "nan",
  // which the finite test turns away.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

/// "x,y" or "x,y,z", with Graphviz's '!' (pinned) after it.
bool point(std::string_view s, kvr::Coord &c) {
  if (!s.empty() && s.back() == '!')
    s.remove_suffix(1);
  double v[3] = {0, 0, 0};
  int n = 0;
  // Reads at most three numbers. "1,2" ends with n = 2 and z left at 0; "1,2,3,4" stops at n = 3
  // with "4" still in `s`, which the test after the loop refuses, as it does a lone "5".
  for (; n < 3 && !s.empty(); ++n) {
    const std::size_t comma = s.find(',');
    if (!number(s.substr(0, comma), v[n]))
      return false;
    s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
  }
  if (n < 2 || !s.empty())
    return false;
  // `c` is written only on success; a refused text leaves the caller's value as it was.
  c = kvr::Coord(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
  return true;
}

/// An edge's spline "e,x,y s,x,y x,y x,y ...": its points but the arrows'
/// ends (the s and e points).
bool spline(std::string_view s, std::vector<kvr::Coord> &bends) {
  // The caller passes the same vector for each edge, so the last edge's points must go first.
  bends.clear();
  while (!s.empty()) {
    // A semicolon separates like a space, so the points of several splines run together into one
    // list. Two separators in a row give an empty part, which is passed over.
    const std::size_t space = s.find_first_of(" \t\n;");
    std::string_view part = s.substr(0, space);
    s = space == std::string_view::npos ? std::string_view() : s.substr(space + 1);
    if (part.empty())
      continue;
    if (part.size() > 2 && (part[0] == 's' || part[0] == 'e') && part[1] == ',')
      continue;
    kvr::Coord c;
    // One bad point refuses the whole spline. `bends` may then hold the points before it, so it is
    // of use only when the result is true.
    if (!point(part, c))
      return false;
    bends.push_back(c);
  }
  return !bends.empty();
}

/// A label as Graphviz shows it: \N the node's name, \E the edge's, \G the
/// graph's, \T and \H the edge's ends, \n \l \r line ends; an HTML label's
/// text as it stands.
std::string shownLabel(std::string_view label, std::string_view nodeName, const Document &d,
                       const std::pair<std::uint32_t, std::uint32_t> *ends) {
  // Only the outer brackets go: "<<b>x</b>>" becomes "<b>x</b>", and backslashes inside are not
  // expanded.
  if (label.size() >= 2 && label.front() == '<' && label.back() == '>')
    return std::string(label.substr(1, label.size() - 2));
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // A backslash at the very end has nothing to escape and stands for itself; this test also
    // keeps the `++i` below within the label.
    if (label[i] != '\\' || i + 1 == label.size()) {
      out += label[i];
      continue;
    }
    const char c = label[++i];
    switch (c) {
    case 'N':
      out += nodeName;
      break;
    case 'G':
      out += d.name;
      break;
    case 'E':
      // `ends` is null for a node's label, where \E, \T and \H therefore give nothing.
      if (ends != nullptr)
        out += d.nodeNames[ends->first] + (d.directed ? "->" : "--") + d.nodeNames[ends->second];
      break;
    case 'T':
      if (ends != nullptr)
        out += d.nodeNames[ends->first];
      break;
    case 'H':
      if (ends != nullptr)
        out += d.nodeNames[ends->second];
      break;
    case 'n':
    case 'l':
    case 'r':
      out += '\n';
      break;
    default:
      // Any other escaped character loses its backslash, so a doubled backslash comes out as one.
      out += c;
    }
  }
  return out;
}

class ViewDeriver {
public:
  ViewDeriver(kvr::Graph &root, const Document &d, kvr::ReadBudget &budget) : root_(root), d_(d), budget_(budget) {}

  void derive() {
    nodes();
    edges();
  }

private:
  /// The attribute's values of every element of kind `k`; empty when the
  /// document declares no such attribute.
  std::vector<std::string_view> values(Kind k, const char *name) const {
    for (std::uint32_t a = 0; a < d_.attributes[k].size(); ++a)
      if (d_.attributes[k][a] == name)
        return d_.effective(k, a);
    return {};
  }
  /// The view property `name`; null where an attribute of the document has
  /// the name.
  template <typename P> P *property(const char *name) {
    // A property already there belongs to the document unless `made_` has its name, and then it is
    // left alone. Names in `made_` are shared: edges() gets the label property that nodes() made.
    // This works only if the document's attributes became properties before derive() runs.
    if (kvr::PropertyInterface *p = root_.getLocalProperty(name))
      return dynamic_cast<P *>(p) != nullptr && made_.count(name) != 0 ? static_cast<P *>(p) : nullptr;
    made_.insert(name);
    return root_.getLocalProperty<P>(name);
  }
  void spend(std::size_t n) { charge(budget_, n, "the view property values"); }

  void nodes() {
    const std::size_t n = d_.nodeNames.size();
    const auto label = values(NODE, "label");
    if (!label.empty())
      if (auto *p = property<kvr::StringProperty>(view::LABEL)) {
        // The charge is for every node, whether or not its value can be read, and comes before the
        // first is stored.
        spend(n);
        for (std::uint32_t i = 0; i < n; ++i)
          p->setNodeValue(node(i), shownLabel(label[i], d_.nodeNames[i], d_, nullptr));
      }
    const auto pos = values(NODE, "pos");
    if (!pos.empty())
      if (auto *p = property<kvr::LayoutProperty>(view::LAYOUT)) {
        spend(n);
        kvr::Coord c;
        for (std::uint32_t i = 0; i < n; ++i)
          if (point(pos[i], c))
            p->setNodeValue(node(i), c);
      }
    const auto fill = values(NODE, "fillcolor"), color = values(NODE, "color");
    if (!fill.empty() || !color.empty())
      if (auto *p = property<kvr::ColorProperty>(view::COLOR)) {
        spend(n);
        kvr::Color c;
        // fillcolor wins, and color is tried when fillcolor is undeclared or does not parse. A
        // node with neither keeps the property's default.
        for (std::uint32_t i = 0; i < n; ++i)
          if ((!fill.empty() && parseColor(fill[i], c)) || (!color.empty() && parseColor(color[i], c)))
            p->setNodeValue(node(i), c);
      }
    const auto width = values(NODE, "width"), height = values(NODE, "height");
    if (!width.empty() || !height.empty())
      if (auto *p = property<kvr::SizeProperty>(view::SIZE)) {
        spend(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          double w = 0.75, h = 0.5; // Graphviz's own, in inches
          // The two are read separately, so a missing width does not keep the height from being
          // read. A node with width 2 in a document without heights gets the size 2 by 0.5 by 1.
          const bool hasW = !width.empty() && number(width[i], w), hasH = !height.empty() && number(height[i], h);
          if (hasW || hasH)
            p->setNodeValue(node(i), kvr::Size(static_cast<float>(w), static_cast<float>(h), 1));
        }
      }
    penwidth<node>(NODE, n);
    const auto shape = values(NODE, "shape");
    if (!shape.empty())
      if (auto *p = property<kvr::StringProperty>(view::SHAPE_NAME)) {
        spend(n);
        for (std::uint32_t i = 0; i < n; ++i)
          p->setNodeValue(node(i), std::string(shape[i]));
      }
  }

  void edges() {
    const std::size_t m = d_.edges.size();
    const auto label = values(EDGE, "label");
    if (!label.empty())
      if (auto *p = property<kvr::StringProperty>(view::LABEL)) {
        spend(m);
        // The node name is empty here, so \N in an edge's label gives nothing.
        for (std::uint32_t i = 0; i < m; ++i)
          p->setEdgeValue(edge(i), shownLabel(label[i], std::string_view(), d_, &d_.edges[i]));
      }
    const auto pos = values(EDGE, "pos");
    if (!pos.empty())
      if (auto *p = property<kvr::LayoutProperty>(view::LAYOUT)) {
        spend(m);
        std::vector<kvr::Coord> bends;
        for (std::uint32_t i = 0; i < m; ++i)
          if (spline(pos[i], bends))
            p->setEdgeValue(edge(i), bends);
      }
    const auto color = values(EDGE, "color");
    if (!color.empty())
      if (auto *p = property<kvr::ColorProperty>(view::COLOR)) {
        spend(m);
        kvr::Color c;
        for (std::uint32_t i = 0; i < m; ++i)
          if (parseColor(color[i], c))
            p->setEdgeValue(edge(i), c);
      }
    penwidth<edge>(EDGE, m);
  }

  // Called for nodes and then for edges, which share one property. It returns before charging when
  // the document declares no penwidth or has its own attribute under the view's name.
  template <typename H> void penwidth(Kind k, std::size_t n) {
    const auto width = values(k, "penwidth");
    if (width.empty())
      return;
    auto *p = property<kvr::DoubleProperty>(view::BORDER_WIDTH);
    if (p == nullptr)
      return;
    spend(n);
    double w = 0;
    for (std::uint32_t i = 0; i < n; ++i)
      if (number(width[i], w)) {
        if constexpr (std::is_same_v<H, node>)
          p->setNodeValue(node(i), w);
        else
          p->setEdgeValue(edge(i), w);
      }
  }

  kvr::Graph &root_;
  const Document &d_;
  kvr::ReadBudget &budget_;
  // Names of the view properties made by this object, which tell them from the document's
  // attributes in property().
  std::set<std::string> made_;
};

std::unique_ptr<kvr::Graph> build(const Document &d, kvr::ReadBudget &budget) {
  std::unique_ptr<kvr::Graph> root = kvr::newGraph();
  // Everything after this takes a document position as the host id: node(i) is the i-th name and
  // edge(i) the i-th edge. Nodes and edges must therefore be added to the new graph in document
  // order, before anything else adds elements.
  root->addNodes(static_cast<unsigned int>(d.nodeNames.size()));
  {
    std::vector<std::pair<node, node>> ends;
    ends.reserve(d.edges.size());
    for (const auto &[t, h] : d.edges)
      ends.emplace_back(node(t), node(h));
    root->addEdges(std::move(ends));
  }
  // Integer names as int or long, as every text format keeps them, but
  // where edge keys need the ids to be text, or an HTML name its brackets.
  if (d.edgeKeys.empty() && !d.htmlNames) {
    d.nodeIds.store(*root);
  } else {
    auto *ids = root->getLocalProperty<kvr::StringProperty>(identity::ID);
    for (std::uint32_t i = 0; i < d.nodeNames.size(); ++i)
      ids->setNodeValue(node(i), d.nodeNames[i]);
    for (const auto &[e, key] : d.edgeKeys)
      ids->setEdgeValue(edge(e), key);
  }

  if (d.named)
    root->setAttribute(identity::ID, d.name);
  if (!d.directed)
    root->setAttribute(identity::EDGEDEFAULT, std::string("undirected"));
  if (d.strict)
    root->setAttribute(STRICT, true);
  for (const auto &[a, v] : d.rootValues)
    root->setAttribute(identity::hostName(d.attributes[GRAPH][a]), v);

  elementValues<node>(*root, d, NODE, budget);
  elementValues<edge>(*root, d, EDGE, budget);

  std::vector<kvr::Graph *> subs;
  subs.reserve(d.subgraphs.size());
  for (const Subgraph &s : d.subgraphs) {
    // `parent` is 0 for the root and otherwise one more than the parent's position: 2 means
    // subs[1]. A parent must come before its children in `d.subgraphs`, or its entry would not
    // exist yet.
    kvr::Graph *g = (s.parent == 0 ? root.get() : subs[s.parent - 1])->addSubGraph();
    subs.push_back(g);
    g->setAttribute(identity::ID, s.name);
    for (const auto &[a, v] : s.values)
      g->setAttribute(identity::hostName(d.attributes[GRAPH][a]), v);
    for (std::uint32_t n : s.nodes)
      g->addNode(node(n));
    for (std::uint32_t e : s.edges)
      g->addEdge(edge(e));
  }
  // Comes after elementValues(), so that property() can see which names the document's attributes
  // have taken.
  ViewDeriver(*root, d, budget).derive();
  return root;
}

} // namespace
} // namespace dot

// One budget covers reading the text, parsing it and building the graph, so their costs add up
// against the same limits. No graph is made until parse() has returned the whole document.
std::unique_ptr<kvr::Graph> readDot(std::istream &in, const kvr::ReadOptions &options) {
  kvr::ReadBudget budget(options);
  const TextDocument text = readTextDocument(in, budget);
  const dot::Document d = dot::parse(text.text(), budget);
  return dot::build(d, budget);
}

} // namespace kvrb
