//===- GraphMLWriter.cpp - a hierarchy as GraphML -------------------------===//
//
// A hierarchy whose subgraphs nest the way GraphML's graphs do (each one
// held by a node of its parent, each element in a chain of subgraphs) is
// written nested: a subgraph's <graph> inside the <node> holding it, every
// element in the innermost graph holding it. Any other hierarchy is written
// flat: every node and edge of the root once, with the subgraph tree in
// graph data and each element's innermost subgraphs in node and edge data,
// which our reader turns back into the hierarchy.
//
// Both walks are iterative, and neither lists an element's enclosing
// subgraphs, so the document stays linear in the hierarchy's size at any
// depth. Output goes through one buffer; values are formatted straight from
// the typed properties.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GraphML.h"

#include "Names.h"
#include "WriterState.h"

#include "Elements.h"
#include "PreOrder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvrb {
namespace {

using namespace gmlw;
using kvr::DataType;

constexpr unsigned int NONE = kvrb::NO_POSITION;

/// A list of indexes for each element position: items[offsets[pos],
/// offsets[pos + 1]), ascending.
struct PerPosition {
  std::vector<unsigned int> offsets; // count + 1 entries
  std::vector<unsigned int> items;
  std::size_t count(std::size_t pos) const { return offsets[pos + 1] - offsets[pos]; }
  const unsigned int *begin(std::size_t pos) const { return items.data() + offsets[pos]; }
  const unsigned int *end(std::size_t pos) const { return items.data() + offsets[pos + 1]; }
};

/// The (position, index) pairs of `found` as lists by position, each
/// keeping the order of `found`.
PerPosition byPosition(std::size_t count, const std::vector<std::pair<unsigned int, unsigned int>> &found) {
  PerPosition m;
  m.offsets.assign(count + 1, 0);
  for (const auto &f : found)
    ++m.offsets[f.first + 1];
  for (std::size_t i = 1; i <= count; ++i)
    m.offsets[i] += m.offsets[i - 1];
  m.items.resize(found.size());
  std::vector<unsigned int> fill(m.offsets.begin(), m.offsets.end() - 1);
  for (const auto &f : found)
    m.items[fill[f.first]++] = f.second;
  return m;
}

/// For each element position, the innermost subgraphs holding it, as
/// indexes into the pre-order list of subgraphs.
using Innermost = PerPosition;

/// The slots an element of one kind looks at, as indexes into the plan's
/// slots: those every element looks at, and for each element those of the
/// other slots that may have data for it.
struct SlotChoice {
  std::vector<unsigned int> rootSlots; // ascending; looked at by every element
  PerPosition owned;                   // by position, ascending
};

class Writer {
public:
  Writer(std::ostream &os, const Graph &g) : out_(os), root_(*g.getRootGraph()), index_(root_) {}
  void run();

private:
  void collectSubgraphs();
  /// The position of element `id` in the root; NONE when it has none.
  template <typename Element> unsigned int position(unsigned int id) const;
  template <typename Element> Innermost innermost(std::size_t count) const;
  template <typename Element> SlotChoice chooseSlots(const std::vector<ElementSlot> &slots, std::size_t count) const;
  bool nestable();
  void chooseIds();
  void writeHeader();
  void writeKeys();
  void writeFlat();
  void writeNested();
  /// <graph ...> and its data; `gi` 0 is the root, i + 1 subgraphs_[i].
  void openGraph(unsigned int gi, std::size_t depth);
  void writeGraphData(const Graph &g, std::size_t depth, bool flatRoot);
  void writeGraphDatum(const GraphSlot &s, const Graph &g, std::size_t depth);
  /// Writes the node's start tag and children; leaves it open (true) when it
  /// holds a graph to be written next.
  bool writeNode(std::size_t pos, std::size_t depth);
  void writeEdge(std::size_t pos, std::size_t depth);
  /// The node's <port>s, opening its start tag first where `open` is false.
  void writePorts(node n, std::size_t depth, bool &open);
  /// The membership data (flat form) and the values of `x`; true when
  /// that opened the start tag.
  template <typename Element>
  bool writeContent(const std::string &memberKey, const Innermost &m, const std::vector<ElementSlot> &slots,
                    const SlotChoice &choice, Element x, const char *kind, std::size_t pos, std::size_t depth);
  void writeMembership(const std::string &key, const Innermost &m, std::size_t pos, std::size_t depth);
  /// `key`: the key's id as attribute text (Key::idText; a made-up id is its own).
  void dataStart(const std::string &key, const std::string *localNs, std::size_t depth);
  template <typename Element>
  void writeSlots(const std::vector<ElementSlot> &slots, const SlotChoice &choice, Element x, const char *kind,
                  std::size_t pos, bool &open, std::size_t depth);
  void writeExtra(const std::string &text, const char *what);
  void nodeId(node n);
  std::string nodeIdText(node n) const;

