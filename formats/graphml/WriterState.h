//===- WriterState.h - the GraphML writer's parts ---------------*- C++ -*-===//
//
// The writer is split by concern: WriterKeys.cpp decides which <key>s the
// document declares and how each one's values go out (from the key
// metadata a GraphML document left in the hierarchy, else from the host
// types); GraphMLWriter.cpp decides the document's shape (nested like the
// source, or flat) and writes the elements. docs/graphml.md gives the
// mapping.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_WRITERSTATE_H
#define KVRB_GRAPHML_WRITERSTATE_H

#include "XmlOut.h"
#include "kvrb/AttributeText.h"
#include "kvrb/ElementIndex.h"

#include "Graph.h"
#include "Properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvrb {
namespace gmlw {

using kvr::edge;
using kvr::Graph;
using kvr::node;
using kvr::PropertyInterface;

/// Where a key's data stands.
enum Domain : unsigned { NODE = 0, EDGE = 1, GRAPH = 2, DOCUMENT = 3 };

/// A bit per element id.
class IdBits {
public:
  void set(unsigned int id) {
    if (id / 64 >= words_.size())
      words_.resize(id / 64 + 1);
    words_[id / 64] |= std::uint64_t(1) << (id % 64);
  }
  bool test(unsigned int id) const {
    return id / 64 < words_.size() && ((words_[id / 64] >> (id % 64)) & 1u) != 0;
  }

private:
  std::vector<std::uint64_t> words_;
};

/// How the values of one property go out for one kind of element. The
/// property is borrowed from the hierarchy being written.
class ValueWriter {
public:
  virtual ~ValueWriter() = default;
  /// True when element `id` holds the default.
  virtual bool atDefault(unsigned int id) const = 0;
  virtual void write(XmlOut &out, unsigned int id, const WhatFn &what) const = 0;
  /// The default as <default> content; false when there is nothing to say.
  virtual bool writeDefault(XmlOut &out, const WhatFn &what) const = 0;
};

/// The data of one key on nodes or edges.
struct ElementSlot {
  const std::string *keyId = nullptr; // the Key's idText, owned by the Key
  const std::string *localNs = nullptr;
  std::string name; // for messages
  std::unique_ptr<ValueWriter> values;
  /// The property written, borrowed from the hierarchy.
  const PropertyInterface *property = nullptr;
  /// A subgraph's property: only that subgraph's elements have values.
  const Graph *owner = nullptr;
  /// Elements whose data gave the default: written as values all the same.
  IdBits explicitIds;
  bool anyExplicit = false;
  /// Every element gets data, defaults too (node ids kept as data where
  /// the element ids had to be made up; a property every element had in
  /// its source), but those of `absentIds` at the default.
  bool alwaysWrite = false;
  IdBits absentIds;
  bool anyAbsent = false;
  /// Where its data stands among an element's data: the source's order.
  std::size_t rank = 0;
};

/// The data of one key on graphs (or on the document).
struct GraphSlot {
  const std::string *keyId = nullptr; // as ElementSlot::keyId
  const std::string *localNs = nullptr;
  std::string attribute; // the attribute's name
  /// Flat documents: the one graph whose attribute this is; else any graph
  /// with the attribute.
  const Graph *only = nullptr;
  /// A metadata key's attr.type, which the attribute must fit; else the
  /// kind the attribute must have.
  std::string attrType;
  AttributeKind kind = AttributeKind::Unknown;
  bool xml = false;
  /// Graphs whose value came from the key's default; given no data while
  /// it still equals `defaultText`.
  std::vector<unsigned int> defaulted;
  std::string defaultText;
  std::size_t rank = 0; // as ElementSlot::rank
  /// Document data that stood before <graph> in the source.
  bool beforeGraph = false;
};

/// One <key> element.
struct Key {
  std::string id;
  /// The id as it stands between the quotes of `id="..."` and `key="..."`.
  std::string idText;
  Domain domain = NODE; // for messages and ordering only
  /// Everything after the id in the start tag, rendered.
  std::string attributes;
  /// Declarations written on each of its <data> and <default>: what its
  /// kept XML needs that the root does not declare.
  std::string localNs;
  /// <default> content, rendered; with hasDefault.
  std::string defaultMarkup;
  bool hasDefault = false;
};

/// What WriterKeys.cpp hands the writer.
struct KeyPlan {
  std::vector<Key> keys; // declaration order; slots point into it
  std::vector<ElementSlot> nodeSlots, edgeSlots;
  std::vector<GraphSlot> graphSlots, documentSlots;
  /// Generated keys use the kvrb namespace.
  bool usesKvrbNamespace = false;
  /// Keys of the flat form's hierarchy data; empty when nested or no
  /// subgraphs.
  std::string hierarchyKey, nodeMemberKey, edgeMemberKey;
};

/// What the plan needs to know about the document's shape.
struct PlanInput {
  const Graph *root = nullptr;
  const ElementIndex *index = nullptr;
  /// Subgraphs depth first, parents first.
  const std::vector<const Graph *> *subgraphs = nullptr;
  bool nested = false;
  /// The root's id property serves the node ids (so is no node data).
  bool idsAreNodeIds = false;
  /// Declarations the root element makes, "prefix=uri" per entry.
  std::vector<std::string> rootNamespaces;
};

KeyPlan planKeys(const PlanInput &in);

/// The text form of a graph attribute for GraphML: doubles in XML Schema's
/// spelling, others as attributeText gives them.
void writeAttributeValue(XmlOut &out, const kvr::DataType &d, const ElementIndex &index, const WhatFn &what);

/// Whether an attribute of kind `k` goes out under slot `s`.
bool slotFits(const GraphSlot &s, AttributeKind k);
/// Whether `d` has the value the text `t` (a key's default) reads as.
bool sameAsText(const kvr::DataType &d, const std::string &t, const ElementIndex &index);

/// Whether `name` is one of the attributes or properties the mapping keeps
/// its own information in, which the writer never writes as data.
bool reservedRootAttribute(const std::string &name);
bool reservedSubgraphAttribute(const std::string &name);

/// Splits attribute text such as ` xmlns:y="u" xmlns:x="v"` into
/// "prefix=uri" entries (the default namespace has the prefix ""); a
/// declaration whose prefix is not a plain name is left out.
std::vector<std::string> namespaceEntries(const std::string &declarations);

} // namespace gmlw
} // namespace kvrb

#endif // KVRB_GRAPHML_WRITERSTATE_H
