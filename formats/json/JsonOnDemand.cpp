//===- JsonOnDemand.cpp - node-link and d3 read by one forward walk -------===//
//
// simdjson's ondemand API reads the document where it stands, with no tape:
// of a large document's memory, only its structural index is made. The
// walk goes over the document twice, as the general walks go over the tape
// (first the ids, ends and kinds, then the values), and reads the shapes
// networkx's node_link_data and d3 write. Wherever it meets anything else
// (another key, an array or object among the values, a key with an escape,
// a key out of the order it needs, a fault) it gives the document up to
// the general walks, which read it or say the fault, so what it does read
// reads as they read it.
//
//===----------------------------------------------------------------------===//
#include "JsonReading.h"


namespace kvrb {
namespace json {

namespace od = simdjson::ondemand;

namespace {

template <typename T, typename R> T take(R &&result) {
  T out;
  if (!found(std::forward<R>(result).get(out)))
    throw Decline();
  return out;
}

} // namespace

namespace {

/// Whether the key whose text starts at `raw` (past its opening quote) is
/// `key`, which holds no quote or backslash: then the key's closing quote
/// follows those bytes, and no byte past it is read.
bool isKey(const char *raw, std::string_view key) {
  for (std::size_t i = 0; i < key.size(); ++i)
    if (raw[i] != key[i])
      return false;
  return raw[key.size()] == '"';
}

} // namespace

std::string_view Reader::plainKey(const char *p) const {
  // simdjson has found the key's closing quote; one without an escape ends
  // at the first.
  const char *q = p;
  for (; *q != '"'; ++q)
    if (*q == '\\')
      throw Decline();
  return std::string_view(p, static_cast<std::size_t>(q - p));
}

Kind Reader::kindOf(od::value v) {
  switch (take<od::json_type>(v.type())) {
  case od::json_type::null:
    if (!take<bool>(v.is_null()))
      throw Decline();
    return Kind::None;
  case od::json_type::boolean:
    take<bool>(v.get_bool());
    return Kind::Bool;
  case od::json_type::number:
    // A double's digits are checked where it is given.
    switch (take<od::number_type>(v.get_number_type())) {
    case od::number_type::signed_integer:
      return fitsInt(take<std::int64_t>(v.get_int64())) ? Kind::Int : Kind::Long;
    case od::number_type::floating_point_number:
      return Kind::Double;
    default:
      throw Decline(); // past 64 bits with a sign
    }
  case od::json_type::string:
    return Kind::String; // its escapes are checked where it is given
  default:
    throw Decline();
  }
}

Scalar Reader::scalarOf(od::value v) {
  Scalar s;
  switch (take<od::json_type>(v.type())) {
  case od::json_type::null:
    if (!take<bool>(v.is_null()))
      throw Decline();
    break;
  case od::json_type::boolean:
    s.kind = Kind::Bool;
    s.b = take<bool>(v.get_bool());
    break;
  case od::json_type::number: {
    od::number n = take<od::number>(v.get_number());
    if (n.is_int64()) {
      s.i = n.get_int64();
      s.kind = fitsInt(s.i) ? Kind::Int : Kind::Long;
    } else if (n.is_double()) {
      s.d = n.get_double();
      s.kind = Kind::Double;
    } else {
      throw Decline();
    }
    break;
  }
  case od::json_type::string:
    s.kind = Kind::String;
    s.s = take<std::string_view>(v.get_string());
    break;
  default:
    throw Decline();
  }
  return s;
}

kvr::node Reader::endOf(od::value v) {
  kvr::node n;
  switch (take<od::json_type>(v.type())) {
  case od::json_type::number:
    n = endAt(take<std::int64_t>(v.get_int64()));
    break;
  case od::json_type::string:
    n = endNamed(take<std::string_view>(v.get_string()));
    break;
  default:
    throw Decline();
  }
  if (!n.isValid())
    throw Decline();
  return n;
}

void Reader::walkValue(od::value v, const char *key, Side side, unsigned int index, bool giving) {
  // The keys of an element mostly come in the order of the one before:
  // the column expected is tried on the key's text first.
  const std::vector<std::size_t> &last = lastColumns_[sideIndex(side)];
  Column *c = keyIndex_ < last.size() ? &columns_[last[keyIndex_]] : nullptr;
  if (c != nullptr && isKey(key, c->key))
    ++keyIndex_;
  else
    c = &column(plainKey(key), side);
  if (!giving) {
    scanValue(*c, side, index, kindOf(v), c->key);
  } else if (c->property != nullptr) {
    const Scalar value = scalarOf(v);
    if (value.kind != Kind::None)
      giveScalar(*c, side, index, value, false);
  }
}

void Reader::giveId(od::value v, Side side, unsigned int index) {
  if (idColumn_ != SIZE_MAX) // none where the ids are positions
    giveScalar(columns_[idColumn_], side, index, scalarOf(v), false);
}

void Reader::walkNodes(od::array nodes, bool giving, bool lookForKey) {
  unsigned int index = 0;
  bool missing = false; // a node without an id, so far
  for (auto item : nodes) {
    od::object o = take<od::object>(item.get_object());
    keyIndex_ = 0;
    bool hasId = false, keyed = false;
    for (auto f : o) {
      od::field field = take<od::field>(std::move(f));
      const char *key = field.key().raw();
      if (isKey(key, "id")) {
        if (hasId)
          throw Decline(); // the general walk takes the first
        hasId = true;
        if (giving) {
          giveId(field.value(), Side::Nodes, index);
          continue;
        }
        const Scalar id = scalarOf(field.value());
        if (id.kind == Kind::Double || id.kind == Kind::Bool || id.kind == Kind::None)
          throw Decline();
        noteNodeId(id.kind, id.i, id.s, index);
        continue;
      }
      keyed |= isKey(key, "key");
      walkValue(field.value(), key, Side::Nodes, index, giving);
    }
    if (!giving) {
      // As the general walk finds the dialect: a node named by "key"
      // before any by "id" may be graphology's.
      if (lookForKey && !hasId && keyed)
        throw Decline();
      lookForKey = lookForKey && !hasId;
      if (hasId && missing)
        throw Decline(); // an id where the nodes before have none
      missing |= !hasId;
      if (!hasId && idKind_ != Kind::None)
        throw Decline();
      nodeCount_ = index + 1;
    }
    ++index;
  }
  if (!giving)
    nodesWithoutIds_ = missing;
}

void Reader::walkEdges(od::array edges, bool giving) {
  unsigned int index = 0;
  for (auto item : edges) {
    od::object o = take<od::object>(item.get_object());
    keyIndex_ = 0;
    bool hasSource = false, hasTarget = false, hasKey = false;
    kvr::node ends[2];
    for (auto f : o) {
      od::field field = take<od::field>(std::move(f));
      const char *key = field.key().raw();
      const int end = isKey(key, "source") ? 0 : isKey(key, "target") ? 1 : -1;
      if (end >= 0) {
        bool &has = end == 0 ? hasSource : hasTarget;
        if (has)
          throw Decline();
        has = true;
        if (!giving)
          ends[end] = endOf(field.value());
        continue;
      }
      if (keyed_ && isKey(key, "key")) {
        if (hasKey)
          throw Decline();
        hasKey = true;
        if (giving) {
          giveId(field.value(), Side::Edges, index);
          continue;
        }
        const Kind k = kindOf(field.value());
        if (k != Kind::String && k != Kind::Int && k != Kind::Long)
          throw Decline();
        noteEdgeId(k);
        continue;
      }
      walkValue(field.value(), key, Side::Edges, index, giving);
    }
    if (!giving) {
      if (!hasSource || !hasTarget)
        throw Decline();
      addEdge(ends[0], ends[1]);
      edgeCount_ = index + 1;
    }
    ++index;
  }
}

void Reader::walk(od::object top, bool giving) {
  const bool found = dialect_ == JsonDialect::Auto;
  bool graphKeys = false, seenNodes = false, seenEdges = false, seen[3] = {false, false, false};
  for (auto f : top) {
    od::field field = take<od::field>(std::move(f));
    const std::string_view key = plainKey(field.key().raw());
    od::value v = field.value();
    const int graphKey = key == "directed" ? 0 : key == "multigraph" ? 1 : key == "graph" ? 2 : -1;
    if (graphKey >= 0) {
      if (giving)
        continue;
      // Read after the edges, it would have changed how they read.
      if (seen[graphKey] || seenEdges)
        throw Decline();
      seen[graphKey] = graphKeys = true;
      if (graphKey == 0) {
        hasDirected_ = true;
        directed_ = take<bool>(v.get_bool());
      } else if (graphKey == 1) {
        hasMultigraph_ = true;
        multigraph_ = take<bool>(v.get_bool());
      } else if (!take<bool>(v.is_null())) {
        if (dialect_ == JsonDialect::D3)
          throw Decline(); // which d3 does not read
        hasGraph_ = true;
        graphJson_ = std::string(take<std::string_view>(take<od::object>(v.get_object()).raw_json()));
      }
    } else if (key == "nodes") {
      if (seenNodes)
        throw Decline();
      seenNodes = true;
      walkNodes(take<od::array>(v.get_array()), giving, found && !graphKeys);
    } else if (key == "links" || key == "edges") {
      if (!seenNodes || seenEdges)
        throw Decline(); // before the nodes, or both
      seenEdges = true;
      if (!giving) {
        if (found)
          dialect_ = graphKeys ? JsonDialect::NodeLink : JsonDialect::D3;
        keyed_ = dialect_ != JsonDialect::NodeLink || multigraph_;
        endsByIndex_ = d3EndsByIndex();
        if (nodesWithoutIds_ && dialect_ != JsonDialect::D3)
          throw Decline();
      }
      walkEdges(take<od::array>(v.get_array()), giving);
    } else {
      throw Decline();
    }
  }
  if (!seenNodes)
    throw Decline();
  if (!giving && !seenEdges) {
    if (found)
      dialect_ = graphKeys ? JsonDialect::NodeLink : JsonDialect::D3;
    if (nodesWithoutIds_ && dialect_ != JsonDialect::D3)
      throw Decline();
  }
}

std::unique_ptr<kvr::Graph> Reader::readOnDemand(const kvr::ReadOptions &options) {
  try {
    od::document doc;
    if (!found(onDemand_.iterate(simdjson::padded_string_view(text_.data(), text_.size(),
                                                               text_.size() + TextDocument::PADDING))
                   .get(doc)))
      return nullptr;
    walk(take<od::object>(doc.get_object()), false);
    if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
      return nullptr; // more after the top object

    charge();
    std::unique_ptr<kvr::Graph> root = kvr::newGraph();
    root->addNodes(nodeCount_);
    root->addEdges(std::move(ends_));
    makeProperties(*root);
    doc.rewind();
    walk(take<od::object>(doc.get_object()), true);
    if (hasGraph_) {
      dom::element graph;
      if (!found(parser_.parse(graphJson_).get(graph)))
        return nullptr;
      graphAttributes(*root, "graph", graph);
    }
    std::string direction;
    if (nodeLinkDirection(hasDirected_, directed_, direction))
      root->setAttribute(identity::EDGEDEFAULT, direction);
    recordPresence(*root);
    if (options.progress)
      options.progress(std::uint64_t(nodeCount_) + edgeCount_);
    return root;
  } catch (const Decline &) {
    return nullptr;
  } catch (const kvr::FormatError &) {
    return nullptr; // said by the general walks
  }
}

} // namespace json
} // namespace kvrb