  XmlOut out_;
  const Graph &root_;
  ElementIndex index_;
  std::vector<const Graph *> subgraphs_; // pre-order, parents first
  std::vector<unsigned int> subtreeEnd_;  // per subgraph: index past its last descendant
  std::vector<std::size_t> parentIndex_;  // per graph index (0 root): its parent's graph index
  Innermost nodeInner_, edgeInner_;
  SlotChoice nodeSlots_, edgeSlots_;
  bool nested_ = false;
  std::vector<unsigned int> holds_; // per node position: graph index it holds, NONE
  // Where ids come from: the root's "graphml.id" when usable for nodes (all
  // there, all different); edges take theirs from it whenever they have one.
  const kvr::StringProperty *ids_ = nullptr;
  // An integer ids property (Python's integer node keys) as the text GraphML
  // ids are: owned here, never added to the graph.
  std::unique_ptr<kvr::StringProperty> idTexts_;
  bool nodeIdsFromProperty_ = false;
  bool spelledIds_ = false; // every node's id is "n<host id>", and host ids are positions
  std::string idText_;      // without spelledIds_: every node's id, escaped, in position order
  struct IdSpan {
    std::size_t start = 0, length = 0;
  };
  std::vector<IdSpan> idSpans_; // by host node id: its id in idText_
  std::string edgeDefault_ = "directed";
  bool fromGraphML_ = false;
  const kvr::StringVectorProperty *ports_ = nullptr;
  /// A node holding a graph gives its ports after the graph: the reader,
  /// meeting them there, made graphml.ports after graphml.subgraph, and
  /// reads that order back only from ports placed so again.
  bool portsAfterGraph_ = false;
  const kvr::StringProperty *sourcePorts_ = nullptr, *targetPorts_ = nullptr, *directed_ = nullptr,
                            *extra_ = nullptr;
  KeyPlan plan_;
};

// ==== The hierarchy ==========================================================

void Writer::collectSubgraphs() {
  kvr::walkPreOrder(root_, [this](const Graph &g, std::size_t parent) {
    if (&g != &root_)
      subgraphs_.push_back(&g);
    parentIndex_.push_back(parent);
  });
  // Subgraph i stands at position i + 1 of the pre-order, after the root.
  const std::vector<std::size_t> ends = kvr::subtreeEnds(parentIndex_);
  subtreeEnd_.resize(subgraphs_.size());
  for (std::size_t i = 0; i < subgraphs_.size(); ++i)
    subtreeEnd_[i] = static_cast<unsigned int>(ends[i + 1] - 1);
}

/// The members of `g` of one kind as ascending, disjoint, maximal runs of
/// ids, appended to `out`: the host's runs where it keeps them (already in
/// that form), else its ids sorted and joined.
template <typename Element> void appendMemberRuns(const Graph &g, std::vector<kvr::IdRun> &out) {
  typedef kvr::Elements<Element> Of;
  std::unique_ptr<kvr::Iterator<kvr::IdRun>> runs(Of::iterateRuns(g));
  if (runs != nullptr) {
    while (runs->hasNext())
      out.push_back(runs->next());
    return;
  }
  std::vector<unsigned int> ids;
  ids.reserve(Of::count(g));
  std::unique_ptr<kvr::Iterator<Element>> it(Of::iterate(g));
  while (it->hasNext())
    ids.push_back(it->next().id);
  std::sort(ids.begin(), ids.end());
  // `out` may end with the previous subgraph's runs, which must not grow.
  const std::size_t start = out.size();
  for (unsigned int id : ids)
    kvr::addToRuns(out, start, id);
}

/// An element is innermost in a subgraph that holds it when none of the
/// subgraph's children does (a child's members are all in its parent, so
/// no deeper graph does either). Each subgraph's runs are taken from the
/// host once and compared once more with its parent's: the work follows
/// the runs and the innermost memberships found, not the elements of every
/// graph, so a chain of nested graphs, each one run, stays linear in its
/// depth.
template <typename Element> Innermost Writer::innermost(std::size_t count) const {
  Innermost m;
  m.offsets.assign(count + 1, 0);
  if (subgraphs_.empty())
    return m;
  std::vector<kvr::IdRun> runs;
  std::vector<std::size_t> runStart(subgraphs_.size() + 1); // subgraph i: runs[runStart[i], runStart[i + 1])
  for (std::size_t i = 0; i < subgraphs_.size(); ++i) {
    runStart[i] = runs.size();
    appendMemberRuns<Element>(*subgraphs_[i], runs);
  }
  runStart[subgraphs_.size()] = runs.size();

  std::vector<std::pair<unsigned int, unsigned int>> found; // position, subgraph index; subgraphs ascending
  std::vector<kvr::IdRun> covered;                          // the children's runs, by first id
  auto add = [&](std::uint64_t from, std::uint64_t to, unsigned int si) {
    for (std::uint64_t id = from; id < to; ++id) {
      const unsigned int pos = position<Element>(static_cast<unsigned int>(id));
      assert(pos != NONE && "a subgraph's elements are in the root");
      found.emplace_back(pos, si);
    }
  };
  for (std::size_t i = 0; i < subgraphs_.size(); ++i) {
    const unsigned int si = static_cast<unsigned int>(i);
    covered.clear();
    std::size_t children = 0;
    for (std::size_t c = i + 1; c < subtreeEnd_[i]; c = subtreeEnd_[c], ++children)
      covered.insert(covered.end(), runs.begin() + runStart[c], runs.begin() + runStart[c + 1]);
    if (children > 1) // siblings' runs interleave and may overlap
      std::sort(covered.begin(), covered.end(),
                [](const kvr::IdRun &a, const kvr::IdRun &b) { return a.first < b.first; });
    // Both lists ascend, so one sweep subtracts the children's runs.
    kvr::subtractRuns(runs.data() + runStart[i], runStart[i + 1] - runStart[i], covered.data(), covered.size(),
                      [&](std::uint64_t from, std::uint64_t to) { add(from, to, si); });
  }
  return byPosition(count, found);
}

template <typename Element> unsigned int Writer::position(unsigned int id) const {
  if constexpr (std::is_same_v<Element, node>)
    return index_.nodeIndex(node(id));
  else
    return index_.edgeIndex(edge(id));
}

/// A property has data only for the elements whose value is not the
/// default: those it lists as such. Looking only there keeps the work to
/// the data written, where every element looking at every slot costs
/// elements times properties (a local property in each graph of a chain
/// 10,000 deep: 10^8 lookups; 16M nodes and 1,000 empty properties: 1.6 *
/// 10^10). A root property holding values for most elements is looked at
/// element by element instead, which spares listing them.
template <typename Element>
SlotChoice Writer::chooseSlots(const std::vector<ElementSlot> &slots, std::size_t count) const {
  typedef kvr::Elements<Element> Of;
  // Listing a value costs about as much as looking at this many elements.
  constexpr std::size_t LISTING_COST = 4;
  SlotChoice choice;
  std::vector<std::pair<unsigned int, unsigned int>> found; // position, slot; slots ascending
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const ElementSlot &s = slots[i];
    const unsigned int si = static_cast<unsigned int>(i);
    if (s.owner == nullptr) {
      // Defaults written as data are looked for element by element.
      const bool everyElement = s.alwaysWrite || s.anyExplicit;
      const std::size_t values = Of::nonDefaultCount(*s.property);
      if (everyElement || values * LISTING_COST >= count) {
        choice.rootSlots.push_back(si);
        continue;
      }
    } else {
      assert(!s.alwaysWrite && !s.anyExplicit && "only root properties write defaults as data");
    }
    std::unique_ptr<kvr::Iterator<Element>> it(Of::nonDefault(*s.property, s.owner));
    while (it->hasNext()) {
      const unsigned int pos = position<Element>(it->next().id);
      if (pos != NONE)
        found.emplace_back(pos, si);
    }
  }
  choice.owned = byPosition(count, found);
  return choice;
}

