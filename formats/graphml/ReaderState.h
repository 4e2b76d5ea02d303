//===- ReaderState.h - the GraphML reader's state, shared by its parts -*- C++ -*-===//
//
// The reader is one XmlHandler split by concern over several files:
// GraphMLReader.cpp (the document's structure: graphs, nodes, edges, ports),
// ReaderKeys.cpp (keys, their types and names, the key metadata),
// ReaderValues.cpp (data values and the content kept as XML) and
// ReaderView.cpp (the view properties derived from yEd and Gephi data);
// Memberships.h builds the graphs and what each holds.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_READERSTATE_H
#define KVRB_GRAPHML_READERSTATE_H

#include "Memberships.h"
#include "NodeTable.h"
#include "XmlEscape.h"
#include "XmlParser.h"
#include "XmlSpace.h"
#include "kvrb/AttributeText.h"
#include "kvrb/GraphML.h"

#include "FastPaths.h"
#include "Graph.h"
#include "Properties.h"
#include "TypeRegistry.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvrb {
namespace gml {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyInterface;

// Key domains as bits: "all" is the first three.
enum : unsigned { NODE = 1, EDGE = 2, GRAPH = 4, OTHER = 8 };

enum class Special { None, Hierarchy, Membership };

constexpr std::uint64_t NO_DATA = ~std::uint64_t(0);

/// One number per element carrying data: its kind above the id.
inline std::uint64_t elementCode(kvr::node n) { return (std::uint64_t(1) << 32) | n.id; }
inline std::uint64_t elementCode(kvr::edge e) { return (std::uint64_t(2) << 32) | e.id; }
inline std::uint64_t graphCode(const kvr::Graph *g) { return (std::uint64_t(3) << 32) | g->getId(); }
constexpr std::uint64_t DOCUMENT_CODE = std::uint64_t(4) << 32;

struct Key {
  XmlPos pos;
  std::string id;
  unsigned domains = 0;
  // As written; the flags say whether the attribute was there at all.
  std::string forText, attrName, attrType;
  bool hasFor = false, hasAttrName = false, hasAttrType = false;
  /// The other attributes, as they would stand in a start tag.
  std::string extra;
  /// Declarations the extra attributes and the kept content use from
  /// outside: prefix -> namespace.
  std::map<std::string, std::string> needs;
  /// The host name of the data: property (node, edge) or attribute (graph).
  std::string name;
  /// The host type of node and edge data, and its name.
  kvr::PropertyKind type = kvr::PropertyKind::String;
  std::string propertyType;
  /// The data is in the host text form of `type` (our writer's kvrb:type),
  /// not in the form of its attr.type.
  bool hostText = false;
  AttributeKind attribute = AttributeKind::String; // for graph data
  /// Graph data of a vector type: a string attribute with the text as written.
  bool graphText = false;
  bool ours = false; // carries kvrb: attributes: written by our writer
  std::string kvrbType; // kvrb:type as written, empty without one
  bool hasOwner = false;
  unsigned int owner = 0; // a subgraph id, with hasOwner
  bool hasDefault = false;
  std::string defaultText;
  /// Its data (or default) held element content: values are XML content.
  bool xml = false;
  Special special = Special::None;
  PropertyInterface *property = nullptr; // made when first needed
  /// The document place (DataItem::seq) of the key's first <data> that
  /// gave a value; none: no data.
  std::uint64_t firstData = NO_DATA;
  /// A document-level key whose data stood before <graph>, or after it.
  bool beforeGraph = false, afterGraph = false;
  std::size_t index = 0; // in declaration order
  /// Ids of the graphs that took their value from the default, "0 3".
  std::string defaultedGraphs;
  /// Elements whose explicit data equals the property's default.
  std::vector<node> explicitNodes;
  std::vector<edge> explicitEdges;
};

/// One <data>, waiting for its element (or, of a key not declared yet, for
/// the end of the document).
struct DataItem {
  Key *key = nullptr;
  std::string keyId; // while key is null
  std::string text;
  bool xml = false; // text is XML content
  std::uint64_t seq = 0; // the how-manieth <data> of the document
  XmlPos pos;
};

/// The content of an open <data> or <default>, as text or, once an element
/// shows up in it, as XML.
struct Collector {
  bool active = false;
  bool isDefault = false;
  unsigned depth = 0;   // open elements inside the content
  bool tagOpen = false; // the last start tag still lacks its '>'
  bool xml = false;     // an element was seen: text holds XML
  std::string text;     // raw text, or XML once xml is set
  std::vector<std::string> openNames; // qualified names of the open content
  std::vector<std::pair<std::string, unsigned>> declared; // prefixes declared inside, with depth
  std::map<std::string, std::string> needs; // declarations used from outside
  Key *key = nullptr; // null: not declared yet
  std::string keyId;
  XmlPos pos;

