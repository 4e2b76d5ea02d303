//===- GraphMLReader.cpp - a GraphML document as a host hierarchy ---------===//
//
// One pass over the document's events (XmlParser, over libxml2) with a stack
// of open elements, so a nesting of any depth costs heap, not call stack.
// Nodes are made as they are declared, so the document's order becomes the
// root's order. An edge is made at its end tag when both its ends are known;
// once one edge waits for a node declared later, every later edge waits
// behind it, so edges too keep the document's order. Anything the mapping
// cannot carry is refused with the line and column where it stands.
//
// This file holds the document's structure; ReaderKeys.cpp, ReaderValues.cpp
// and ReaderView.cpp the rest (ReaderState.h).
//
//===----------------------------------------------------------------------===//
#include "ReaderState.h"

#include "Names.h"


#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kvrb {

namespace gml {

namespace {

/// Reports the progress callback every this many nodes and edges.
constexpr std::uint64_t PROGRESS_STEP = 65536;

bool isSpace(std::string_view s) { return std::all_of(s.begin(), s.end(), xmlSpace); }

} // namespace

Reader::Reader(std::istream &in, const kvr::ReadOptions &options)
    : fast_(kvr::fastPaths()), xml_(in, *this, fast_ ? options.stretchBytes : 0), options_(options),
      budget_(options), root_(kvr::newGraph()),
      members_(*root_, [this](std::uint64_t n) { charge(n); }, !(fast_ && options.membershipRuns)) {}

void Reader::failAt(XmlPos p, const std::string &message) const { throw GraphMLError(p.line, p.column, message); }

void Reader::fail(const kvr::Where &where, const std::string &message) {
  if (where.kind() == kvr::Where::Kind::LineColumn)
    failAt({where.line(), where.column()}, message);
  throw GraphMLError(message);
}

void Reader::lacks(const XmlElement &e, const char *name) const {
  fail("<" + std::string(e.local) + "> lacks the attribute '" + name + "'");
}

std::string Reader::required(const XmlElement &e, const char *name) const {
  const std::string_view *v = e.find(name);
  if (v == nullptr)
    lacks(e, name);
  return std::string(*v);
}

/// An element of the document's GraphML namespace, or of none.
bool Reader::ours(const XmlElement &e) const {
  return e.ns.empty() || e.ns == names::GRAPHML_NS || e.ns == names::GRAPHML_OLD_NS;
}

std::string Reader::extraAttributes(const XmlElement &e, std::initializer_list<std::string_view> known) {
  std::string out;
  for (const XmlAttribute &a : e.attributes)
    if (a.declaration || !a.prefix.empty() || std::find(known.begin(), known.end(), a.local) == known.end())
      appendAttribute(out, a.qname, a.value);
  return out;
}

kvr::StringProperty *Reader::extraProperty() {
  if (extra_ == nullptr)
    extra_ = root_->getLocalProperty<kvr::StringProperty>(names::EXTRA_NAME);
  return extra_;
}

void Reader::refuse(const XmlElement &e) const {
  if (e.local == "hyperedge")
    fail("hyperedges are not supported");
  if (e.local == "locator")
    fail("graphs in other documents (<locator>) are not supported");
  fail("<" + std::string(e.local) + "> is not expected here");
}

void Reader::charge(std::uint64_t n) {
  budget_.read(xml_.offset());
  if (!budget_.take(n))
    fail(budget_.refusal("the document", n));
}

void Reader::counted() {
  if (++elements_ % PROGRESS_STEP == 0 && options_.progress)
    options_.progress(elements_);
}

// ==== Events ================================================================

void Reader::startElement(const XmlElement &e) {
  if (skipDepth_ != 0) {
    ++skipDepth_;
    return;
  }
  if (collect_.active)
    return contentStart(e);
  if (open_.empty())
    return startRoot(e);
  if (!ours(e) || e.local == "desc") {
    skipDepth_ = 1; // another vocabulary's extension, or a description
    return;
  }
  Open &top = open_.back();
  if (e.local == "data") {
    if (top.frame == Frame::Port)
      fail("data on a port is not supported");
    if (top.frame != Frame::Key)
      return startData(e, top);
  }
  switch (top.frame) {
  case Frame::GraphML:
    if (e.local == "key")
      return startKey(e);
    if (e.local == "graph")
      return startGraph(e, top);
    break;
  case Frame::Graph:
    if (e.local == "key")
      return startKey(e);
    if (e.local == "node")
      return startNode(e, top);
    if (e.local == "edge")
      return startEdge(e, top);
    break;
  case Frame::Node:
    if (e.local == "graph")
      return startGraph(e, top);
    if (e.local == "port")
      return startPort(e);
    break;
  case Frame::Edge:
    if (e.local == "graph")
      fail("a graph nested in an edge is not supported");
    break;
  case Frame::Key:
    if (e.local == "default")
      return startDefault(e);
    break;
  case Frame::Port:
    if (e.local == "port")
      fail("nested ports are not supported: a port holds no ports");
    break;
  }
  refuse(e);
}

void Reader::endElement() {
  if (skipDepth_ != 0) {
    --skipDepth_;
    return;
  }
  if (collect_.active) {
    if (collect_.depth == 0)
      return endCollect();
    return contentEnd();
  }
  Open closed = open_.back();
  open_.pop_back();
  switch (closed.frame) {
  case Frame::Node:
    return endNode(closed);
  case Frame::Edge:
    return endEdge();
  case Frame::Key:
    return endKey();
  case Frame::Graph:
    return members_.close(closed.graphIndex);
  case Frame::Port:
  case Frame::GraphML:
    return;
  }
}

void Reader::characters(std::string_view text, bool cdata) {
  if (skipDepth_ != 0)
    return;
  if (collect_.active)
    return contentText(text, cdata);
  if (!open_.empty() && !isSpace(text))
    fail("text is not expected here");
}

// ==== Graphs, nodes and edges ===============================================

void Reader::startRoot(const XmlElement &e) {
  if (e.local != "graphml")
    fail("the document is not GraphML: its root element is <" + std::string(e.qname) + ">");
  if (!ours(e))
    fail("the root element is in the namespace \"" + std::string(e.ns) + "\", which is not GraphML's");
  std::string declarations;
  for (const XmlAttribute &a : e.attributes) {
    if (a.declaration && !a.prefix.empty() && a.value != names::KVRB_NS) {
      if (!declarations.empty())
        declarations += ' ';
      declarations += std::string(a.qname) + "=\"";
      appendEscaped(declarations, a.value, true);
      declarations += '"';
    }
  }
  if (!declarations.empty())
    root_->setAttribute(names::XMLNS_ATTRIBUTE, declarations);
  // By its namespace less the white space around it: SocNetV declares
  // xsi's with a space after it.
  for (const XmlAttribute &a : e.attributes)
    if (!a.declaration && a.local == "schemaLocation" && !a.prefix.empty() && trimmed(a.ns) == names::XSI_NS)
      root_->setAttribute(names::SCHEMA_ATTRIBUTE, std::string(a.value));
  open_.emplace_back(Frame::GraphML);
  // Made first, so it keeps its place among the properties when a flat
  // document written from this hierarchy is read again.
  ids_ = root_->getLocalProperty<kvr::StringProperty>(names::ID_PROPERTY);
}

void Reader::startGraph(const XmlElement &e, Open &top) {
  Graph *g = nullptr;
  Memberships::Index index = Memberships::ROOT;
  const std::string_view *dir = e.find("edgedefault");
  if (dir != nullptr && *dir != "directed" && *dir != "undirected")
    fail("edgedefault is '" + std::string(*dir) + "', not directed or undirected");
  const std::string_view *id = e.find("id");
  if (top.frame == Frame::GraphML) {
    if (sawRoot_)
      fail("the document holds more than one top-level graph");
    sawRoot_ = true;
    index = members_.openTop();
    g = root_.get();
    // Host edges are directed; only the other kind, or none said, needs
    // saying: most readers take a graph without edgedefault as undirected.
    if (dir == nullptr || *dir == "undirected")
      root_->setAttribute(names::EDGEDEFAULT_ATTRIBUTE, std::string(dir != nullptr ? *dir : ""));
  } else {
    if (top.holdsGraph)
      fail("a node holds more than one graph");
    top.holdsGraph = true;
    endNode(top); // what the node said so far, before its graph's nodes reuse the buffers
    index = members_.open(top.graphIndex);
    g = members_.graph(index);
    if (holders_ == nullptr) {
      try {
        holders_ = root_->getLocalProperty<kvr::GraphProperty>(names::SUBGRAPH_PROPERTY);
      } catch (const std::invalid_argument &x) {
        fail(x.what());
      }
    }
    holders_->setNodeValue(top.n, g);
    if (dir != nullptr)
      g->setAttribute(names::EDGEDEFAULT_ATTRIBUTE, std::string(*dir));
  }
  if (id != nullptr)
    g->setAttribute(names::GRAPH_ID_ATTRIBUTE, std::string(*id));
  std::string extra = extraAttributes(e, {"id", "edgedefault"});
  if (!extra.empty())
    g->setAttribute(names::EXTRA_NAME, extra);
  open_.emplace_back(Frame::Graph, g);
  open_.back().graphIndex = index;
}

void Reader::startNode(const XmlElement &e, Open &top) {
  std::string id = required(e, "id");
  const Memberships::Index graphIndex = top.graphIndex; // `top` may move with open_
  node n = members_.addNode(graphIndex);
  if (!nodes_.insert(id, {n, graphIndex}))
    fail("the node id '" + id + "' is declared twice");
  nodeOrder_.push_back(n);
  ids_->setNodeValue(n, id);
  if (e.attributes.size() > 1) {
    std::string extra = extraAttributes(e, {"id"});
    if (!extra.empty())
      extraProperty()->setNodeValue(n, extra);
  }
  counted();
  open_.emplace_back(Frame::Node, top.graph, n);
  open_.back().graphIndex = graphIndex;
  nodeCount_ = 0;
  ports_.clear();
  view_.clear();
  viewing_ = &view_;
  flushEdges();
}

/// Settles what the node said: its data, ports and drawing. Called at its
/// end, and before a graph it holds, whose nodes reuse the buffers.
void Reader::endNode(Open &closed) {
  applyNodeData(closed.n, nodeItems_, nodeCount_);
  nodeCount_ = 0;
  if (!ports_.empty()) {
    if (portsProperty_ == nullptr)
      portsProperty_ = root_->getLocalProperty<kvr::StringVectorProperty>(names::PORTS_PROPERTY);
    std::vector<std::string> all = portsProperty_->getNodeValue(closed.n);
    all.insert(all.end(), ports_.begin(), ports_.end());
    portsProperty_->setNodeValue(closed.n, all);
    ports_.clear();
  }
  settleNodeView(closed.n);
  view_.clear();
  viewing_ = nullptr;
}

void Reader::startPort(const XmlElement &e) {
  ports_.push_back(required(e, "name"));
  open_.emplace_back(Frame::Port);
}

void Reader::startEdge(const XmlElement &e, Open &top) {
  PendingEdge &p = edge_;
  p.pos = here();
  p.declared = top.graphIndex;
  // One pass over the attributes rather than a find() each: two million
  // edges make this the hottest start tag.
  const std::string_view *source = nullptr, *target = nullptr, *id = nullptr, *sourcePort = nullptr,
                         *targetPort = nullptr, *directed = nullptr;
  std::size_t known = 0;
  for (const XmlAttribute &a : e.attributes) {
    if (a.declaration || !a.prefix.empty())
      continue;
    const std::string_view **slot = a.local == "source"       ? &source
                                    : a.local == "target"     ? &target
                                    : a.local == "id"         ? &id
                                    : a.local == "sourceport" ? &sourcePort
                                    : a.local == "targetport" ? &targetPort
                                    : a.local == "directed"   ? &directed
                                                              : nullptr;
    if (slot != nullptr && *slot == nullptr) {
      *slot = &a.value;
      ++known;
    }
  }
  if (source == nullptr)
    lacks(e, "source");
  if (target == nullptr)
    lacks(e, "target");
  p.source.assign(*source);
  p.target.assign(*target);
  // Looked up at the end tag, after the edge's data.
  p.sourceHash = NodeTable::hash(p.source);
  p.targetHash = NodeTable::hash(p.target);
  nodes_.prefetch(p.sourceHash);
  nodes_.prefetch(p.targetHash);
  auto take = [](const std::string_view *v, bool &has, std::string &out) {
    has = v != nullptr;
    if (has)
      out.assign(*v);
    else
      out.clear();
  };
  take(id, p.hasId, p.id);
  take(sourcePort, p.hasSourcePort, p.sourcePort);
  take(targetPort, p.hasTargetPort, p.targetPort);
  p.directed.clear();
  if (directed != nullptr) {
    bool value = false;
    if (!parseBool(*directed, value))
      fail("directed is '" + std::string(*directed) + "', not true or false");
    p.directed = value ? "true" : "false";
  }
  p.extra.clear();
  if (e.attributes.size() > known)
    p.extra = extraAttributes(e, {"id", "source", "target", "sourceport", "targetport", "directed"});
  p.dataCount = 0;
  p.view.clear();
  viewing_ = &p.view;
  open_.emplace_back(Frame::Edge);
}

void Reader::endEdge() {
  viewing_ = nullptr;
  counted();
  Ends ends;
  if (pending_.empty() && ready(edge_, ends))
    return makeEdge(edge_, ends);
  pending_.push_back(edge_);
  pending_.back().data.resize(edge_.dataCount);
}

bool Reader::ready(const PendingEdge &p, Ends &ends) const {
  ends.source = nodes_.find(p.source, p.sourceHash);
  ends.target = p.target == p.source ? ends.source : nodes_.find(p.target, p.targetHash);
  return ends.source != nullptr && ends.target != nullptr;
}

/// Makes the waiting edges in order, up to the first whose ends are not all
/// declared yet. Called only outside <edge>, so every waiting edge is whole.
void Reader::flushEdges() {
  Ends ends;
  while (!pending_.empty() && ready(pending_.front(), ends)) {
    makeEdge(pending_.front(), ends);
    pending_.pop_front();
  }
}

/// The edge stays in the graph declaring it when that graph holds both its
/// ends, else it goes to the innermost graph that does.
void Reader::makeEdge(PendingEdge &p, const Ends &ends) {
  const NodeTable::Entry &s = *ends.source, &t = *ends.target;
  edge e = members_.addEdge(members_.edgeGraph(p.declared, s.graph, t.graph), s.n, t.n);
  edgeOrder_.push_back(e);
  if (p.hasId)
    ids_->setEdgeValue(e, p.id);
  auto string = [this](kvr::StringProperty *&prop, const char *name) -> kvr::StringProperty * {
    if (prop == nullptr)
      prop = root_->getLocalProperty<kvr::StringProperty>(name);
    return prop;
  };
  if (p.hasSourcePort)
    string(sourcePorts_, names::SOURCEPORT_PROPERTY)->setEdgeValue(e, p.sourcePort);
  if (p.hasTargetPort)
    string(targetPorts_, names::TARGETPORT_PROPERTY)->setEdgeValue(e, p.targetPort);
  if (!p.directed.empty())
    string(directed_, names::DIRECTED_PROPERTY)->setEdgeValue(e, p.directed);
  if (!p.extra.empty())
    extraProperty()->setEdgeValue(e, p.extra);
  applyEdgeData(e, p.data, p.dataCount);
  settleEdgeView(e, p.view);
}

// ==== The subgraph tree of a flat document ==================================

void Reader::readHierarchy(const DataItem &d) {
  members_.startListing();
  forEachWord(d.text, [&](std::string_view pair) {
    std::size_t colon = pair.find(':');
    unsigned int id = 0, parentId = 0;
    if (colon == std::string_view::npos || !parseInteger(pair.substr(0, colon), id) ||
        !parseInteger(pair.substr(colon + 1), parentId))
      failAt(d.pos, "'" + std::string(pair) + "' in the subgraph tree is not id:parent");
    switch (members_.addSubgraph(id, parentId)) {
    case Memberships::Made::Yes:
      return;
    case Memberships::Made::NoParent:
      failAt(d.pos, "the subgraph " + std::to_string(id) + " has the parent " + std::to_string(parentId) +
                        ", which comes nowhere before it");
    case Memberships::Made::IdTaken:
      failAt(d.pos, "the subgraph id " + std::to_string(id) + " is used twice");
    }
  });
}

void Reader::setMembership(const DataItem &d, node n, edge e) {
  forEachWord(d.text, [&](std::string_view word) {
    unsigned int id = 0;
    if (!parseInteger(word, id))
      failAt(d.pos, "'" + d.text + "' is not a list of subgraph ids");
    Memberships::Index g = Memberships::ROOT;
    if (!members_.find(id, g))
      failAt(d.pos, "the document declares no subgraph " + std::to_string(id));
    if (n.isValid())
      members_.add(g, n);
    else
      members_.add(g, e);
  });
}

// ==== The document ==========================================================

void Reader::finish() {
  if (!pending_.empty()) {
    const PendingEdge &p = pending_.front();
    failAt(p.pos, "the edge names the node '" + (nodes_.find(p.source) != nullptr ? p.target : p.source) +
                      "', which the document does not declare");
  }
  members_.settle();
  resolveDeferred();
  for (Key &k : keys_)
    if ((k.domains & (NODE | EDGE)) && k.special == Special::None)
      propertyOf(k, k.pos);
  applyGraphDefaults();
  for (const std::function<void()> &check : atEnd_)
    check();
  deriveFromGephi();
  writeKeyMetadata();
  writeDerivedList();
}

std::unique_ptr<Graph> Reader::run() {
  xml_.run();
  finish();
  return std::move(root_);
}

} // namespace gml

std::unique_ptr<kvr::Graph> readGraphML(std::istream &in, const kvr::ReadOptions &options) {
  return gml::Reader(in, options).run();
}

} // namespace kvrb