/// Nested writing needs what a nested document can say: every element in
/// at most one innermost subgraph, every subgraph held by exactly one node
/// of its parent (through "graphml.subgraph"), no node holding two.
bool Writer::nestable() {
  holds_.assign(index_.nodes().size(), NONE);
  if (subgraphs_.empty())
    return true;
  auto *holders = dynamic_cast<const kvr::GraphProperty *>(root_.getLocalProperty(names::SUBGRAPH_PROPERTY));
  if (holders == nullptr)
    return false;
  for (std::size_t pos = 0; pos < index_.nodes().size(); ++pos)
    if (nodeInner_.count(pos) > 1)
      return false;
  for (std::size_t pos = 0; pos < index_.edges().size(); ++pos)
    if (edgeInner_.count(pos) > 1)
      return false;
  std::unordered_map<const Graph *, unsigned int> indexOf;
  for (std::size_t i = 0; i < subgraphs_.size(); ++i)
    indexOf[subgraphs_[i]] = static_cast<unsigned int>(i + 1);
  std::vector<bool> held(subgraphs_.size() + 1, false);
  std::unique_ptr<kvr::Iterator<node>> it(holders->getNonDefaultValuatedNodes());
  while (it->hasNext()) {
    node n = it->next();
    unsigned int pos = index_.nodeIndex(n);
    auto g = indexOf.find(holders->getNodeValue(n));
    if (pos == NONE || g == indexOf.end() || held[g->second])
      return false;
    unsigned int inner = nodeInner_.count(pos) == 0 ? 0 : *nodeInner_.begin(pos) + 1;
    if (inner != parentIndex_[g->second])
      return false;
    held[g->second] = true;
    holds_[pos] = g->second;
  }
  return std::all_of(held.begin() + 1, held.end(), [](bool h) { return h; });
}