  /// Starts collecting the content of a <data> or <default> of `k` (null:
  /// not declared yet) named `id`, at `at`; the buffers keep their room.
  void start(Key *k, std::string id, XmlPos at, bool isDefaultValue) {
    active = true;
    isDefault = isDefaultValue;
    key = k;
    keyId = std::move(id);
    pos = at;
    depth = 0;
    tagOpen = false;
    xml = false;
    text.clear();
    openNames.clear();
    declared.clear();
    needs.clear();
  }
};

/// What yEd graphics of the open element say about its drawing.
struct ViewState {
  bool geometry = false, fill = false, label = false, line = false;
  bool inLabel = false, inPath = false;
  double x = 0, y = 0, w = 0, h = 0;
  kvr::Color color;
  std::string text;
  std::vector<kvr::Coord> bends;
  unsigned labelDepth = 0, pathDepth = 0;
  void clear() { *this = ViewState(); }
};

struct PendingEdge {
  Memberships::Index declared = Memberships::ROOT; // the graph declaring it
  std::string id, source, target, sourcePort, targetPort, directed;
  std::uint64_t sourceHash = 0, targetHash = 0; // NodeTable::hash() of source and target
  std::string extra; // the other attributes, as in a start tag
  bool hasId = false, hasSourcePort = false, hasTargetPort = false;
  std::vector<DataItem> data;
  std::size_t dataCount = 0; // the live items of data
  ViewState view;
  XmlPos pos;
};

enum class Frame { GraphML, Graph, Node, Edge, Key, Port };

struct Open {
  explicit Open(Frame f, Graph *g = nullptr, node held = node()) : frame(f), graph(g), n(held) {}
  Frame frame;
  Graph *graph = nullptr; // Graph: the graph; Node: the graph holding the node
  node n;                 // Node
  Memberships::Index graphIndex = Memberships::ROOT; // Graph, Node: the same graph in memberships_
  bool holdsGraph = false;
};

class Reader final : public XmlHandler {
public:
  Reader(std::istream &in, const kvr::ReadOptions &options);
  std::unique_ptr<Graph> run();

  // XmlHandler
  [[noreturn]] void fail(const kvr::Where &where, const std::string &message) override;
  void startElement(const XmlElement &e) override;
  void endElement() override;
  void characters(std::string_view text, bool cdata) override;

private:
  XmlPos here() const { return xml_.position(); }
  [[noreturn]] void failAt(XmlPos p, const std::string &message) const;
  [[noreturn]] void fail(const std::string &message) const { failAt(here(), message); }
  [[noreturn]] void lacks(const XmlElement &e, const char *name) const;
  std::string required(const XmlElement &e, const char *name) const;
  bool ours(const XmlElement &e) const;
  /// The attributes of `e` that GraphML does not give a meaning to.
  static std::string extraAttributes(const XmlElement &e, std::initializer_list<std::string_view> known);
  kvr::StringProperty *extraProperty();
  [[noreturn]] void refuse(const XmlElement &e) const;
  void charge(std::uint64_t n);

  // Structure (GraphMLReader.cpp)
  void startRoot(const XmlElement &e);
  void startGraph(const XmlElement &e, Open &top);
  void startNode(const XmlElement &e, Open &top);
  void startPort(const XmlElement &e);
  void startEdge(const XmlElement &e, Open &top);
  void endNode(Open &closed);
  void endEdge();
  void flushEdges();
  struct Ends {
    const NodeTable::Entry *source = nullptr, *target = nullptr;
  };
  /// Finds both ends of `p`; false while one is not declared yet.
  bool ready(const PendingEdge &p, Ends &ends) const;
  void makeEdge(PendingEdge &p, const Ends &ends);
  void readHierarchy(const DataItem &d);
  void setMembership(const DataItem &d, node n, edge e);
  void finish();
  void counted();

  // Keys (ReaderKeys.cpp)
  void startKey(const XmlElement &e);
  void endKey();
  void settleKeyTypes(Key &k, const std::string &kvrbType);
  void nameKey(Key &k);
  Key *findKey(const std::string &id, unsigned domain) const;
  /// The key that takes data of a key of id `ofId` declared for other
  /// elements only: a key for `domain` of the same attr.name and host type
  /// (networkx ignores `for` and reads such data by name); null for none.
  Key *keyOfTheSameName(const std::vector<Key *> &ofId, unsigned domain) const;
  PropertyInterface *propertyOf(Key &k, XmlPos at);
  void needNamespace(Key &k, std::string_view prefix);
  void markXml(Key &k, XmlPos at);
  void writeKeyMetadata();
  void applyGraphDefaults();

  // Values and kept XML (ReaderValues.cpp)
  void startData(const XmlElement &e, Open &top);
  void startDefault(const XmlElement &e);
  void contentStart(const XmlElement &e);
  void contentEnd();
  void contentText(std::string_view text, bool cdata);
  void endCollect();
  void applyNodeData(node n, std::vector<DataItem> &items, std::size_t count);
  void applyEdgeData(edge e, std::vector<DataItem> &items, std::size_t count);
  /// `note`: notes the datum's place in the data order (noteData).
  template <typename E> void setData(E el, const DataItem &d, bool note);
  /// A value of an edge, an edge set's once the document's edges are known.
  void setEdgeDatum(edge e, const DataItem &d);
  /// Notes that `k` gave the element `element` (elementCode) a value, as
  /// the `seq`-th data of the document.
  void noteData(Key &k, std::uint64_t element, std::uint64_t seq);
  bool hostText(const Key &k, std::string_view text, std::string &out) const;
  void setAttribute(Graph *g, const DataItem &d);
  void resolveDeferred();

