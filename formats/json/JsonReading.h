//===- JsonReading.h - the JSON reader's state, shared by its walks -*- C++ -*-===//
//
// One Reader reads one document. The general walks (JsonReader.cpp) go
// over simdjson's DOM tape and read every dialect; the forward walk
// (JsonOnDemand.cpp) reads node-link and d3 by simdjson's ondemand API,
// without the tape, into the same columns, and gives a document up to the
// general walks wherever it is unsure. Both build the graph by the same
// functions.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_JSON_READING_H
#define KVRB_JSON_READING_H

#include "kvrb/Json.h"

#include "JsonPlaces.h"

#include "Graph.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"
#include "kvrb/NodeIds.h"
#include "kvrb/ParentForest.h"
#include "kvrb/TextInput.h"

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvrb {
namespace json {

namespace dom = simdjson::dom;
using kvr::PropertyKind;
using identity::Side;

/// The one type the values of an attribute have so far; widening as it
/// goes (int to long to double), an empty array going with either vector.
enum class Kind : std::uint8_t { None, Bool, Int, Long, Double, String, EmptyVector, DoubleVector, StringVector };

/// The values of a kind, as messages name them.
const char *kindWords(Kind k);

inline bool numeric(Kind k) { return k == Kind::Int || k == Kind::Long || k == Kind::Double; }

/// a and b together; false where they do not go together.
bool merge(Kind &a, Kind b);

PropertyKind propertyKind(Kind k);

inline bool fitsInt(std::int64_t v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

/// Where the values of one attribute name go: a property of the root.
struct Column {
  std::string name; // the host's
  std::string key;  // the document's
  Kind kind = Kind::None;
  bool declared = false; // typed by the document's "kvrb" record
  PropertyKind type = PropertyKind::String;
  std::uint64_t values[2] = {0, 0}; // by side: charged, and room made for them
  unsigned int last[2] = {kvr::INVALID_ID, kvr::INVALID_ID}; // the element that gave the last value, by side
  // Pass two: the elements with a value, and those of them at the default.
  std::vector<unsigned int> present[2], atDefault[2];
  kvr::PropertyInterface *property = nullptr;
};

/// The parts of one node or edge, as its dialect places them.
struct Parts {
  dom::element id, source, target, parent, position, classes, undirected;
  bool hasId = false, hasSource = false, hasTarget = false, hasParent = false, hasPosition = false,
       hasClasses = false, hasUndirected = false;
  /// The object holding the attributes; with no key, the element itself,
  /// whose structural keys are passed over.
  dom::object attributes;
  bool hasAttributes = false;
  const char *attributesKey = nullptr;
};

inline int sideIndex(Side s) { return s == Side::Nodes ? 0 : 1; }

inline bool found(simdjson::error_code e) { return e == simdjson::SUCCESS; }

/// A value that is no array or object, as either walk takes it.
struct Scalar {
  Kind kind = Kind::None; // None for null; Double for an integer past 64 bits with a sign
  bool b = false;
  std::int64_t i = 0; // Int and Long
  double d = 0;       // Double
  std::string_view s; // String, borrowed from the parser
};

/// Thrown by the forward walk where it gives the document up.
struct Decline {};

/// Reads one document, once: by the general walks over simdjson's tape
/// (read), or, for the shapes of node-link and d3 it knows, by one
/// forward walk of simdjson's ondemand API twice over (readOnDemand).
class Reader {
public:
  /// Borrows `text`, followed by TextDocument::PADDING bytes.
  Reader(std::string_view text, kvr::ReadBudget &budget, JsonDialect dialect)
      : text_(text), budget_(budget), dialect_(dialect), told_(dialect != JsonDialect::Auto) {}

  std::unique_ptr<kvr::Graph> read(const kvr::ReadOptions &options);
  /// The graph read, or null where the document is not of a shape the
  /// forward walk knows or has a fault: read() then reads it, and says the
  /// fault. Takes from the budget only what it reads.
  std::unique_ptr<kvr::Graph> readOnDemand(const kvr::ReadOptions &options);

private:

  // ---- faults, at the value path_ names
  [[noreturn]] void fail(const std::string &message) const {
    throw kvr::FormatError(TextDocument::textPlace(text_, placeOf(text_, path_)), pathText(path_) + ": " + message);
  }
  [[noreturn]] void failAt(const Step &step, const std::string &message) {
    path_.push_back(step);
    fail(message);
  }
  /// path_ one step down for a scope.
  struct Down {
    Down(Path &p, Step s) : p_(p) { p_.push_back(s); }
    ~Down() { p_.pop_back(); }
    Down(const Down &) = delete;
    Down &operator=(const Down &) = delete;
    Path &p_;
  };

  // ---- shape
  void findDialect();
  /// o[key], an array; false for none.
  bool arrayAt(dom::object o, std::string_view key, bool required, dom::array &a);
  void readRecord();
  void parts(dom::element el, Side side, Parts &p);
  bool structural(std::string_view key, Side side) const;
  template <typename Each> void each(Side side, Each each);

  // ---- the first walk
  void splitList();
  void scanNodes();
  void scanEdges();
  void scanNodeId(dom::element id, unsigned int index);
  void noteNodeId(Kind k, std::int64_t number, std::string_view name, unsigned int index);
  void scanEdgeId(dom::element id);
  void noteEdgeId(Kind k);
  kvr::node end(dom::element e, const char *which);
  /// The node an end names; none for no node.
  kvr::node endAt(std::int64_t number) const;
  kvr::node endNamed(std::string_view name) const;
  bool d3EndsByIndex() const;
  void addEdge(kvr::node source, kvr::node target);
  void scanAttributes(const Parts &p, Side side, unsigned int index);
  void scanValue(Column &c, Side side, unsigned int index, Kind k, std::string_view key);
  Column &column(std::string_view key, Side side);
  Column &special(const char *name, PropertyKind type);
  Kind classify(dom::element v);

  // ---- building
  void charge();
  void makeProperties(kvr::Graph &root);
  void giveValues(const Parts &p, Side side, unsigned int index);
  void give(Column &c, Side side, unsigned int index, dom::element v, bool asDefault = false);
  [[noreturn]] void wrongValue(const Column &c, const char *what) const;
  static Scalar scalar(dom::element v);
  void giveScalar(Column &c, Side side, unsigned int index, const Scalar &v, bool asDefault);
  template <typename P, typename V> void put(Column &c, Side side, unsigned int index, const V &v, bool asDefault);
  void giveText(Column &c, Side side, unsigned int index, const std::string &text, bool asDefault);
  void givePosition(Column &c, unsigned int index, dom::element v);
  void giveAttributes(kvr::Graph &root);
  void graphAttributes(kvr::Graph &root, const char *key, dom::element e);
  /// node-link's and d3's direction: undirected where "directed" says
  /// false; whether it is said.
  static bool nodeLinkDirection(bool given, bool directed, std::string &direction);
  void attribute(kvr::DataSet &set, const std::string &name, dom::element v, kvr::AttributeKind kind,
                 unsigned int depth);
  void recordPresence(kvr::Graph &root);
  void buildGroups(kvr::Graph &root);

  // ---- the forward walk (JsonOnDemand.cpp)
  void walk(simdjson::ondemand::object top, bool giving);
  void walkNodes(simdjson::ondemand::array nodes, bool giving, bool lookForKey);
  void walkEdges(simdjson::ondemand::array edges, bool giving);
  /// An attribute's value, under the key whose text starts at `key`: its
  /// kind taken, or given.
  void walkValue(simdjson::ondemand::value v, const char *key, Side side, unsigned int index, bool giving);
  void giveId(simdjson::ondemand::value v, Side side, unsigned int index);
  /// The key whose text starts at `key`; one with an escape is given up.
  std::string_view plainKey(const char *key) const;
  Kind kindOf(simdjson::ondemand::value v);
  Scalar scalarOf(simdjson::ondemand::value v);
  kvr::node endOf(simdjson::ondemand::value v);

  std::string_view text_;
  kvr::ReadBudget &budget_;
  JsonDialect dialect_;
  bool told_; // the dialect was named, not found
  Path path_;

  dom::parser parser_;
  dom::object top_;
  // Where the elements stand: node-link's "nodes" and "links" (or "edges"),
  // Cytoscape's "elements" (one list, or its "nodes" and "edges").
  dom::array nodes_, edges_;
  bool hasNodes_ = false, hasEdges_ = false;
  std::vector<const char *> nodesAt_, edgesAt_; // their paths
  bool oneList_ = false;                         // Cytoscape's elements as one list
  std::vector<unsigned int> listNodes_, listEdges_; // its positions of each
  bool endsByIndex_ = false;                     // d3: an integer end is a position
  bool keyed_ = true;                            // node-link: a link's "key" is its key
  bool hasRecord_ = false;
  dom::object record_;
  std::vector<std::pair<std::string, kvr::AttributeKind>> attributeKinds_;

  // Nodes by their ids.
  Kind idKind_ = Kind::None, keyKind_ = Kind::None;
  NodeIds byId_; // integer ids by their decimal text: one kind of id at a time
  ParentForest parents_;
  bool idsArePositions_ = true; // integer ids 0, 1, 2, ... in order
  unsigned int nodeCount_ = 0, edgeCount_ = 0;
  std::vector<std::pair<kvr::node, kvr::node>> ends_;

  std::vector<Column> columns_;
  std::unordered_map<std::string, std::size_t> columnOf_;
  std::vector<std::size_t> lastColumns_[2]; // the columns of the last element's keys, in order
  std::size_t keyIndex_ = 0;
  std::size_t idColumn_ = SIZE_MAX;
  std::size_t recorded_ = 0; // columns_ from the record, first

  // The forward walk's: its parser (which holds the strings it gave), and
  // what the top object said beside the elements.
  simdjson::ondemand::parser onDemand_;
  bool hasGraph_ = false, hasDirected_ = false, directed_ = false, hasMultigraph_ = false, multigraph_ = true;
  bool nodesWithoutIds_ = false; // which d3 alone has
  std::string graphJson_; // "graph", parsed again by parser_ for the general attribute walk
};


} // namespace json
} // namespace kvrb

#endif // KVRB_JSON_READING_H