/// Whether every node has an id of its own. An open-addressing table of
/// positions, twice the nodes in size, rounded up to a power of two: no
/// allocation per node.
bool distinctIds(const kvr::StringProperty &ids, const std::vector<node> &nodes) {
  std::size_t size = 1;
  while (size < 2 * nodes.size())
    size <<= 1;
  std::vector<unsigned int> table(size, NONE);
  std::hash<std::string_view> hash;
  for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
    const std::string &id = ids.getNodeValue(nodes[pos]);
    if (id.empty())
      return false;
    for (std::size_t slot = hash(id) & (size - 1);; slot = (slot + 1) & (size - 1)) {
      if (table[slot] == NONE) {
        table[slot] = static_cast<unsigned int>(pos);
        break;
      }
      if (ids.getNodeValue(nodes[table[slot]]) == id)
        return false;
    }
  }
  return true;
}

void Writer::chooseIds() {
  const kvr::PropertyInterface *ids = identity::idProperty(root_);
  ids_ = dynamic_cast<const kvr::StringProperty *>(ids);
  if (ids_ == nullptr && ids != nullptr && identity::textIds(*ids)) {
    idTexts_ = std::make_unique<kvr::StringProperty>(const_cast<Graph *>(&root_), ids->getName());
    // Every node's number (0 too: the nodes' ids are used only when all are
    // there and all differ); an edge at 0 has none, as the convention has it.
    for (node n : index_.nodes())
      idTexts_->setNodeValue(n, ids->getNodeStringValue(n));
    std::unique_ptr<kvr::Iterator<kvr::edge>> es(ids->getNonDefaultValuatedEdges());
    while (es->hasNext()) {
      const kvr::edge e = es->next();
      idTexts_->setEdgeValue(e, ids->getEdgeStringValue(e));
    }
    ids_ = idTexts_.get();
  }
  if (ids_ != nullptr)
    nodeIdsFromProperty_ = distinctIds(*ids_, index_.nodes());
  // Edges name two node ids each, in no order: ids "n<host id>" (what
  // igraph and networkx's converters write, and what we make up when the
  // host ids are the positions) are spelled from the id without touching
  // memory; any others are escaped once and found by host id.
  const std::vector<node> &nodes = index_.nodes();
  spelledIds_ = true;
  for (std::size_t pos = 0; pos < nodes.size() && spelledIds_; ++pos) {
    const std::string spelled = "n" + std::to_string(pos);
    spelledIds_ = nodes[pos].id == pos && (!nodeIdsFromProperty_ || ids_->getNodeValue(nodes[pos]) == spelled);
  }
  if (!spelledIds_) {
    unsigned int maxId = 0;
    for (node n : nodes)
      maxId = std::max(maxId, n.id);
    idSpans_.assign(nodes.empty() ? 0 : std::size_t(maxId) + 1, IdSpan{});
    for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
      const std::size_t start = idText_.size();
      if (nodeIdsFromProperty_) {
        const std::string &id = ids_->getNodeValue(nodes[pos]);
        appendEscaped(idText_, id, Escape::Attribute, [&id] { return "the node id '" + id + "'"; });
      } else {
        idText_ += 'n';
        idText_ += std::to_string(pos);
      }
      idSpans_[nodes[pos].id] = {start, idText_.size() - start};
    }
  }
  std::string dir;
  // Written but where the source had none: readers differ on what a
  // missing edgedefault means.
  if (identity::edgeDefault(root_, dir) && (dir == "directed" || dir == "undirected" || dir.empty()))
    edgeDefault_ = dir;
  auto stringProperty = [this](const char *name) {
    return dynamic_cast<const kvr::StringProperty *>(root_.getLocalProperty(name));
  };
  ports_ = dynamic_cast<const kvr::StringVectorProperty *>(root_.getLocalProperty(names::PORTS_PROPERTY));
  if (ports_ != nullptr) {
    std::unique_ptr<kvr::Iterator<PropertyInterface *>> it(root_.getLocalPropertyIterator());
    while (it->hasNext()) {
      const std::string name = it->next()->getName();
      if (name == names::PORTS_PROPERTY)
        break;
      portsAfterGraph_ = portsAfterGraph_ || name == names::SUBGRAPH_PROPERTY;
    }
  }
  sourcePorts_ = stringProperty(names::SOURCEPORT_PROPERTY);
  targetPorts_ = stringProperty(names::TARGETPORT_PROPERTY);
  directed_ = stringProperty(names::DIRECTED_PROPERTY);
  extra_ = stringProperty(names::EXTRA_NAME);
}

// ==== The document ===========================================================