  // View properties (ReaderView.cpp)
  void viewStart(const XmlElement &e);
  void viewEnd();
  void viewText(std::string_view text);
  void settleNodeView(node n);
  void settleEdgeView(edge e, const ViewState &v);
  PropertyInterface *derived(const char *name, const std::string &type);
  void deriveFromGephi();
  void writeDerivedList();

  // Whether this read takes the shortcuts (FastPaths.h): stretches and
  // membership runs. Read once, before the parser.
  const bool fast_;
  XmlParser xml_;
  const kvr::ReadOptions &options_; // borrowed for the read
  kvr::ReadBudget budget_;          // grows with the bytes before the event charging it
  std::unique_ptr<Graph> root_;       // handed over by run(); every Graph * and property pointer here is its
  std::vector<Open> open_;
  unsigned skipDepth_ = 0; // inside an element read as nothing
  Collector collect_;

  std::deque<Key> keys_; // stable addresses, declaration order
  std::unordered_map<std::string, std::vector<Key *>> keysById_;
  /// The last keys findKey() found, newest last: a document's data use a
  /// few keys over and over, and a look here spares hashing the id. Emptied
  /// whenever a key is declared.
  struct KeyHit {
    std::string id;
    unsigned domain;
    Key *key;
  };
  static constexpr std::size_t KEY_HITS = 4;
  mutable std::vector<KeyHit> keyHits_;
  Key *openKey_ = nullptr; // the <key> being read
  /// Host property names given to keys (with their owner: "ID/name"): the
  /// domains using each and its host type.
  struct Taken {
    unsigned domains;
    std::string type;
  };
  std::unordered_map<std::string, Taken> takenNames_;
  std::unordered_set<std::string> takenAttributes_; // graph attribute names given to keys

  NodeTable nodes_;
  std::vector<node> nodeOrder_; // by position
  std::vector<edge> edgeOrder_;
  std::deque<PendingEdge> pending_;
  PendingEdge edge_; // the open <edge>
  std::vector<DataItem> nodeItems_; // of the open node; the first nodeCount_ are live
  std::size_t nodeCount_ = 0;
  std::vector<std::string> ports_; // of the open node
  /// Data of keys not declared yet, with the element each belongs to.
  struct Deferred {
    DataItem item;
    unsigned domain;
    node n;
    edge e;
    Graph *g;
    std::uint64_t code; // of the element (elementCode, graphCode, DOCUMENT_CODE)
  };
  std::vector<Deferred> deferred_;
  /// Declarations the XML content of keys not declared yet uses, by key id.
  std::map<std::string, std::map<std::string, std::string>> deferredNeeds_;
  std::uint64_t dataSeq_ = 0; // <data> elements read
  /// Ids of such keys with document data: PLACE_BEFORE and PLACE_AFTER <graph>.
  std::map<std::string, unsigned> deferredPlace_;
  enum : unsigned { PLACE_BEFORE = 1, PLACE_AFTER = 2 };
  /// Keys whose data an element gives one right after the other, by
  /// index: the order the writer gives each element's data in.
  std::set<std::pair<std::size_t, std::size_t>> dataPairs_;
  std::uint64_t lastElement_ = 0; // of the last value noted (elementCode)
  const Key *lastKey_ = nullptr;
  std::set<std::pair<const Graph *, const Key *>> graphData_; // graphs given data of a key
  Memberships members_; // every graph made, and what each holds
  std::vector<std::function<void()>> atEnd_; // references to elements, settled at the end

  kvr::StringProperty *ids_ = nullptr;
  kvr::GraphProperty *holders_ = nullptr;
  kvr::StringVectorProperty *portsProperty_ = nullptr;
  kvr::StringProperty *sourcePorts_ = nullptr, *targetPorts_ = nullptr, *directed_ = nullptr, *extra_ = nullptr;
  bool sawRoot_ = false;
  std::uint64_t elements_ = 0;

  // View properties
  ViewState view_;     // of the open node's data
  ViewState *viewing_ = nullptr; // the element whose data is being read
  std::vector<std::string> derivedNames_;
};

// ReaderValues.cpp
bool parseBool(std::string_view s, bool &v);
bool parseDouble(std::string_view s, double &v);
/// XML Schema numbers may carry spaces around them and a leading '+'.
template <typename T> bool parseInteger(std::string_view s, T &v) {
  s = trimmed(s);
  if (s.size() > 1 && s[0] == '+' && s[1] != '-')
    s.remove_prefix(1);
  std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace gml
} // namespace kvrb

#endif // KVRB_GRAPHML_READERSTATE_H