std::string Writer::nodeIdText(node n) const {
  if (nodeIdsFromProperty_)
    return ids_->getNodeValue(n);
  return "n" + std::to_string(index_.nodeIndex(n));
}

void Writer::nodeId(node n) {
  if (spelledIds_) {
    out_.raw("n");
    out_.integer(n.id);
    return;
  }
  assert(n.id < idSpans_.size() && "edges join nodes of the root");
  const IdSpan &span = idSpans_[n.id];
  out_.raw(std::string_view(idText_.data() + span.start, span.length));
}

void Writer::writeExtra(const std::string &text, const char *what) {
  if (text.empty())
    return;
  if (text.front() != ' ')
    out_.raw(" ");
  auto named = [what, &text] { return std::string("the attributes '") + text + "' of " + what; };
  if (!isAttributeText(text))
    throw GraphMLError(named() + " are not attributes of a start tag");
  out_.verbatim(text, named);
}

void Writer::writeHeader() {
  out_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns=\"");
  out_.raw(names::GRAPHML_NS);
  out_.raw("\"");
  std::string declared, schema;
  bool hasSchema = root_.getAttribute(names::SCHEMA_ATTRIBUTE, schema);
  root_.getAttribute(names::XMLNS_ATTRIBUTE, declared);
  bool xsi = false, kvrb = false;
  for (const std::string &entry : namespaceEntries(declared)) {
    std::size_t eq = entry.find('=');
    std::string prefix = entry.substr(0, eq), uri = entry.substr(eq + 1);
    if (prefix.empty())
      continue; // the default namespace is GraphML's
    out_.attribute("xmlns:" + prefix, uri, [&entry] { return "the namespace declaration " + entry; });
    xsi |= prefix == "xsi";
    kvrb |= prefix == names::KVRB_PREFIX;
  }
  if (!fromGraphML_ && !hasSchema) {
    schema = names::GRAPHML_SCHEMA;
    hasSchema = true;
  }
  if (hasSchema && !xsi) {
    out_.attribute("xmlns:xsi", names::XSI_NS, [] { return std::string(); });
  }
  if (plan_.usesKvrbNamespace && !kvrb)
    out_.attribute(std::string("xmlns:") + names::KVRB_PREFIX, names::KVRB_NS, [] { return std::string(); });
  if (hasSchema)
    out_.attribute("xsi:schemaLocation", schema, [] { return std::string("the schema location"); });
  out_.raw(">");
}

void Writer::writeKeys() {
  for (const Key &k : plan_.keys) {
    out_.indent(1);
    out_.raw("<key id=\"");
    out_.raw(k.idText);
    out_.raw("\"");
    out_.raw(k.attributes);
    if (!k.hasDefault) {
      out_.raw("/>");
      continue;
    }
    out_.raw(">");
    out_.indent(2);
    out_.raw("<default");
    out_.raw(k.localNs);
    out_.raw(">");
    out_.raw(k.defaultMarkup);
    out_.raw("</default>");
    out_.indent(1);
    out_.raw("</key>");
  }
}

void Writer::dataStart(const std::string &key, const std::string *localNs, std::size_t depth) {
  out_.indent(depth);
  out_.raw("<data key=\"");
  out_.raw(key);
  out_.raw("\"");
  if (localNs != nullptr)
    out_.raw(*localNs);
  out_.raw(">");
}

void Writer::writeGraphDatum(const GraphSlot &s, const Graph &g, std::size_t depth) {
  const DataType *d = g.getAttributes().getData(s.attribute);
  if (d == nullptr)
    return;
  AttributeKind kind = attributeKind(*d);
  if (!slotFits(s, kind))
    return;
  if (std::find(s.defaulted.begin(), s.defaulted.end(), g.getId()) != s.defaulted.end() &&
      sameAsText(*d, s.defaultText, index_))
    return;
  dataStart(*s.keyId, s.localNs, depth);
  auto what = [&s, &g] { return "the attribute '" + s.attribute + "' of graph " + std::to_string(g.getId()); };
  if (s.xml && kind == AttributeKind::String)
    out_.content(*static_cast<const std::string *>(d->value), what);
  else
    writeAttributeValue(out_, *d, index_, what);
  out_.raw("</data>");
}

void Writer::writeGraphData(const Graph &g, std::size_t depth, bool flatRoot) {
  if (flatRoot && !plan_.hierarchyKey.empty()) {
    dataStart(plan_.hierarchyKey, nullptr, depth);
    for (std::size_t i = 0; i < subgraphs_.size(); ++i) {
      if (i > 0)
        out_.raw(" ");
      out_.integer(subgraphs_[i]->getId());
      out_.raw(":");
      out_.integer(subgraphs_[i]->getParentGraph()->getId());
    }
    out_.raw("</data>");
  }
  for (const GraphSlot &s : plan_.graphSlots) {
    if (flatRoot && s.only != nullptr)
      writeGraphDatum(s, *s.only, depth);
    else if (!flatRoot && (s.only == nullptr || s.only == &g))
      writeGraphDatum(s, g, depth);
  }
}

void Writer::openGraph(unsigned int gi, std::size_t depth) {
  const Graph &g = gi == 0 ? root_ : *subgraphs_[gi - 1];
  out_.indent(depth);
  out_.raw("<graph");
  std::string id, dir, extra;
  if (identity::graphId(g, id))
    out_.attribute("id", id, [&id] { return "the graph id '" + id + "'"; });
  else if (gi == 0 && !fromGraphML_)
    out_.raw(" id=\"G\"");
  if (gi == 0) {
    if (!edgeDefault_.empty()) {
      out_.raw(" edgedefault=\"");
      out_.raw(edgeDefault_);
      out_.raw("\"");
    }
  } else if (identity::edgeDefault(g, dir) && !dir.empty()) {
    out_.attribute("edgedefault", dir, [&dir] { return "the edgedefault '" + dir + "'"; });
  }
  if (g.getAttribute(names::EXTRA_NAME, extra))
    writeExtra(extra, "a graph");
  out_.raw(">");
  writeGraphData(g, depth + 1, gi == 0 && !nested_);
}

template <typename Element>
void Writer::writeSlots(const std::vector<ElementSlot> &slots, const SlotChoice &choice, Element x, const char *kind,
                        std::size_t pos, bool &open, std::size_t depth) {
  // The root's slots and the element's own, merged in slot order.
  auto r = choice.rootSlots.begin();
  const unsigned int *o = choice.owned.begin(pos), *oEnd = choice.owned.end(pos);
  while (r != choice.rootSlots.end() || o != oEnd) {
    const bool root = o == oEnd || (r != choice.rootSlots.end() && *r < *o);
    const ElementSlot &s = slots[root ? *r++ : *o++];
    // An owned slot comes from its owner's non-default values, which
    // name its own elements only.
    assert((s.owner == nullptr || s.owner->isElement(x)) && "an owned slot is the owner's element's");
    if (s.values->atDefault(x.id) && !(s.alwaysWrite && !(s.anyAbsent && s.absentIds.test(x.id))) &&
        !(s.anyExplicit && s.explicitIds.test(x.id)))
      continue;
    if (!open) {
      out_.raw(">");
      open = true;
    }
    dataStart(*s.keyId, s.localNs, depth);
    s.values->write(out_, x.id, [&s, &x, kind, this] {
      std::string id;
      if constexpr (std::is_same_v<Element, node>)
        id = nodeIdText(x);
      else
        id = ids_ != nullptr ? ids_->getEdgeValue(x) : "e" + std::to_string(index_.edgeIndex(x));
      return "the value of '" + s.name + "' on " + kind + " '" + id + "'";
    });
    out_.raw("</data>");
  }
}

template <typename Element>
bool Writer::writeContent(const std::string &memberKey, const Innermost &m, const std::vector<ElementSlot> &slots,
                          const SlotChoice &choice, Element x, const char *kind, std::size_t pos, std::size_t depth) {
  bool open = false;
  if (!nested_ && m.count(pos) != 0) {
    out_.raw(">");
    open = true;
    writeMembership(memberKey, m, pos, depth);
  }
  writeSlots(slots, choice, x, kind, pos, open, depth);
  return open;
}

void Writer::writeMembership(const std::string &key, const Innermost &m, std::size_t pos, std::size_t depth) {
  if (key.empty() || m.count(pos) == 0)
    return;
  dataStart(key, nullptr, depth);
  for (const unsigned int *g = m.begin(pos); g != m.end(pos); ++g) {
    if (g != m.begin(pos))
      out_.raw(" ");
    out_.integer(subgraphs_[*g]->getId());
  }
  out_.raw("</data>");
}

void Writer::writePorts(node n, std::size_t depth, bool &open) {
  if (ports_ == nullptr)
    return;
  for (const std::string &port : ports_->getNodeValue(n)) {
    if (!open) {
      out_.raw(">");
      open = true;
    }
    out_.indent(depth);
    out_.raw("<port");
    out_.attribute("name", port, [&port] { return "the port '" + port + "'"; });
    out_.raw("/>");
  }
}

bool Writer::writeNode(std::size_t pos, std::size_t depth) {
  node n = index_.nodes()[pos];
  out_.indent(depth);
  out_.raw("<node id=\"");
  nodeId(n);
  out_.raw("\"");
  if (extra_ != nullptr)
    writeExtra(extra_->getNodeValue(n), "a node");
  bool open = writeContent(plan_.nodeMemberKey, nodeInner_, plan_.nodeSlots, nodeSlots_, n, "node", pos, depth + 1);
  bool holds = nested_ && holds_[pos] != NONE;
  if (!(holds && portsAfterGraph_))
    writePorts(n, depth + 1, open);
  if (holds) {
    if (!open)
      out_.raw(">");
    return true;
  }
  if (!open) {
    out_.raw("/>");
    return false;
  }
  out_.indent(depth);
  out_.raw("</node>");
  return false;
}

void Writer::writeEdge(std::size_t pos, std::size_t depth) {
  edge e = index_.edges()[pos];
  const std::pair<node, node> &ends = root_.getEdgeEnds(e);
  out_.indent(depth);
  out_.raw("<edge");
  if (ids_ != nullptr) {
    const std::string &id = ids_->getEdgeValue(e);
    if (!id.empty())
      out_.attribute("id", id, [&id] { return "the edge id '" + id + "'"; });
  } else {
    out_.raw(" id=\"e");
    out_.integer(static_cast<std::int64_t>(pos));
    out_.raw("\"");
  }
  out_.raw(" source=\"");
  nodeId(ends.first);
  out_.raw("\" target=\"");
  nodeId(ends.second);
  out_.raw("\"");
  auto attribute = [this, e](const kvr::StringProperty *p, const char *name) {
    if (p == nullptr)
      return;
    const std::string &v = p->getEdgeValue(e);
    if (!v.empty())
      out_.attribute(name, v, [&v, name] { return std::string("the ") + name + " '" + v + "'"; });
  };
  attribute(sourcePorts_, "sourceport");
  attribute(targetPorts_, "targetport");
  attribute(directed_, "directed");
  if (extra_ != nullptr)
    writeExtra(extra_->getEdgeValue(e), "an edge");
  bool open = writeContent(plan_.edgeMemberKey, edgeInner_, plan_.edgeSlots, edgeSlots_, e, "edge", pos, depth + 1);
  if (!open) {
    out_.raw("/>");
    return;
  }
  out_.indent(depth);
  out_.raw("</edge>");
}

void Writer::writeFlat() {
  openGraph(0, 1);
  for (std::size_t pos = 0; pos < index_.nodes().size(); ++pos)
    writeNode(pos, 2);
  for (std::size_t pos = 0; pos < index_.edges().size(); ++pos)
    writeEdge(pos, 2);
  out_.indent(1);
  out_.raw("</graph>");
}

/// Nodes go into the innermost graph holding them, in the root's order.
/// Edges go into theirs, each at the latest place in that graph that keeps
/// the root's edge order: after the graph's last node where the order
/// allows, as GraphML writers put them. Places are the gaps between a
/// graph's nodes, numbered in document order.
void Writer::writeNested() {
  const std::size_t graphs = subgraphs_.size() + 1;
  auto innerOf = [](const Innermost &m, std::size_t pos) {
    return m.count(pos) == 0 ? 0u : *m.begin(pos) + 1;
  };
  // The nodes of each graph, in the root's order.
  std::vector<unsigned int> nodeStart(graphs + 1, 0), direct(index_.nodes().size());
  for (std::size_t pos = 0; pos < index_.nodes().size(); ++pos)
    ++nodeStart[innerOf(nodeInner_, pos) + 1];
  for (std::size_t g = 1; g <= graphs; ++g)
    nodeStart[g] += nodeStart[g - 1];
  {
    std::vector<unsigned int> fill(nodeStart.begin(), nodeStart.end() - 1);
    for (std::size_t pos = 0; pos < index_.nodes().size(); ++pos)
      direct[fill[innerOf(nodeInner_, pos)]++] = static_cast<unsigned int>(pos);
  }
  // Gap k of graph g (before its k-th node) is gapNumber[gapStart[g] + k].
  std::vector<unsigned int> gapStart(graphs + 1, 0);
  for (std::size_t g = 0; g < graphs; ++g)
    gapStart[g + 1] = gapStart[g] + (nodeStart[g + 1] - nodeStart[g]) + 1;
  std::vector<unsigned int> gapNumber(gapStart[graphs]);

  struct Frame {
    unsigned int g, k; // graph index, next of its nodes
  };
  // Walks the document's shape, calling `gap(g, k)` at each gap and
  // `node(g, k)` before each node, `enter(g)` / `leave(g)` around graphs.
  auto walk = [&](auto gap, auto nodeAt, auto enter, auto leave) {
    std::vector<Frame> stack{{0, 0}};
    enter(0u, std::size_t(1));
    gap(0u, 0u, std::size_t(1));
    while (!stack.empty()) {
      Frame &f = stack.back();
      const unsigned int count = nodeStart[f.g + 1] - nodeStart[f.g];
      if (f.k < count) {
        const unsigned int pos = direct[nodeStart[f.g] + f.k];
        const std::size_t depth = stack.size();
        ++f.k;
        if (nodeAt(pos, depth) && holds_[pos] != NONE) {
          const unsigned int s = holds_[pos];
          stack.push_back({s, 0});
          enter(s, depth + 1);
          gap(s, 0u, depth + 1);
        } else {
          gap(f.g, f.k, depth);
        }
        continue;
      }
      const unsigned int g = f.g;
      const std::size_t depth = stack.size();
      stack.pop_back();
      leave(g, depth);
      if (!stack.empty())
        gap(stack.back().g, stack.back().k, stack.size());
    }
  };
  unsigned int counter = 0;
  walk([&](unsigned int g, unsigned int k, std::size_t) { gapNumber[gapStart[g] + k] = counter++; },
       [](unsigned int, std::size_t) { return true; }, [](unsigned int, std::size_t) {},
       [](unsigned int, std::size_t) {});

  // Each edge's gap, from the last edge back.
  const std::size_t edgeCount = index_.edges().size();
  std::vector<unsigned int> edgeGap(edgeCount);
  unsigned int bound = NONE;
  for (std::size_t pos = edgeCount; pos-- > 0;) {
    unsigned int g = innerOf(edgeInner_, pos);
    const unsigned int *first = gapNumber.data() + gapStart[g], *last = gapNumber.data() + gapStart[g + 1];
    const unsigned int *at = std::upper_bound(first, last, bound);
    // Where the order cannot be kept, the edge goes to its graph's last
    // gap, after the graph's nodes: the order a reader then gives the edges
    // is kept when the document read is written again.
    edgeGap[pos] = at == first ? *(last - 1) : *(at - 1);
    bound = edgeGap[pos];
  }
  std::vector<unsigned int> bucketStart(counter + 1, 0), bucket(edgeCount);
  for (std::size_t pos = 0; pos < edgeCount; ++pos)
    ++bucketStart[edgeGap[pos] + 1];
  for (std::size_t i = 1; i <= counter; ++i)
    bucketStart[i] += bucketStart[i - 1];
  {
    std::vector<unsigned int> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t pos = 0; pos < edgeCount; ++pos)
      bucket[fill[edgeGap[pos]]++] = static_cast<unsigned int>(pos);
  }
  // The node holding each graph, by position.
  std::vector<unsigned int> holder(graphs, NONE);
  for (std::size_t pos = 0; pos < holds_.size(); ++pos)
    if (holds_[pos] != NONE)
      holder[holds_[pos]] = static_cast<unsigned int>(pos);
  // Edges and closing tags come at the depth of the graph's content.
  walk(
      [&](unsigned int g, unsigned int k, std::size_t depth) {
        unsigned int number = gapNumber[gapStart[g] + k];
        for (unsigned int i = bucketStart[number]; i < bucketStart[number + 1]; ++i)
          writeEdge(bucket[i], 2 * depth);
      },
      [&](unsigned int pos, std::size_t depth) { return writeNode(pos, 2 * depth); },
      [&](unsigned int g, std::size_t depth) { openGraph(g, 2 * depth - 1); },
      [&](unsigned int g, std::size_t depth) {
        out_.indent(2 * depth - 1);
        out_.raw("</graph>");
        if (g != 0) {
          if (portsAfterGraph_) {
            bool open = true;
            writePorts(index_.nodes()[holder[g]], 2 * depth - 1, open);
          }
          out_.indent(2 * depth - 2);
          out_.raw("</node>");
        }
      });
}

void Writer::run() {
  collectSubgraphs();
  nodeInner_ = innermost<node>(index_.nodes().size());
  edgeInner_ = innermost<edge>(index_.edges().size());
  nested_ = nestable();
  chooseIds();
  fromGraphML_ = root_.getAttributes().exists(names::KEYS_ATTRIBUTE);

  PlanInput in;
  in.root = &root_;
  in.index = &index_;
  in.subgraphs = &subgraphs_;
  in.nested = nested_;
  in.idsAreNodeIds = nodeIdsFromProperty_;
  // The root's declarations are known before the keys that may need more.
  std::string declared;
  root_.getAttribute(names::XMLNS_ATTRIBUTE, declared);
  in.rootNamespaces = namespaceEntries(declared);
  plan_ = planKeys(in);
  nodeSlots_ = chooseSlots<node>(plan_.nodeSlots, index_.nodes().size());
  edgeSlots_ = chooseSlots<edge>(plan_.edgeSlots, index_.edges().size());

  writeHeader();
  writeKeys();
  for (const GraphSlot &s : plan_.documentSlots)
    if (s.beforeGraph)
      writeGraphDatum(s, root_, 1);
  if (nested_ && !subgraphs_.empty())
    writeNested();
  else
    writeFlat();
  for (const GraphSlot &s : plan_.documentSlots)
    if (!s.beforeGraph)
      writeGraphDatum(s, root_, 1);
  out_.raw("\n</graphml>\n");
  out_.flush();
}

} // namespace

void writeGraphML(std::ostream &os, const kvr::Graph &g) { Writer(os, g).run(); }

} // namespace kvrb
